// The state groups a node follows: their records, the offsets they add to every play,
// and their part of the node-base record.
#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/nodes/CSndStateGroupChunk.h"

namespace {

// Packed size of 4 + 1 + 2 bytes. SetInitialStateGroups takes it as the least a group can occupy,
// so a count of 100 groups needs 700 bytes left in the record.
constexpr size_t kGroupHeadSize = 7;  // group ID, synchronisation type, state count
constexpr size_t kStateEntrySize = 8; // state ID, state object ID
constexpr uint32_t kSyncTypesGrowBy = 16;

} // namespace

// Null covers three cases: no list, no such group, or a slot whose chunk
// GetOrCreateStateGroupChunk has yet to fill in.
SndStateGroupChunk* CSndParameterNodeBase::GetStateGroupChunk(uint32_t stateGroupID) {
  if (m_pStateGroups == nullptr) {
    return nullptr;
  }
  CSndStateGroupChunk* const* const chunk = m_pStateGroups->Find(stateGroupID);
  return chunk != nullptr ? *chunk : nullptr;
}

// Builds a group in three steps (slot, membership, chunk) and undoes the finished ones when a
// later one fails, so a failed call leaves neither slot nor membership behind. A node being
// destroyed gets null even for a group it already follows.
CSndStateGroupChunk* CSndParameterNodeBase::GetOrCreateStateGroupChunk(uint32_t stateGroupID) {
  if ((m_flagsA & kSndNodeBeingDestroyed) != 0) {
    return nullptr;
  }
  if (m_pStateGroups == nullptr) {
    m_pStateGroups = SndNew<SndStateGroupList>(g_DefaultPoolId);
    if (m_pStateGroups == nullptr) {
      return nullptr;
    }
  }
  if (CSndStateGroupChunk* const* const found = m_pStateGroups->Find(stateGroupID)) {
    return *found;
  }
  // The slot holds null until the chunk exists, so loops over the list have to test each value
  // before using it.
  if (g_pStateMgr == nullptr || m_pStateGroups->Set(stateGroupID, nullptr) == nullptr) {
    return nullptr;
  }
  if (g_pStateMgr->AddStateGroupMember(stateGroupID, this) != SND_Success) {
    m_pStateGroups->Unset(stateGroupID);
    return nullptr;
  }
  CSndStateGroupChunk* const chunk =
      SndNew<CSndStateGroupChunk>(g_DefaultPoolId, *this, stateGroupID, g_pStateMgr->GetState(stateGroupID));
  if (chunk == nullptr) {
    (void)g_pStateMgr->RemoveStateGroupMember(stateGroupID, this);
    m_pStateGroups->Unset(stateGroupID);
    return nullptr;
  }
  *m_pStateGroups->Find(stateGroupID) = chunk;
  // The chunk was handed the group's current state, so the node's values can change as soon as it
  // is in the list.
  RecalcStateValues();
  return chunk;
}

// Chunks are refreshed before the notification goes out, so that whoever reacts to it finds the
// new values. It goes out even when the node follows no group.
void CSndParameterNodeBase::RecalcStateValues() {
  if (m_pStateGroups != nullptr) {
    for (const auto& entry : *m_pStateGroups) {
      if (entry.value != nullptr) {
        entry.value->RecalcValues();
      }
    }
  }
  RecalcNotification();
}

void CSndParameterNodeBase::PauseTransitions(bool pause) {
  if (m_pStateGroups == nullptr) {
    return;
  }
  for (const auto& entry : *m_pStateGroups) {
    if (entry.value != nullptr) {
      entry.value->PauseTransitions(pause);
    }
  }
}

void CSndParameterNodeBase::AddStateValues(SndAudioParams& params, uint32_t mask) const {
  if ((m_flagsA & kSndNodeUseStates) == 0 || m_pStateGroups == nullptr) {
    return;
  }
  for (const auto& entry : *m_pStateGroups) {
    if (entry.value != nullptr) {
      entry.value->AddValues(params.volume, params.lfe, params.pitch, params.lpf, mask);
    }
  }
}

// Returns true only for type 0, which replaces the whole list and ends the caller's search. With
// types {3, 5}, an own type of 5 changes nothing, 7 gives {3, 5, 7}, and 0 gives {0} and true.
bool CSndParameterNodeBase::GetOwnStateSyncTypes(uint32_t stateGroupID, SndPoolArray<uint32_t>& types) const {
  if (m_pStateGroups == nullptr) {
    return false;
  }
  CSndStateGroupChunk* const* const found = m_pStateGroups->Find(stateGroupID);
  if (found == nullptr || *found == nullptr) {
    return false;
  }
  const uint32_t type = (*found)->GetSyncType();
  if (type == 0) {
    types.Clear();
    (void)types.Append(0, kSyncTypesGrowBy); // the list had room for at least this one, or none
    return true;
  }
  for (const uint32_t known : types) {
    if (known == type) {
      return false;
    }
  }
  (void)types.Append(type, kSyncTypesGrowBy); // without room the type goes unlisted
  return false;
}

// Collects types from this node up through its parents. Only the first output bus met on the way
// is asked, and that call climbs the bus's own parents and output in the same manner. A true from
// anywhere stops the climb, as the list then says all there is to say.
bool CSndParameterNodeBase::GetStateSyncTypes(uint32_t stateGroupID, SndPoolArray<uint32_t>& types) {
  bool busAsked = false;
  for (CSndParameterNodeBase* node = this; node != nullptr; node = node->GetParentNode()) {
    if (node->GetOwnStateSyncTypes(stateGroupID, types)) {
      return true;
    }
    CSndParameterNodeBase* const bus = node->GetOutputBusNode();
    if (!busAsked && bus != nullptr) {
      busAsked = true;
      if (bus->GetStateSyncTypes(stateGroupID, types)) {
        return true;
      }
    }
  }
  return false;
}

// Empties the chunks but keeps them and the node's memberships; EndStateGroups is what gives those
// up.
void CSndParameterNodeBase::RemoveAllStates() {
  if (m_pStateGroups != nullptr) {
    for (const auto& entry : *m_pStateGroups) {
      if (entry.value != nullptr) {
        entry.value->RemoveAllStates();
      }
    }
  }
  RecalcStateValues();
}

void CSndParameterNodeBase::StopStateTransitions() {
  if (m_pStateGroups == nullptr) {
    return;
  }
  for (const auto& entry : *m_pStateGroups) {
    if (entry.value != nullptr) {
      entry.value->StopTransitions();
    }
  }
}

// Transitions stop and states go while the chunks are still alive, and the node leaves each group
// before that group's chunk is deleted. Clearing the pointer at the end makes a second call do
// nothing.
void CSndParameterNodeBase::EndStateGroups() {
  if (m_pStateGroups == nullptr) {
    return;
  }
  StopStateTransitions();
  RemoveAllStates();
  for (const auto& entry : *m_pStateGroups) {
    if (g_pStateMgr != nullptr) {
      (void)g_pStateMgr->RemoveStateGroupMember(entry.key, this);
    }
    SndDelete(g_DefaultPoolId, entry.value);
  }
  SndDelete(g_DefaultPoolId, m_pStateGroups);
  m_pStateGroups = nullptr;
}

// Reads a group count, then for each group its head and its state entries. A failure part way
// through returns at once and keeps the groups and states already added.
SNDRESULT CSndParameterNodeBase::SetInitialStateGroups(plat::ByteReader& reader) {
  uint32_t numGroups = 0;
  if (!reader.U32(numGroups)) {
    return SND_Fail;
  }
  if (numGroups == 0) {
    return SND_Success;
  }
  // A count larger than the record could hold is refused before anything is made.
  if (!reader.CanHold(numGroups, kGroupHeadSize)) {
    return SND_Fail;
  }
  if (m_pStateGroups == nullptr) {
    m_pStateGroups = SndNew<SndStateGroupList>(g_DefaultPoolId);
    if (m_pStateGroups == nullptr) {
      return SND_Fail;
    }
  }
  if (m_pStateGroups->Reserve(numGroups) != SND_Success) {
    return SND_InsufficientMemory;
  }
  for (uint32_t g = 0; g < numGroups; ++g) {
    uint32_t groupID = 0;
    uint8_t syncType = 0;
    uint16_t numStates = 0;
    // With the states held against the remaining bytes here, the two reads per state below cannot
    // run short: 3 states need 24 bytes.
    if (!reader.U32(groupID) || !reader.U8(syncType) || !reader.U16(numStates) ||
        !reader.CanHold(numStates, kStateEntrySize)) {
      return SND_Fail;
    }
    // A group ID that is already followed gets its existing chunk back, so a repeated ID adds to
    // its states and the last synchronisation type stands.
    CSndStateGroupChunk* const chunk = GetOrCreateStateGroupChunk(groupID);
    if (chunk == nullptr) {
      return SND_Fail;
    }
    chunk->SetSyncType(syncType);
    for (uint32_t s = 0; s < numStates; ++s) {
      uint32_t stateID = 0;
      uint32_t objectID = 0;
      reader.U32(stateID);
      reader.U32(objectID);
      // The record gives the state ID first, while AddState takes the object ID first.
      const SNDRESULT result = chunk->AddState(objectID, stateID);
      if (result != SND_Success) {
        return result;
      }
    }
  }
  return SND_Success;
}
