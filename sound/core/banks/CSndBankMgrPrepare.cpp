// Preparations on the bank thread: banks (their structure, and their media one by one),
// events (the banks and elements of their play actions) and game syncs.
#include "sound/core/banks/CSndBankMgr.h"

#include "platform/system/CriticalSection.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndStateMgr.h"

namespace {

CSndEvent* FindEvent(SndUniqueID eventID) {
  return static_cast<CSndEvent*>(SndIndexLookUp(SndIndexTable::Events, eventID));
}

// The play action at `index` of the event's chain, or null for any other action.
CSndAction* PlayAction(const CSndEvent& event, uint32_t index) {
  CSndAction* const action = event.GetAction(index);
  return action != nullptr && action->IsPlay() ? action : nullptr;
}

bool IsGameSyncPrepared(CSndStateMgr& states, SndGroupType type, SndUniqueID groupID,
                        SndUniqueID gameSyncID) {
  const CSndStateMgr::PreparationGuard lock(states);
  const SndPreparationGroup* const group = states.GetPreparationGroup(type, groupID, false);
  return group != nullptr && group->IsPrepared(gameSyncID);
}

} // namespace

SNDRESULT CSndBankMgr::PrepareBankInternal(SndUniqueID bankID, SndBankLoadKind kind, bool bankPreparation) {
  CSndUsageSlot* slot = nullptr;
  {
    const plat::CriticalSectionLock lock(m_banks.GetLock());
    slot = m_banks.Get(bankID);
    if (slot != nullptr) {
      slot->AddRefPrepare();
      if (bankPreparation) {
        ++slot->m_bankPrepareCount;
      }
      if (kind == SndBankLoadKind::PrepareStructure ||
          (slot->GetFlags() & CSndUsageSlot::kMediaPrepared) != 0) {
        return SND_Success;
      }
    }
  }
  SndBankLoadArgs where{};
  where.source = SndBankSource::ById;
  where.bankID = bankID;
  where.poolId = kSndInvalidPoolId;
  if (slot == nullptr) {
    return LoadBankInternal(kind, bankPreparation, where, nullptr);
  }
  const SNDRESULT result = LoadBankInternal(SndBankLoadKind::PrepareMedia, bankPreparation, where, nullptr);
  if (result != SND_Success && result != SND_BankAlreadyLoaded) {
    // Only the reference this preparation took goes: the bank's other preparations
    // keep it listed.
    ReleasePreparation(*slot, bankPreparation);
  }
  return result;
}

CSndUsageSlot* CSndBankMgr::FindBank(SndUniqueID bankID) {
  const plat::CriticalSectionLock lock(m_banks.GetLock());
  return m_banks.Get(bankID);
}

void CSndBankMgr::ReleasePreparation(CSndUsageSlot& slot, bool bankPreparation) {
  if (bankPreparation && slot.m_bankPrepareCount != 0) {
    --slot.m_bankPrepareCount;
  }
  slot.ReleasePrepare();
}

SNDRESULT CSndBankMgr::UnprepareBank(SndUniqueID bankID) {
  // Only what the game's bank preparations took: the bank's other prepare references
  // belong to prepared events, which give them back themselves, and taking one of theirs
  // would let the bank go under the event, or under the game's next bank preparation
  // when the event is unprepared.
  CSndUsageSlot* const slot = FindBank(bankID);
  if (slot != nullptr && slot->m_bankPrepareCount != 0) {
    ReleasePreparation(*slot, true);
  }
  return SND_Success;
}

void CSndBankMgr::ReleaseBankPreparation(SndUniqueID bankID) {
  if (CSndUsageSlot* const slot = FindBank(bankID)) {
    ReleasePreparation(*slot, false);
  }
}

SNDRESULT CSndBankMgr::PrepareEvents(const SndBankIdList& events) {
  const SndUniqueID* const ids = events.Ids();
  for (uint32_t i = 0; i < events.count; ++i) {
    const SNDRESULT result = PrepareEvent(ids[i]);
    if (result != SND_Success) {
      for (uint32_t undo = i; undo-- > 0;) {
        (void)UnprepareEventInternal(ids[undo]);
      }
      return result;
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankMgr::UnprepareEvents(const SndBankIdList& events) {
  const SndUniqueID* const ids = events.Ids();
  for (uint32_t i = 0; i < events.count; ++i) {
    const SNDRESULT result = UnprepareEventInternal(ids[i]);
    if (result != SND_Success) {
      return result;
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankMgr::PrepareEvent(SndUniqueID eventID) {
  CSndEvent* const event = FindEvent(eventID);
  if (event == nullptr) {
    return SND_IdNotFound;
  }
  if (event->GetPreparationCount() != 0) {
    event->SetPreparationCount(event->GetPreparationCount() + 1);
    event->Release();
    return SND_Success;
  }
  const uint32_t numActions = event->GetNumActions();
  for (uint32_t i = 0; i < numActions; ++i) {
    const CSndAction* const action = PlayAction(*event, i);
    if (action == nullptr) {
      continue;
    }
    SNDRESULT result = PrepareBankInternal(action->GetBankID(), SndBankLoadKind::PrepareStructure, false);
    if (result == SND_Success) {
      result = CSndParameterNodeBase::PrepareNodeData(action->GetElementID());
      if (result != SND_Success) {
        ReleaseBankPreparation(action->GetBankID());
      }
    }
    if (result != SND_Success) {
      UnprepareEventActions(*event, i);
      event->Release();
      return result;
    }
  }
  // The look-up's reference stays with the preparation.
  event->SetPreparationCount(1);
  return SND_Success;
}

SNDRESULT CSndBankMgr::UnprepareEventInternal(SndUniqueID eventID) {
  CSndEvent* const event = FindEvent(eventID);
  if (event == nullptr) {
    return SND_IdNotFound;
  }
  const uint32_t count = event->GetPreparationCount();
  if (count != 0) {
    event->SetPreparationCount(count - 1);
    if (count == 1) {
      UnprepareEventActions(*event, event->GetNumActions());
      event->Release(); // the preparation's
    }
  }
  event->Release();
  return SND_Success;
}

void CSndBankMgr::UnprepareEventActions(CSndEvent& event, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    if (const CSndAction* const action = PlayAction(event, i)) {
      CSndParameterNodeBase::UnPrepareNodeData(action->GetElementID());
      ReleaseBankPreparation(action->GetBankID());
    }
  }
}

SNDRESULT CSndBankMgr::PrepareGameSyncs(const SndBankGameSyncArgs& args) {
  CSndStateMgr* const states = g_pStateMgr;
  if (states == nullptr) {
    return SND_Fail;
  }
  const bool prepare = args.prepare != 0;
  const SndUniqueID* const ids = args.values.Ids();
  // Only what this command changed is undone: a game sync that an earlier command had
  // prepared already stays prepared for it.
  SndPoolArray<SndUniqueID> changedIDs;
  if (!changedIDs.Reserve(args.values.count)) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < args.values.count; ++i) {
    // Only the bank thread changes which game syncs are prepared, so what is asked here
    // still holds at the call.
    const bool changed = IsGameSyncPrepared(*states, args.groupType, args.groupID, ids[i]) != prepare;
    const SNDRESULT result = states->PrepareGameSync(args.groupType, args.groupID, ids[i], prepare);
    if (result != SND_Success) {
      for (uint32_t undo = changedIDs.Count(); undo-- > 0;) {
        (void)states->PrepareGameSync(args.groupType, args.groupID, changedIDs[undo], !prepare);
      }
      return result;
    }
    if (changed) {
      // Room was made for every ID, so this cannot fail.
      static_cast<void>(changedIDs.Append(ids[i]));
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankMgr::ClearPreparedEvents() {
  if (g_pIndex == nullptr) {
    return SND_Success;
  }
  const plat::CriticalSectionLock mainLock(g_SndMainLock);
  CSndIndexItem& table = g_pIndex->GetTable(SndIndexTable::Events);
  // The prepared events are gathered first and unprepared outside the table's walk: an
  // unpreparation may release a bank's objects, events among them.
  for (bool more = true; more;) {
    SndPoolArray<CSndEvent*> prepared;
    more = false;
    {
      const plat::CriticalSectionLock tableLock(table.GetLock());
      for (CSndIndexItem::Iterator it = table.Begin(); !it.End(); it.Next()) {
        auto* const event = static_cast<CSndEvent*>(it.Get());
        if (event->GetPreparationCount() == 0) {
          continue;
        }
        if (!prepared.Append(event, 16)) {
          more = true; // the rest in the next pass
          break;
        }
        event->AddRef();
      }
    }
    for (CSndEvent* const event : prepared) {
      if (event->GetPreparationCount() != 0) {
        event->SetPreparationCount(0);
        UnprepareEventActions(*event, event->GetNumActions());
        event->Release(); // the preparation's
      }
      event->Release(); // the gathering's
    }
    more = more && !prepared.Empty();
  }
  return SND_Success;
}
