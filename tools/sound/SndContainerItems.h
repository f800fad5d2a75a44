#pragma once
// Body writers of the containers' items: random/sequence containers (type 5), switch
// containers (type 6) and layer containers (type 9). Damage on request: counts larger
// than their data.

#include <cstdint>
#include <vector>

#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace quill::tools {

struct SndPlaylistItemDesc {
  uint32_t id = 0;
  uint8_t weight = 50;
};

struct SndRandomSequenceDesc {
  SndNodeBaseDesc node;
  uint16_t loopCount = 1; // 0 endless
  float transitionTime = 0.0f;
  float transitionMin = 0.0f;
  float transitionMax = 0.0f;
  uint16_t avoidRepeat = 0;
  uint8_t transitionMode = 0;
  uint8_t randomMode = 0; // 0 standard, 1 shuffle
  uint8_t playMode = 0;   // 0 random, 1 sequence
  bool resetEachPlay = false;
  bool restartBackward = false;
  bool continuous = false;
  bool global = false;
  std::vector<uint32_t> children;
  uint32_t extraChildren = 0;
  std::vector<SndPlaylistItemDesc> playlist;
  uint16_t extraItems = 0;
};

SndBankItemDesc RandomSequenceItem(uint32_t id, const SndRandomSequenceDesc& desc, bool feedback = false);

struct SndSwitchPackageDesc {
  uint32_t switchID = 0;
  std::vector<uint32_t> children;
  uint32_t extraChildren = 0;
};

struct SndSwitchChildParamsDesc {
  uint32_t childID = 0;
  bool firstTimeOnly = false;
  bool continueAcrossSwitch = false;
  uint32_t mode = 0; // 1 stop with the fade-out, other play to the end
  uint32_t fadeOutMs = 0;
  uint32_t fadeInMs = 0;
};

struct SndSwitchContainerDesc {
  SndNodeBaseDesc node;
  uint32_t groupType = 0; // 0 switch group, 1 state group
  uint32_t groupID = 0;
  uint32_t defaultSwitch = 0;
  bool continuousValidation = false;
  std::vector<uint32_t> children;
  uint32_t extraChildren = 0;
  std::vector<SndSwitchPackageDesc> packages;
  uint32_t extraPackages = 0;
  std::vector<SndSwitchChildParamsDesc> childParams;
  uint32_t extraChildParams = 0;
};

SndBankItemDesc SwitchContainerItem(uint32_t id, const SndSwitchContainerDesc& desc, bool feedback = false);

// A child's cross-fade curve: points {x, dB}.
struct SndLayerAssociationDesc {
  uint32_t childID = 0;
  std::vector<SndCurvePointDesc> points;
  uint32_t extraPoints = 0;
};

struct SndLayerDesc {
  uint32_t layerID = 0;
  std::vector<SndNodeCurveDesc> curves; // parameters 0 to 3 of the layer
  uint16_t extraCurves = 0;
  uint32_t crossFadeRTPC = 0;
  float crossFadeDefault = 0.0f;
  std::vector<SndLayerAssociationDesc> associations;
  uint32_t extraAssociations = 0;
};

struct SndLayerContainerDesc {
  SndNodeBaseDesc node;
  std::vector<uint32_t> children;
  uint32_t extraChildren = 0;
  std::vector<SndLayerDesc> layers;
  uint32_t extraLayers = 0;
};

SndBankItemDesc LayerContainerItem(uint32_t id, const SndLayerContainerDesc& desc, bool feedback = false);

} // namespace quill::tools
