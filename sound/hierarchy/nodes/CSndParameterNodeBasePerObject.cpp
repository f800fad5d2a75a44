// What actions change for one game object or for all of them: the per-object records,
// their fades, mute and effect bypass, and the motion parameters gathered with them.
#include <cstdint>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/nodes/CSndPerObjectParams.h"
#include "sound/pipeline/CSndMuteMap.h"

namespace {

// The level a mute fades to; an unmute fades back to 0 dB.
constexpr float kSilenceDb = -96.3f;

// Nodes changed for every game object are listed with the registry, for actions that
// reach all of them.
void ListAsChangedForAll(SndUniqueID nodeID) {
  if (g_pRegistryMgr != nullptr) {
    (void)g_pRegistryMgr->GetModifiedNodeList().FindOrInsert(nodeID); // a node not listed is only not reset
  }
}

// A record with a mute fade under way is muted, though its ratio may still read 1 until
// the fade's first step: an unmute in the same frame as the mute must reach it.
bool IsMutedOrMuting(const CSndPerObjectParams& record) {
  return record.GetMuteRatio() != 1.0f || record.GetTransition(SndObjectField::Mute) != nullptr;
}

} // namespace

// ---- records ------------------------------------------------------------------------

CSndPerObjectParams* CSndParameterNodeBase::FindPerObjectRecord(const CSndRegisteredObj* gameObj) const {
  // Looks a record up without making one. No object stands for the global record, so a caller that
  // wants only an object's own record must rule out null first.
  if (gameObj == nullptr) {
    return m_pGlobalRecord;
  }
  if (m_pObjectRecords == nullptr) {
    return nullptr;
  }
  // The cast only matches the table's key type; the object is not changed through it.
  CSndPerObjectParams* const* const record = m_pObjectRecords->Find(const_cast<CSndRegisteredObj*>(gameObj));
  return record != nullptr ? *record : nullptr;
}

// Returns the record to be changed and makes the global one at first use. The result may be null,
// for an object or when memory runs out, and callers have to allow for it.
CSndPerObjectParams* CSndParameterNodeBase::GetPerObjectRecord(CSndRegisteredObj* gameObj) {
  if (gameObj != nullptr) {
    return nullptr; // buses keep the global record only
  }
  ListAsChangedForAll(GetID());
  if (m_pGlobalRecord == nullptr) {
    // The record starts from the bank's bypass bits, so that making it for a volume or a mute does
    // not switch any effect.
    const uint8_t bits = m_pFXChunk != nullptr ? m_pFXChunk->bypassBits : 0;
    m_pGlobalRecord = SndNew<CSndPerObjectParams>(g_DefaultPoolId, *this, nullptr, bits);
  }
  return m_pGlobalRecord;
}

// Returns the object's record, made if needed. On failure it returns null and leaves no
// half-registered record: one is kept only when it is both in the table and listed with its
// object.
CSndPerObjectParams* CSndParameterNodeBase::GetOrCreateObjectRecord(CSndRegisteredObj* gameObj) {
  if (m_pObjectRecords == nullptr) {
    m_pObjectRecords = SndNew<SndObjectRecords>(g_DefaultPoolId);
    if (m_pObjectRecords == nullptr) {
      return nullptr;
    }
  }
  if (CSndPerObjectParams* const* const found = m_pObjectRecords->Find(gameObj)) {
    return *found;
  }
  // The object's bits until now: those set for every object when there are any, else the
  // bank's. Taking the bank's would undo a bypass of every object for this one as soon as
  // anything else (a volume, a mute) was changed for it.
  const uint8_t bits = m_pGlobalRecord != nullptr ? m_pGlobalRecord->GetBypassBits()
                       : m_pFXChunk != nullptr    ? m_pFXChunk->bypassBits
                                                  : 0;
  CSndPerObjectParams* const record = SndNew<CSndPerObjectParams>(g_DefaultPoolId, *this, gameObj, bits);
  if (record == nullptr) {
    return nullptr;
  }
  if (m_pObjectRecords->Set(gameObj, record) == nullptr) {
    SndDelete(g_DefaultPoolId, record);
    return nullptr;
  }
  // Without the listing the object could not tell the node when it goes, and the record
  // would outlive it.
  if (gameObj->SetNodeAsModified(GetID()) != SND_Success) {
    // The entry goes before the record is deleted, so the table does not hold a pointer to freed
    // memory.
    m_pObjectRecords->Unset(gameObj);
    SndDelete(g_DefaultPoolId, record);
    return nullptr;
  }
  return record;
}

// Drops what was changed for one object. Null is ignored here and does not mean the global record,
// unlike in FindPerObjectRecord.
void CSndParameterNodeBase::ClearGameObject(CSndRegisteredObj* gameObj) {
  if (gameObj == nullptr || m_pObjectRecords == nullptr) {
    return;
  }
  if (CSndPerObjectParams* const* const found = m_pObjectRecords->Find(gameObj)) {
    // found points into the table, so the record's address is copied out before Unset takes the
    // entry away.
    CSndPerObjectParams* const record = *found;
    m_pObjectRecords->Unset(gameObj);
    SndDelete(g_DefaultPoolId, record);
  }
}

// The table holds plain pointers, so the records are deleted one by one before it. Clearing the
// member makes a second call harmless. The global record is not touched.
void CSndParameterNodeBase::DestroyObjectRecords() {
  if (m_pObjectRecords != nullptr) {
    for (const auto& entry : *m_pObjectRecords) {
      SndDelete(g_DefaultPoolId, entry.value);
    }
    SndDelete(g_DefaultPoolId, m_pObjectRecords);
    m_pObjectRecords = nullptr;
  }
}

// Adds a record's offsets to the values gathered so far, for the parameters in mask only. Mute
// does not go into the volume: it is passed as a ratio through muteMap, whatever the mask says,
// and a caller without a map gets no mute.
void CSndParameterNodeBase::AddRecordValues(const CSndPerObjectParams& record, SndAudioParams& params,
                                            uint32_t mask, CSndMuteMap* muteMap) {
  if ((mask & kSndAudioParamVolume) != 0) {
    params.volume += record.GetOffset(SndObjectField::Volume);
  }
  if ((mask & kSndAudioParamLfe) != 0) {
    params.lfe += record.GetOffset(SndObjectField::Lfe);
  }
  if ((mask & kSndAudioParamLpf) != 0) {
    params.lpf += record.GetOffset(SndObjectField::Lpf);
  }
  if ((mask & kSndAudioParamPitch) != 0) {
    params.pitch += record.GetOffset(SndObjectField::Pitch);
  }
  // A ratio of 1 is full level and needs no entry. The key is the record's address, so the global
  // record and an object's record have separate entries.
  if (muteMap != nullptr && record.GetMuteRatio() != 1.0f) {
    // Entered anew at each gathering; an entry that cannot be added leaves the level whole.
    (void)muteMap->Set(SndMuteKey{&record, 0}, record.GetMuteRatio());
  }
}

// ---- values -------------------------------------------------------------------------

namespace {

// Gives the node's own value in the unit the record's offsets use. Volumes are stored in tenths of
// a decibel, so -60 becomes -6.0; low-pass and pitch need no scaling.
float BaseOf(const CSndParameterNodeBase& node, SndObjectField field) {
  switch (field) {
  case SndObjectField::Volume:
    return node.GetBaseVolume() * 0.1f;
  case SndObjectField::Lfe:
    return node.GetBaseLFE() * 0.1f;
  case SndObjectField::Lpf:
    return static_cast<float>(node.GetBaseLPF());
  case SndObjectField::Pitch:
    return static_cast<float>(node.GetBasePitch());
  case SndObjectField::FeedbackVolume:
    // A node that has no feedback data counts as 0 dB.
    return node.GetFeedbackInfo() != nullptr ? node.GetFeedbackInfo()->volume * 0.1f : 0.0f;
  default:
    return 0.0f;
  }
}

// A null record is accepted and the change dropped, so the setters can pass on what
// GetPerObjectRecord returns unchecked. The record keeps offsets, which is why the node's base
// value goes along with the request.
void Change(CSndParameterNodeBase& node, CSndPerObjectParams* record, SndObjectField field, uint32_t kind,
            float value, uint32_t curve, uint32_t timeMs) {
  if (record != nullptr) {
    record->ChangeValue(field, kind, value, BaseOf(node, field), curve, timeMs);
  }
}

} // namespace

// Like the setters below, this picks the record for gameObj, or the global one for null, and
// leaves the fade over timeMs to it.
void CSndParameterNodeBase::SetVolume(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                                      uint32_t timeMs) {
  Change(*this, GetPerObjectRecord(gameObj), SndObjectField::Volume, kind, value, curve, timeMs);
}

void CSndParameterNodeBase::SetLFE(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                                   uint32_t timeMs) {
  Change(*this, GetPerObjectRecord(gameObj), SndObjectField::Lfe, kind, value, curve, timeMs);
}

void CSndParameterNodeBase::SetLPF(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                                   uint32_t timeMs) {
  Change(*this, GetPerObjectRecord(gameObj), SndObjectField::Lpf, kind, value, curve, timeMs);
}

void CSndParameterNodeBase::SetPitch(CSndRegisteredObj* gameObj, uint32_t kind, float value, uint32_t curve,
                                     uint32_t timeMs) {
  Change(*this, GetPerObjectRecord(gameObj), SndObjectField::Pitch, kind, value, curve, timeMs);
}

void CSndParameterNodeBase::SetFeedbackVolume(CSndRegisteredObj* gameObj, uint32_t kind, float value,
                                              uint32_t curve, uint32_t timeMs) {
  // GetFeedbackParameters passes over the values of a node without feedback data, so an offset
  // would have no effect there. The data is made first, and if that fails no record is made
  // either.
  if (GetOrCreateFeedback() == nullptr) {
    return;
  }
  Change(*this, GetPerObjectRecord(gameObj), SndObjectField::FeedbackVolume, kind, value, curve, timeMs);
}

// Brings one field back to an offset of 0 in the objects' records and in the global one, as a fade
// over timeMs. The records stay in place, since they may hold other changes. field is a
// SndObjectField passed as a number.
void CSndParameterNodeBase::ResetAllRecords(uint32_t field, uint32_t curve, uint32_t timeMs) {
  const auto which = static_cast<SndObjectField>(field);
  // By position: a change never adds or removes a record.
  for (uint32_t i = 0; i < GetNumObjectRecords(); ++i) {
    CSndPerObjectParams* const record = (*m_pObjectRecords)[i].value;
    // A fade under way counts though the offset may still read 0 until its first step.
    if (record->GetOffset(which) != 0.0f || record->GetTransition(which) != nullptr) {
      Change(*this, record, which, 0, 0.0f, curve, timeMs);
    }
  }
  if (m_pGlobalRecord != nullptr) {
    Change(*this, m_pGlobalRecord, which, 0, 0.0f, curve, timeMs);
  }
}

void CSndParameterNodeBase::ResetVolume(uint32_t curve, uint32_t timeMs) {
  ResetAllRecords(static_cast<uint32_t>(SndObjectField::Volume), curve, timeMs);
}

void CSndParameterNodeBase::ResetLFE(uint32_t curve, uint32_t timeMs) {
  ResetAllRecords(static_cast<uint32_t>(SndObjectField::Lfe), curve, timeMs);
}

void CSndParameterNodeBase::ResetLPF(uint32_t curve, uint32_t timeMs) {
  ResetAllRecords(static_cast<uint32_t>(SndObjectField::Lpf), curve, timeMs);
}

void CSndParameterNodeBase::ResetPitch(uint32_t curve, uint32_t timeMs) {
  ResetAllRecords(static_cast<uint32_t>(SndObjectField::Pitch), curve, timeMs);
}

// The global record is reset here too, not only those of the objects.
void CSndParameterNodeBase::ResetFeedbackVolumeAllObjects(uint32_t curve, uint32_t timeMs) {
  ResetAllRecords(static_cast<uint32_t>(SndObjectField::FeedbackVolume), curve, timeMs);
}

// ---- mute ---------------------------------------------------------------------------

void CSndParameterNodeBase::Mute(CSndRegisteredObj* gameObj, uint32_t curve, uint32_t timeMs) {
  // A mute needs a record to live in, so one is made if there is none; Unmute only looks for one.
  if (CSndPerObjectParams* const record = GetPerObjectRecord(gameObj)) {
    record->ChangeMute(kSilenceDb, curve, timeMs);
  }
}

void CSndParameterNodeBase::Unmute(CSndRegisteredObj* gameObj, uint32_t curve, uint32_t timeMs) {
  CSndPerObjectParams* const record = FindPerObjectRecord(gameObj);
  if (record == nullptr) {
    return; // never muted: nothing to make
  }
  if (gameObj == nullptr) {
    // Leaving early keeps a node that was not muted off the registry's list.
    if (!IsMutedOrMuting(*record)) {
      return;
    }
    // GetPerObjectRecord would have listed the node, but this path uses the lookup that does not.
    ListAsChangedForAll(GetID());
  }
  record->ChangeMute(0.0f, curve, timeMs);
}

// Only records that are muted or fading to it are touched, so fades are not started for the
// others. The global mute stays; UnmuteAll lifts both.
void CSndParameterNodeBase::UnmuteAllObjects(uint32_t curve, uint32_t timeMs) {
  for (uint32_t i = 0; i < GetNumObjectRecords(); ++i) {
    CSndPerObjectParams* const record = (*m_pObjectRecords)[i].value;
    if (IsMutedOrMuting(*record)) {
      Unmute(record->GetGameObject(), curve, timeMs);
    }
  }
}

void CSndParameterNodeBase::UnmuteAll(uint32_t curve, uint32_t timeMs) {
  Unmute(nullptr, curve, timeMs);
  UnmuteAllObjects(curve, timeMs);
}

// ---- effect bypass ------------------------------------------------------------------

void CSndParameterNodeBase::BypassFXOnAllObjects(uint32_t bits, uint32_t mask) {
  // An object with a record has its own bypass bits and would not follow the global record, so
  // each is written. An object without one copies the global bits when its record is made.
  for (uint32_t i = 0; i < GetNumObjectRecords(); ++i) {
    (*m_pObjectRecords)[i].value->SetBypassBits(bits, mask);
  }
}

// Only the bits in mask change. A call without an object covers the global record and every
// object's record, then passes the change on.
void CSndParameterNodeBase::BypassFX(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj) {
  CSndPerObjectParams* const record = GetPerObjectRecord(gameObj);
  if (record != nullptr) {
    record->SetBypassBits(bits, mask);
  }
  if (gameObj == nullptr) {
    BypassFXOnAllObjects(bits, mask);
  }
  // Bits outside the mask are cleared before they are passed on: bits 0101 with mask 0011 are sent
  // as 0001 with mask 0011. This happens even when there was no record to change.
  NotifyBypass(bits & mask, mask, gameObj);
}

// Writes the bank's bits back as an ordinary bypass change, limited to mask. Records are kept, and
// a node without an effect chunk goes back to no bypass.
void CSndParameterNodeBase::ResetBypassFX(uint32_t mask, CSndRegisteredObj* gameObj) {
  BypassFX(m_pFXChunk != nullptr ? m_pFXChunk->bypassBits : 0u, mask, gameObj);
}

// ---- motion -------------------------------------------------------------------------

float CSndParameterNodeBase::GetRecordsFeedbackVolume(CSndRegisteredObj* gameObj) const {
  // Offsets are in decibels and add up: -3 for all objects and -2 for this one give -5.
  float offset = 0.0f;
  if (m_pGlobalRecord != nullptr) {
    offset += m_pGlobalRecord->GetOffset(SndObjectField::FeedbackVolume);
  }
  // A lookup with null would return the global record, and its offset would be counted twice.
  if (gameObj != nullptr) {
    if (const CSndPerObjectParams* const record = FindPerObjectRecord(gameObj)) {
      offset += record->GetOffset(SndObjectField::FeedbackVolume);
    }
  }
  return offset;
}

namespace {

// An effect ID of 0 marks an empty slot. Bypass bits are not looked at, so a bypassed effect
// counts as well.
bool HoldsInsertEffect(const CSndParameterNodeBase& bus) {
  const SndFXChunk* const chunk = bus.GetFXChunk();
  if (chunk == nullptr) {
    return false;
  }
  for (const SndFxSlot& slot : chunk->slots) {
    if (slot.effectID != 0) {
      return true;
    }
  }
  return false;
}

} // namespace

// Gathers motion values from the node where the sound starts, its feedback bus and the parents of
// both. first is true only for the starting node, which writes volume and low-pass; the others add
// to them. busVolume is only ever added to, and a starting node without feedback data writes
// nothing, so the caller has to hand in a record with its start values set.
void CSndParameterNodeBase::GetFeedbackParameters(SndFeedbackParams& record, CSndRegisteredObj* gameObj,
                                                  bool first) {
  if (m_pFeedback != nullptr) {
    const float volume = GetEffectiveFeedbackVolume(gameObj);
    const float lpf = GetEffectiveFeedbackLPF(gameObj);
    if (first) {
      record.volume = volume;
      record.lpf = lpf;
      // A busSet of 0 means that no bus has been chosen. Once it is marked, even with a null bus,
      // a later call with first set keeps that choice.
      if (record.busSet == 0) {
        record.pFeedbackBus = m_pFeedback->pBus;
        record.busSet = 0xFFFF;
      }
      if (m_pFeedback->pBus != nullptr) {
        m_pFeedback->pBus->GetFeedbackParameters(record, gameObj, false);
      }
      // The audio buses the sound passes, up to the first that changes it with an effect.
      const CSndParameterNodeBase* node = this;
      // The nearest node up the parents that has an output bus decides the audio route, as in the
      // play counts. If there is none, node ends as null and no bus volume is added.
      while (node != nullptr && node->GetOutputBusNode() == nullptr) {
        node = node->GetParentNode();
      }
      // Buses at -30 and -20 tenths below a third that holds an effect give -5.0 dB; the third bus
      // and those above it are left out. Only base volumes are added here, without per-object
      // offsets.
      for (const CSndParameterNodeBase* bus = node != nullptr ? node->GetOutputBusNode() : nullptr;
           bus != nullptr && !HoldsInsertEffect(*bus); bus = bus->GetParentNode()) {
        record.busVolume += bus->GetBaseVolume() * 0.1f;
      }
    } else {
      record.volume += volume;
      record.lpf += lpf;
    }
  }
  // This stands outside the test for feedback data, so a parent's values count even when this node
  // has none.
  if (CSndParameterNodeBase* const parent = GetParentNode()) {
    parent->GetFeedbackParameters(record, gameObj, false);
  }
}
