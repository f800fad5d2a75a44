#pragma once
// The owner of every 3D path in play, in one bounded list; the audio frame advances the
// running ones once per buffer with the buffer tick + 1, after the transitions. Paths
// start, pause and resume at the frame counter as it stands. Everything runs under the
// engine's main lock.
//
// The operations that stand-ins of the frame's own tests replace are virtual.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/SndPathTypes.h"

class CSndPath;
class ISndPathUser;

class CSndPathManager {
public:
  static constexpr uint32_t kDefaultMaxPaths = 255;

  CSndPathManager() = default;
  virtual ~CSndPathManager();
  CSndPathManager(const CSndPathManager&) = delete;
  CSndPathManager& operator=(const CSndPathManager&) = delete;

  // Room for `maxPaths` paths (0 means 255); SND_InsufficientMemory without it.
  virtual SNDRESULT Init(uint32_t maxPaths);
  // Frees every path, then the list.
  virtual void Term();
  // Moves every running path to the buffer tick.
  virtual void ProcessPathsList(uint32_t tick);

  // A new idle path; null when the list is full or the pool has no room.
  [[nodiscard]] CSndPath* AddPathToList();
  // SND_Success, or SND_PathNotInList; the path is freed.
  SNDRESULT RemovePathFromList(CSndPath* path);

  // SND_InvalidParameter without items; SND_Fail when the path is not idle or its
  // played flags cannot be had.
  SNDRESULT SetPathsList(CSndPath* path, SndPathListItem* playlist, uint32_t count, uint32_t mode,
                         bool looping, SndPathState* saved);
  // Begins the current item. In step mode the playlist moves on at once and the node's
  // saved state takes the next index and the played flags. SND_Fail when the path is not
  // idle or already began (its users hear the position again); SND_PathItemEmpty for
  // an item without vertices.
  SNDRESULT Start(CSndPath* path, SndPathState* saved);
  // SND_PathNotRunning, SND_PathNotPaused when the path is not in the state to leave.
  SNDRESULT Pause(CSndPath* path);
  SNDRESULT Resume(CSndPath* path);

  // SND_Fail with 8 users; SND_PathUserNotAdded when already one or no room.
  SNDRESULT AddPathUser(CSndPath* path, ISndPathUser* user);
  // SND_NotPathUser when it was none. A path left without users or extra references goes.
  SNDRESULT RemovePathUser(CSndPath* path, ISndPathUser* user);
  // Extra references that keep a path while a chain hands it from item to item.
  void AddRefPath(CSndPath* path);
  void ReleasePath(CSndPath* path);

  uint32_t GetMaxPaths() const { return m_maxPaths; }
  uint32_t GetCount() const { return m_paths.Count(); }

private:
  SndPoolArray<CSndPath*> m_paths;
  uint32_t m_maxPaths = 0;
};

// The engine's one path manager; null while the engine is down.
inline CSndPathManager* g_pPathManager = nullptr;
