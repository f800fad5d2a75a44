#pragma once
// Body writers of the hierarchy's small object items: events (type 4), actor-mixers (7),
// attenuations (14) and motion nodes (17); states are StateItem (SndBankItems.h).
// Damage on request: counts larger than their data.

#include <array>
#include <cstdint>
#include <vector>

#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndEnvironmentCurvesWriter.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace quill::tools {

// The actions in order; an ID may repeat.
SndBankItemDesc EventItem(uint32_t id, const std::vector<uint32_t>& actionIDs, uint32_t extraActions = 0);

// The node-base record, then the children.
SndBankItemDesc ActorMixerItem(uint32_t id, const SndNodeBaseDesc& node, bool feedback,
                               const std::vector<uint32_t>& children, uint32_t extraChildren = 0);

struct SndAttenuationCurveDesc {
  uint8_t scaling = 0;
  std::vector<SndCurvePointDesc> points;
  uint32_t extraPoints = 0;
};

struct SndAttenuationRTPCDesc {
  uint32_t rtpcID = 0;
  uint32_t paramID = 0;
  uint32_t curveID = 0;
  SndAttenuationCurveDesc curve;
};

inline constexpr uint8_t kSndNoAttenuationCurve = 255;

struct SndAttenuationDesc {
  bool cone = false;       // the four cone values are written only when set
  float innerAngle = 0.0f; // degrees
  float outerAngle = 0.0f; // degrees
  float outsideVolume = 0.0f;
  float lowPass = 0.0f;
  // Dry volume, wet volume, LFE, low-pass, spread.
  std::array<uint8_t, 5> uses = {kSndNoAttenuationCurve, kSndNoAttenuationCurve, kSndNoAttenuationCurve,
                                 kSndNoAttenuationCurve, kSndNoAttenuationCurve};
  std::vector<SndAttenuationCurveDesc> curves; // the count byte says how many, whatever it is
  std::vector<SndAttenuationRTPCDesc> rtpc;
  uint16_t extraRTPC = 0;
};

// A curve falling from 0 dB at distance 0 to `volume` at `radius`, linear.
SndAttenuationCurveDesc FallingCurve(float radius, float volume);

SndBankItemDesc AttenuationItem(uint32_t id, const SndAttenuationDesc& desc);

struct SndFeedbackSourceDesc {
  uint16_t companyID = 0;
  uint16_t deviceID = 0;
  float volumeOffset = 0.0f;
  SndSourceDesc source;
};

struct SndFeedbackNodeDesc {
  std::vector<SndFeedbackSourceDesc> sources;
  uint32_t extraSources = 0;
  SndNodeBaseDesc node;
  int16_t loopCount = 1;
  uint16_t loopMin = 0;
  uint16_t loopMax = 0;
};

SndBankItemDesc FeedbackNodeItem(uint32_t id, const SndFeedbackNodeDesc& desc, bool feedback);

} // namespace quill::tools
