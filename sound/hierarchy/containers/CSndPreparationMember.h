#pragma once
// A switch container's membership of the preparation record of the game sync group it
// follows, and the walk that prepares the children of the game syncs prepared there.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndPreparationAware.h"

class CSndPreparationMember : public CSndPreparationAware {
protected:
  ~CSndPreparationMember() = default;

  // Under the state manager's preparation lock. Each of `count` entries whose game sync
  // (`gameSyncAt(i)`) is prepared in the group is prepared, or unprepared, by
  // `act(i, prepare)`; a failed preparation undoes the entries before it and is
  // returned. Otherwise the container joins the group, or leaves it.
  template <class GameSyncAt, class Act>
  SNDRESULT PrepareListedGameSyncs(SndGroupType type, uint32_t groupID, bool prepare, uint32_t count,
                                   GameSyncAt gameSyncAt, Act act) {
    SndPreparationGroup* const group = g_pStateMgr->GetPreparationGroup(type, groupID, prepare);
    if (group == nullptr) {
      return prepare ? SND_InsufficientMemory : SND_Success;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (!group->IsPrepared(gameSyncAt(i))) {
        continue;
      }
      const SNDRESULT result = act(i, prepare);
      if (prepare && result != SND_Success) {
        for (uint32_t j = 0; j < i; ++j) {
          if (group->IsPrepared(gameSyncAt(j))) {
            static_cast<void>(act(j, false));
          }
        }
        return result;
      }
    }
    if (prepare) {
      group->AddMember(this);
    } else {
      group->RemoveMember(this);
    }
    return SND_Success;
  }

  // Takes the preparation lock itself: the container goes, whatever it prepared.
  void LeavePreparationGroup(SndGroupType type, uint32_t groupID) {
    if (g_pStateMgr == nullptr) {
      return;
    }
    const CSndStateMgr::PreparationGuard lock(*g_pStateMgr);
    if (SndPreparationGroup* const group = g_pStateMgr->GetPreparationGroup(type, groupID, false)) {
      group->RemoveMember(this);
    }
  }
};
