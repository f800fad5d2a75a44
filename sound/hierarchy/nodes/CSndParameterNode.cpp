/*
 * Adds a node's own, per-object, layer and random contributions to the sound parameters of a play,
 * and stores the ranges, virtual-voice settings and layer list behind them. GetAudioParameters
 * sums into the caller's totals and then hands the same totals up the hierarchy. The setters pass
 * the base value to the base class and keep the random range here. Ranges and layer list are pool
 * records made on first need, so a null pointer stands for no randomisation or no layers.
 */
#include "sound/hierarchy/nodes/CSndParameterNode.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndRandomInRange.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/hierarchy/CSndLayer.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "sound/hierarchy/nodes/CSndPerObjectParams.h"

namespace {

constexpr uint32_t kLayerGrowth = 8;
// Five single bytes around one 16-bit count: 1 + 1 + 2 + 1 + 1 + 1.
constexpr size_t kAdvSettingsSize = 7;

float DrawFrom(const SndParamRange& range) {
  return SndFiniteOrZero(SndRandomInRange(range.min, range.max));
}

} // namespace

CSndParameterNode::~CSndParameterNode() {
  // Runs while the object is still a CSndParameterNode. The base destructor calls it again, but by
  // then virtual calls no longer reach this class.
  DestroyObjectRecords();
  m_flagsA &= static_cast<uint8_t>(~kSndNodePositioningOverridesParent);
  SndDelete(g_DefaultPoolId, m_pPositioning);
  m_pPositioning = nullptr;
  SndDelete(g_DefaultPoolId, m_pRanges);
  m_pRanges = nullptr;
  SndDelete(g_DefaultPoolId, m_pLayers);
  m_pLayers = nullptr;
}

SNDRESULT CSndParameterNode::GetAudioParameters(SndAudioParams& params, uint32_t mask,
                                                CSndRegisteredObj* gameObj, CSndMuteMap* muteMap,
                                                SndAudioParams* ranges, bool busPending) {
  AddStateValues(params, mask);
  AddOwnAudioParameters(params, mask, gameObj);
  if (m_pGlobalRecord != nullptr) {
    AddRecordValues(*m_pGlobalRecord, params, mask, muteMap);
  }
  // The object's record adds to the global record's values and does not replace them.
  if (gameObj != nullptr) {
    if (const CSndPerObjectParams* const record = FindPerObjectRecord(gameObj)) {
      AddRecordValues(*record, params, mask, muteMap);
    }
  }
  if (m_pLayers != nullptr) {
    for (CSndLayer* const layer : *m_pLayers) {
      layer->GetAudioParameters(*this, params, mask, gameObj, muteMap);
    }
  }
  // Draws go into `ranges`, apart from the fixed values in `params`. Each such node on the way up
  // adds its own: a volume range of -2 to 0 here and -1 to 1 in the parent gives a total between
  // -3 and 1 dB.
  if (ranges != nullptr && m_pRanges != nullptr) {
    // This order of draws is what a seeded generator replays.
    ranges->lfe += DrawFrom(m_pRanges->lfe);
    ranges->pitch += DrawFrom(m_pRanges->pitch);
    ranges->lpf += DrawFrom(m_pRanges->lpf);
    ranges->volume += DrawFrom(m_pRanges->volume);
  }
  return GetAudioParametersAbove(params, mask, gameObj, muteMap, ranges, busPending);
}

// The length is checked for the whole block before the first read, so a short record fails without
// changing a setting, and the single reads need no check of their own.
SNDRESULT CSndParameterNode::SetAdvSettingsParams(plat::ByteReader& reader) {
  if (reader.Remaining() < kAdvSettingsSize) {
    return SND_Fail;
  }
  uint8_t virtualBehavior = 0;
  uint8_t newerWins = 0;
  uint16_t maxInstances = 0;
  uint8_t belowThreshold = 0;
  uint8_t limitOverrides = 0;
  uint8_t virtualOverrides = 0;
  reader.U8(virtualBehavior);
  reader.U8(newerWins);
  reader.U16(maxInstances);
  reader.U8(belowThreshold);
  reader.U8(limitOverrides);
  reader.U8(virtualOverrides);
  m_virtualBehavior = virtualBehavior;
  m_belowThresholdBehavior = belowThreshold;
  m_maxNumInstances = maxInstances;
  SetFlag(m_flagsA, kSndNodeNewerWinsOnTie, newerWins != 0);
  SetFlag(m_flagsA, kSndNodeLimitOverridesParent, limitOverrides != 0);
  SetFlag(m_flagsA, kSndNodeVirtualOverridesParent, virtualOverrides != 0);
  return SND_Success;
}

// `range` picks which member of the record to write. A zero range makes no record, but once there
// is one zeros are written too: a volume range of 0 to 0 has to replace an earlier -3 to 3.
void CSndParameterNode::StoreRange(SndParamRange SndParamRanges::*range, float min, float max) {
  const SndParamRange wanted{SndFiniteOrZero(min), SndFiniteOrZero(max)};
  if (m_pRanges == nullptr) {
    if (wanted.min == 0.0f && wanted.max == 0.0f) {
      return;
    }
    m_pRanges = SndNew<SndParamRanges>(g_DefaultPoolId);
    if (m_pRanges == nullptr) {
      return; // the node plays without randomisation
    }
  }
  m_pRanges->*range = wanted;
}

void CSndParameterNode::SetInitialVolume(float db, float min, float max) {
  CSndParameterNodeBase::SetInitialVolume(db, min, max);
  StoreRange(&SndParamRanges::volume, min, max);
}

void CSndParameterNode::SetInitialLFE(float db, float min, float max) {
  CSndParameterNodeBase::SetInitialLFE(db, min, max);
  StoreRange(&SndParamRanges::lfe, min, max);
}

void CSndParameterNode::SetInitialPitch(float cents, float min, float max) {
  CSndParameterNodeBase::SetInitialPitch(cents, min, max);
  StoreRange(&SndParamRanges::pitch, min, max);
}

void CSndParameterNode::SetInitialLPF(float lpf, float min, float max) {
  CSndParameterNodeBase::SetInitialLPF(lpf, min, max);
  StoreRange(&SndParamRanges::lpf, min, max);
}

void CSndParameterNode::SetInitialFeedbackVolume(float db, float min, float max) {
  CSndParameterNodeBase::SetInitialFeedbackVolume(db, min, max);
  StoreRange(&SndParamRanges::feedbackVolume, min, max);
}

void CSndParameterNode::SetInitialFeedbackLPF(float lpf, float min, float max) {
  CSndParameterNodeBase::SetInitialFeedbackLPF(lpf, min, max);
  StoreRange(&SndParamRanges::feedbackLpf, min, max);
}

// Follows the creation rule of StoreRange, for the two whole-number ends that are not an
// SndParamRange.
void CSndParameterNode::SetLoopRange(uint16_t min, uint16_t max) {
  if (m_pRanges == nullptr) {
    if (min == 0 && max == 0) {
      return;
    }
    m_pRanges = SndNew<SndParamRanges>(g_DefaultPoolId);
    if (m_pRanges == nullptr) {
      return;
    }
  }
  m_pRanges->loopMin = min;
  m_pRanges->loopMax = max;
}

// Draws anew on each call, so two calls for one object can differ: with a range of -1 to 1 by as
// much as 2 dB. A caller that needs one value for a whole play has to keep it.
float CSndParameterNode::GetEffectiveFeedbackVolume(CSndRegisteredObj* gameObj) {
  const float base = CSndParameterNodeBase::GetEffectiveFeedbackVolume(gameObj);
  return m_pRanges != nullptr ? base + DrawFrom(m_pRanges->feedbackVolume) : base;
}

float CSndParameterNode::GetEffectiveFeedbackLPF(CSndRegisteredObj* gameObj) {
  const float base = CSndParameterNodeBase::GetEffectiveFeedbackLPF(gameObj);
  return m_pRanges != nullptr ? base + DrawFrom(m_pRanges->feedbackLpf) : base;
}

uint16_t CSndParameterNode::GetVirtualBehavior(uint16_t& virtualBehavior) const {
  // Parents of nodes are nodes: buses only ever parent buses.
  const CSndParameterNode* node = this;
  // The walk also ends at a node without a parent, which then answers even though its flag is
  // clear. Both settings come from the node where it stops, never one from each of two nodes.
  while ((node->m_flagsA & kSndNodeVirtualOverridesParent) == 0 && node->GetParentNode() != nullptr) {
    node = static_cast<const CSndParameterNode*>(node->GetParentNode());
  }
  virtualBehavior = node->m_virtualBehavior;
  return node->m_belowThresholdBehavior;
}

int32_t CSndParameterNode::GetRandomLoopModifier() const {
  if (m_pRanges == nullptr) {
    return 0;
  }
  return SndSaturateCast<int32_t>(SndRandomInRange(m_pRanges->loopMin, m_pRanges->loopMax));
}

// A null object is left to the base. For any other, the record may be made here, whereas
// GetAudioParameters merely looks for one.
CSndPerObjectParams* CSndParameterNode::GetPerObjectRecord(CSndRegisteredObj* gameObj) {
  if (gameObj == nullptr) {
    return CSndParameterNodeBase::GetPerObjectRecord(nullptr);
  }
  return GetOrCreateObjectRecord(gameObj);
}

void CSndParameterNode::GetFeedbackParameters(SndFeedbackParams& record, CSndRegisteredObj* gameObj,
                                              bool first) {
  CSndParameterNodeBase::GetFeedbackParameters(record, gameObj, first);
  record.volume += GetRecordsFeedbackVolume(gameObj);
}

// There is no test for a layer already listed: added twice, it would be gathered twice and need
// two DissociateLayer calls.
SNDRESULT CSndParameterNode::AssociateLayer(CSndLayer* layer) {
  if (m_pLayers == nullptr) {
    m_pLayers = SndNew<SndPoolArray<CSndLayer*>>(g_DefaultPoolId);
    if (m_pLayers == nullptr) {
      return SND_InsufficientMemory;
    }
  }
  if (!m_pLayers->Append(layer, kLayerGrowth)) {
    // A list made just now for this layer is still empty and is given back, while one that holds
    // other layers stays as it was.
    if (m_pLayers->Empty()) {
      SndDelete(g_DefaultPoolId, m_pLayers);
      m_pLayers = nullptr;
    }
    return SND_InsufficientMemory;
  }
  RecalcNotification();
  return SND_Success;
}

SNDRESULT CSndParameterNode::DissociateLayer(CSndLayer* layer) {
  if (m_pLayers != nullptr) {
    for (uint32_t i = 0; i < m_pLayers->Count(); ++i) {
      if ((*m_pLayers)[i] == layer) {
        // Returning straight after the erase keeps the loop from going on over a list whose
        // entries have moved. The list itself stays for later layers, even when empty.
        m_pLayers->Erase(i);
        RecalcNotification();
        return SND_Success;
      }
    }
  }
  return SND_Fail;
}
