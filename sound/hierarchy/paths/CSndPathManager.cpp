/*
 * Owns a bounded list of paths and steers their lives, while each path works out its own movement.
 * A path is added to the list, given a playlist, then started; from then on the tick pass moves it
 * while it is running. Users and extra references together keep a path alive: when the last of
 * either is given back and none of the other remains, the path is deleted and the caller's pointer
 * is dead. Term deletes whatever is left, whoever still refers to it.
 */
#include "sound/hierarchy/CSndPathManager.h"

#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/CSndPath.h"
#include "sound/hierarchy/transitions/SndFrameTick.h"

CSndPathManager::~CSndPathManager() {
  CSndPathManager::Term();
}

SNDRESULT CSndPathManager::Init(uint32_t maxPaths) {
  Term();
  m_maxPaths = maxPaths == 0 ? kDefaultMaxPaths : maxPaths;
  if (!m_paths.Reserve(m_maxPaths)) {
    Term();
    return SND_InsufficientMemory;
  }
  return SND_Success;
}

void CSndPathManager::Term() {
  for (CSndPath* const path : m_paths) {
    SndDelete(g_DefaultPoolId, path);
  }
  m_paths.Term();
  // A limit of 0 makes AddPathToList refuse until Init has run again.
  m_maxPaths = 0;
}

void CSndPathManager::ProcessPathsList(uint32_t tick) {
  for (CSndPath* const path : m_paths) {
    if (path->m_state == SndPathRunState::Running) {
      path->UpdatePosition(tick);
    }
  }
}

CSndPath* CSndPathManager::AddPathToList() {
  if (m_paths.Count() >= m_maxPaths) {
    return nullptr;
  }
  CSndPath* const path = SndNew<CSndPath>(g_DefaultPoolId);
  if (path == nullptr) {
    return nullptr;
  }
  if (!m_paths.Append(path, 1)) {
    SndDelete(g_DefaultPoolId, path);
    return nullptr;
  }
  return path;
}

SNDRESULT CSndPathManager::RemovePathFromList(CSndPath* path) {
  for (uint32_t i = 0; i < m_paths.Count(); ++i) {
    // The pointer is only compared until it is found, so a path that is not in this list is
    // neither read nor deleted.
    if (m_paths[i] == path) {
      m_paths.EraseSwap(i);
      SndDelete(g_DefaultPoolId, path);
      return SND_Success;
    }
  }
  return SND_PathNotInList;
}

SNDRESULT CSndPathManager::SetPathsList(CSndPath* path, SndPathListItem* playlist, uint32_t count,
                                        uint32_t mode, bool looping, SndPathState* saved) {
  // The count is narrowed to 16 bits below: 65536 would become 0, and the random pick divides by
  // the count.
  if (playlist == nullptr || count == 0 || count > UINT16_MAX) {
    return SND_InvalidParameter;
  }
  if (path == nullptr || !path->IsIdle()) {
    return SND_Fail;
  }
  return path->SetList(playlist, static_cast<uint16_t>(count), mode, looping, saved);
}

SNDRESULT CSndPathManager::Start(CSndPath* path, SndPathState* saved) {
  if (path == nullptr || !path->IsIdle()) {
    return SND_Fail;
  }
  // A path that has already begun is not started over: its users are sent the last position, and
  // the caller gets SND_Fail.
  if (path->m_begun) {
    path->Publish();
    return SND_Fail;
  }
  if (path->m_pPlaylist == nullptr) {
    return SND_Fail;
  }
  // The saved index and played flags must be in place before Begin, which starts from the current
  // item.
  if (saved != nullptr && saved->pPlayed != nullptr) {
    path->Adopt(*saved);
  }
  const SNDRESULT begun = path->Begin(SndFrameTick());
  // Continuous play moves through the playlist by itself as each item runs out of vertices. In
  // step mode the advance below changes only the index, so the item just begun plays on; it also
  // runs when Begin failed, so an empty item does not hold up the next play.
  if ((path->m_mode & kSndPathContinuous) != 0) {
    return begun;
  }
  // One item per play: the node's next play takes the next one.
  (void)path->AdvancePlaylist();
  // With three items, a play of index 2 saves index 0 for the next one. The played flags now
  // belong to the saved state, so the path gives up ownership and its destructor leaves them
  // alone.
  if (saved != nullptr) {
    saved->playlistIndex = path->m_index;
    saved->pPlayed = path->m_pPlayed;
    path->m_ownsPlayed = false;
  }
  return begun;
}

SNDRESULT CSndPathManager::Pause(CSndPath* path) {
  if (path == nullptr || path->m_state != SndPathRunState::Running) {
    return SND_PathNotRunning;
  }
  path->m_pausedAt = SndFrameTick();
  path->m_state = SndPathRunState::Paused;
  return SND_Success;
}

SNDRESULT CSndPathManager::Resume(CSndPath* path) {
  if (path == nullptr || path->m_state != SndPathRunState::Paused) {
    return SND_PathNotPaused;
  }
  // The segment is shifted by the length of the pause. One running from tick 100 to 150, paused at
  // 120 and resumed at 200, becomes 180 to 230 and goes on 20 ticks in, without a jump.
  const uint32_t paused = SndFrameTick() - path->m_pausedAt;
  path->m_segmentStart += paused;
  path->m_segmentEnd += paused;
  path->m_state = SndPathRunState::Running;
  return SND_Success;
}

SNDRESULT CSndPathManager::AddPathUser(CSndPath* path, ISndPathUser* user) {
  if (path == nullptr) {
    return SND_PathUserNotAdded;
  }
  // The limit is tested before the search for duplicates, so a full path answers SND_Fail even for
  // a user it already has.
  if (path->m_users.Count() >= CSndPath::kMaxUsers) {
    return SND_Fail;
  }
  for (const ISndPathUser* const known : path->m_users) {
    if (known == user) {
      return SND_PathUserNotAdded;
    }
  }
  return path->m_users.Append(user, 1) ? SND_Success : SND_PathUserNotAdded;
}

SNDRESULT CSndPathManager::RemovePathUser(CSndPath* path, ISndPathUser* user) {
  if (path == nullptr) {
    return SND_NotPathUser;
  }
  for (uint32_t i = 0; i < path->m_users.Count(); ++i) {
    if (path->m_users[i] == user) {
      path->m_users.Erase(i);
      // The path may be deleted here, so the loop must not touch it again and returns at once.
      if (path->m_users.Empty() && path->m_extraRefs == 0) {
        (void)RemovePathFromList(path);
      }
      return SND_Success;
    }
  }
  return SND_NotPathUser;
}

void CSndPathManager::AddRefPath(CSndPath* path) {
  if (path != nullptr && path->m_extraRefs < UINT8_MAX) {
    ++path->m_extraRefs;
  }
}

void CSndPathManager::ReleasePath(CSndPath* path) {
  if (path == nullptr) {
    return;
  }
  if (path->m_extraRefs > 0) {
    --path->m_extraRefs;
  }
  // The test also holds when the count was 0 on entry: releasing a path that never had a user or
  // an extra reference deletes it.
  if (path->m_extraRefs == 0 && path->m_users.Empty()) {
    (void)RemovePathFromList(path);
  }
}
