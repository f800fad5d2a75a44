#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndLayer;

struct SndParamRange {
  float min = 0.0f;
  float max = 0.0f;
};

// Ranges from which each play draws a random offset; made when a bank gives a range
// that is not zero.
struct SndParamRanges {
  SndParamRange volume; // dB
  SndParamRange lfe;    // dB
  SndParamRange pitch;  // cents
  SndParamRange lpf;
  uint16_t loopMin = 0; // the loop-count modifier
  uint16_t loopMax = 0;
  SndParamRange feedbackVolume; // dB
  SndParamRange feedbackLpf;
};

// Every node that is not a bus: sounds, containers, actor-mixers, music and motion
// nodes. Beside the base it keeps the randomisation ranges, the virtual-voice settings
// and the layers that use it.
class CSndParameterNode : public CSndParameterNodeBase {
public:
  ~CSndParameterNode() override;

  SNDRESULT GetAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                               CSndMuteMap* muteMap, SndAudioParams* ranges, bool busPending) override;

  // Positioning is read only as far as a record that leaves it to the parent.
  SNDRESULT SetPositioningParams(plat::ByteReader& reader) override;
  SNDRESULT SetAdvSettingsParams(plat::ByteReader& reader) override;

  // Each range is kept when either end is not zero, or once the node keeps ranges.
  void SetInitialVolume(float db, float min, float max) override;
  void SetInitialLFE(float db, float min, float max) override;
  void SetInitialPitch(float cents, float min, float max) override;
  void SetInitialLPF(float lpf, float min, float max) override;
  void SetLoopRange(uint16_t min, uint16_t max) override;
  void SetInitialFeedbackVolume(float db, float min, float max) override;
  void SetInitialFeedbackLPF(float lpf, float min, float max) override;

  // With a random value from the node's range.
  float GetEffectiveFeedbackVolume(CSndRegisteredObj* gameObj) override;
  float GetEffectiveFeedbackLPF(CSndRegisteredObj* gameObj) override;

  // The settings of the nearest node (itself first) whose virtual-voice settings
  // override its parent's, else of the top node: the below-threshold behaviour, and
  // the virtual-voice behaviour in `virtualBehavior`.
  uint16_t GetVirtualBehavior(uint16_t& virtualBehavior) const;
  // A random value from the loop-count modifier's range; 0 without ranges.
  int32_t GetRandomLoopModifier() const;

  // SND_InsufficientMemory when the list cannot hold the layer; SND_Fail for a layer
  // that is not listed.
  SNDRESULT AssociateLayer(CSndLayer* layer);
  SNDRESULT DissociateLayer(CSndLayer* layer);
  uint32_t GetNumLayers() const { return m_pLayers != nullptr ? m_pLayers->Count() : 0; }

  const SndParamRanges* GetRanges() const { return m_pRanges; }

protected:
  using CSndParameterNodeBase::CSndParameterNodeBase;

  void StoreRange(SndParamRange SndParamRanges::*range, float min, float max);

  SndParamRanges* m_pRanges = nullptr;
  uint16_t m_virtualBehavior = 0;
  uint16_t m_belowThresholdBehavior = 0;
  SndPoolArray<CSndLayer*>* m_pLayers = nullptr;
};
