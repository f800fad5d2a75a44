// The node-base record of a bank's hierarchy item, and the setters it fills the node
// through.
//
// Every count is held against the bytes the item has left before anything is read or
// made from it; a record that ends early fails the item with SND_Fail. The item reader
// releases a node whose first read failed, and the last release takes it out of every
// list it had joined.
#include <cmath>
#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/nodes/SndBankJoin.h"
#include "sound/hierarchy/objects/SndCurvePoints.h"

namespace {

constexpr size_t kFxEntrySize = 7; // slot, effect ID, share-set flag, rendered flag
constexpr size_t kPropertiesSize = 48;
constexpr size_t kFeedbackValuesSize = 24;

// Tenths of a decibel, rounded half away from zero.
int16_t ToTenths(float db) {
  const float tenths = db * 10.0f;
  return SndSaturateCast<int16_t>(tenths < 0.0f ? std::ceil(tenths - 0.5f) : std::floor(tenths + 0.5f));
}

} // namespace

SNDRESULT CSndParameterNodeBase::SetNodeBaseParams(plat::ByteReader& reader, bool partialLoad,
                                                   bool feedback) {
  SNDRESULT result = SetInitialFxParams(reader, partialLoad);
  if (result != SND_Success || partialLoad) {
    return result;
  }

  uint32_t busID = 0;
  if (!reader.U32(busID)) {
    return SND_Fail;
  }
  if (busID != 0) {
    result = SndJoinChildrenOf(busID, GetID());
    if (result != SND_Success) {
      return result;
    }
  }

  uint32_t parentID = 0;
  if (!reader.U32(parentID)) {
    return SND_Fail;
  }
  if (parentID != 0) {
    // A parent that is not loaded yet is left out: its own item links its children.
    if (CSndParameterNodeBase* const parent = SndFindBankNode(parentID)) {
      result = SndJoinChildren(*parent, GetID());
      if (result != SND_Success) {
        return result;
      }
    }
  }

  int8_t priority = 0;
  uint8_t priorityOverrides = 0;
  uint8_t applyOffset = 0;
  int8_t offset = 0;
  if (!reader.I8(priority) || !reader.U8(priorityOverrides) || !reader.U8(applyOffset) ||
      !reader.I8(offset)) {
    return SND_Fail;
  }
  m_priority = priority;
  m_distanceOffset = offset;
  SetFlag(m_flagsA, kSndNodePriorityOverridesParent, priorityOverrides != 0);
  SetFlag(m_flagsA, kSndNodeApplyDistanceOffset, applyOffset != 0);

  result = SetInitialParams(reader);
  if (result == SND_Success) {
    result = SetPositioningParams(reader);
  }
  if (result == SND_Success) {
    result = SetAdvSettingsParams(reader);
  }
  if (result == SND_Success) {
    result = SetInitialStateGroups(reader);
  }
  if (result == SND_Success) {
    result = SetInitialRTPC(reader);
  }
  if (result == SND_Success && feedback) {
    result = SetInitialFeedbackParams(reader);
  }
  return result;
}

SNDRESULT CSndParameterNodeBase::SetInitialFxParams(plat::ByteReader& reader, bool partialLoad) {
  uint8_t overrides = 0;
  uint8_t count = 0;
  if (!reader.U8(overrides) || !reader.U8(count)) {
    return SND_Fail;
  }
  if (!partialLoad) {
    SetFlag(m_flagsB, kSndNodeFxOverrideParent, overrides != 0);
  }
  if (count == 0) {
    return SND_Success;
  }
  if (reader.Remaining() < 1 + size_t{count} * kFxEntrySize) { // the bypass bits, then the entries
    return SND_Fail;
  }
  uint8_t bypass = 0;
  reader.U8(bypass);

  SNDRESULT result = SND_Success;
  for (uint32_t i = 0; i < count && result == SND_Success; ++i) {
    uint8_t slot = 0;
    uint32_t effectID = 0;
    uint8_t shareSet = 0;
    uint8_t rendered = 0;
    reader.U8(slot);
    reader.U32(effectID);
    reader.U8(shareSet);
    reader.U8(rendered);
    if (slot >= kSndNumFxSlots) {
      result = SND_InvalidParameter;
      break;
    }
    // A rendered effect is already in the media: its slot stays empty.
    result = SetFXRendered(slot, rendered != 0);
    if (result == SND_Success && rendered == 0 && effectID != 0 && !partialLoad) {
      result = SetFX(slot, effectID, shareSet != 0);
    }
  }
  if (!partialLoad) {
    const SNDRESULT bypassResult = SetFXBypass(bypass, kSndFxBypassBits);
    if (result == SND_Success) {
      result = bypassResult;
    }
  }
  return result;
}

SNDRESULT CSndParameterNodeBase::SetInitialParams(plat::ByteReader& reader) {
  if (reader.Remaining() < kPropertiesSize) {
    return SND_Fail;
  }
  float values[12] = {};
  for (float& value : values) {
    reader.F32(value);
  }
  SetInitialVolume(values[0], values[1], values[2]);
  SetInitialLFE(values[3], values[4], values[5]);
  SetInitialPitch(values[6], values[7], values[8]);
  SetInitialLPF(values[9], values[10], values[11]);
  m_flagsA |= kSndNodeUseStates;
  return SND_Success;
}

SNDRESULT CSndParameterNodeBase::SetInitialRTPC(plat::ByteReader& reader) {
  uint16_t count = 0;
  if (!reader.U16(count)) {
    return SND_Fail;
  }
  if (!reader.CanHold(count, kSndRTPCCurveHeadSize)) {
    return SND_Fail;
  }
  const auto kind = static_cast<SndRTPCSubscriberKind>(GetSubscriberType());
  for (uint32_t i = 0; i < count; ++i) {
    SndRTPCCurveHead head;
    SndPoolArray<SndRTPCGraphPoint> points;
    const SNDRESULT read = SndReadRTPCCurve(reader, head, points);
    if (read != SND_Success) {
      return read;
    }
    const uint32_t paramID = head.paramID;
    const uint32_t numPoints = points.Count();
    // No parameter a node acts on lies past the bits; nor does a curve without points
    // drive anything.
    if (paramID >= kSndNumNodeParamBits || numPoints == 0 || g_pRTPCMgr == nullptr) {
      continue;
    }
    const uint64_t bit = uint64_t{1} << paramID;
    const bool wasDriven = (m_rtpcMask & bit) != 0;
    // Set first: the subscription pushes the current value, which reads the bit.
    m_rtpcMask |= bit;
    const SNDRESULT result =
        g_pRTPCMgr->SubscribeRTPC(RTPCSubscriber(), head.rtpcID, paramID, head.curveID, head.scaling,
                                  points.begin(), numPoints, nullptr, kind);
    if (result != SND_Success) {
      if (!wasDriven) {
        m_rtpcMask &= ~bit;
      }
      return result;
    }
    UpdatePositioningRTPCFlag();
  }
  return SND_Success;
}

SNDRESULT CSndParameterNodeBase::SetInitialFeedbackParams(plat::ByteReader& reader) {
  uint32_t busID = 0;
  if (!reader.U32(busID)) {
    return SND_Fail;
  }
  if (busID == 0) {
    return SND_Success;
  }
  if (reader.Remaining() < kFeedbackValuesSize) {
    return SND_Fail;
  }
  if (GetOrCreateFeedback() == nullptr) {
    return SND_InsufficientMemory;
  }
  const SNDRESULT result = SndJoinChildrenOf(busID, GetID());
  if (result != SND_Success) {
    return result;
  }
  float values[6] = {};
  for (float& value : values) {
    reader.F32(value);
  }
  SetInitialFeedbackVolume(values[0], values[1], values[2]);
  SetInitialFeedbackLPF(values[3], values[4], values[5]);
  return SND_Success;
}

void CSndParameterNodeBase::SetInitialVolume(float db, float /*min*/, float /*max*/) {
  const int16_t tenths = ToTenths(db);
  ParamNotification(SndParam_Volume, (tenths - m_volume) * 0.1f, nullptr);
  m_volume = tenths;
}

void CSndParameterNodeBase::SetInitialLFE(float db, float /*min*/, float /*max*/) {
  const int16_t tenths = ToTenths(db);
  ParamNotification(SndParam_Lfe, (tenths - m_lfe) * 0.1f, nullptr);
  m_lfe = tenths;
}

void CSndParameterNodeBase::SetInitialPitch(float cents, float /*min*/, float /*max*/) {
  const auto pitch = SndSaturateCast<int16_t>(cents);
  ParamNotification(SndParam_Pitch, static_cast<float>(pitch - m_pitch), nullptr);
  m_pitch = pitch;
}

void CSndParameterNodeBase::SetInitialLPF(float lpf, float /*min*/, float /*max*/) {
  const auto value = SndSaturateCast<uint8_t>(lpf);
  ParamNotification(SndParam_Lpf, static_cast<float>(value - m_lpf), nullptr);
  m_lpf = value;
}

void CSndParameterNodeBase::SetInitialFeedbackVolume(float db, float /*min*/, float /*max*/) {
  const int16_t tenths = ToTenths(db);
  if (m_pFeedback == nullptr && tenths == 0) {
    return;
  }
  SndFeedbackInfo* const feedback = GetOrCreateFeedback();
  if (feedback == nullptr) {
    return;
  }
  ParamNotification(SndParam_FeedbackVolume, (tenths - feedback->volume) * 0.1f, nullptr);
  feedback->volume = tenths;
}

void CSndParameterNodeBase::SetInitialFeedbackLPF(float lpf, float /*min*/, float /*max*/) {
  const float value = SndFiniteOrZero(lpf);
  if (m_pFeedback == nullptr && value == 0.0f) {
    return;
  }
  SndFeedbackInfo* const feedback = GetOrCreateFeedback();
  if (feedback == nullptr) {
    return;
  }
  ParamNotification(SndParam_FeedbackLpf, value - feedback->lpf, nullptr);
  feedback->lpf = value;
}
