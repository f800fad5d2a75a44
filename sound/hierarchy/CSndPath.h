#pragma once
// One 3D path in play: it walks the items of a node's playlist, interpolating between
// their vertices once per audio buffer, and hands the position to its users. The path
// manager owns it and drives it; the users (the playing instances of the node) and the
// node's saved state only tell it how to go on.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/SndPathTypes.h"

class ISndPathUser;

enum class SndPathRunState : uint32_t { Idle = 0, Running = 1, Paused = 2 };

class CSndPath {
public:
  static constexpr uint32_t kMaxUsers = 8;

  CSndPath() = default;
  ~CSndPath();
  CSndPath(const CSndPath&) = delete;
  CSndPath& operator=(const CSndPath&) = delete;

  void SetOwnerNodeID(SndUniqueID nodeID) { m_ownerNodeID = nodeID; }
  SndUniqueID GetOwnerNodeID() const { return m_ownerNodeID; }
  void SetOwnerToken(SndPlayingID playingID) { m_ownerPlayingID = playingID; }
  SndPlayingID GetOwnerToken() const { return m_ownerPlayingID; }
  // Set every buffer from the positioning.
  void SetIsLooping(bool looping) { m_looping = looping; }
  bool IsIdle() const { return m_state == SndPathRunState::Idle; }
  SndPathRunState GetState() const { return m_state; }

  // What the users were told last.
  const SndVector& GetPosition() const { return m_position; }
  uint16_t GetPlaylistIndex() const { return m_index; }
  uint32_t GetUserCount() const { return m_users.Count(); }
  uint32_t GetSegmentStart() const { return m_segmentStart; }
  uint32_t GetSegmentEnd() const { return m_segmentEnd; }

private:
  friend class CSndPathManager;

  // Takes the playlist, adopting the saved state's played flags or making its own.
  SNDRESULT SetList(SndPathListItem* playlist, uint16_t count, uint32_t mode, bool looping,
                    SndPathState* saved);
  void Adopt(const SndPathState& saved);
  // SND_PathItemEmpty for an item without vertices.
  SNDRESULT Begin(uint32_t tick);
  void UpdatePosition(uint32_t tick);
  void NextVertex();
  // SND_Success when a continuous path goes on with another item; SND_NoMoreData at the
  // end of a step or of a playlist that does not loop.
  SNDRESULT AdvancePlaylist();
  // Sets `wrapped` when every item had been taken and the flags start over.
  void RandomPick(bool& wrapped);
  bool AnyItemHasVertices() const;
  void StartSegment(uint32_t startTick, const SndVector& target);
  void Publish();
  void FreeOwnedFlags();

  SndPathRunState m_state = SndPathRunState::Idle;
  SndPathListItem* m_pPlaylist = nullptr;
  uint8_t* m_pPlayed = nullptr;
  SndPathListItem* m_pCurrentItem = nullptr;
  uint16_t m_index = 0;
  uint16_t m_count = 0;
  uint32_t m_nextVertex = 0;
  uint32_t m_mode = 0;
  bool m_begun = false;
  bool m_looping = false;
  bool m_ownsPlayed = false; // continuous mode, or a step play not handed to its node yet
  SndPoolArray<ISndPathUser*> m_users;
  uint8_t m_extraRefs = 0;
  uint32_t m_segmentStart = 0;
  uint32_t m_segmentEnd = 0;
  uint32_t m_segmentTicks = 1;
  float m_invTicks = 1.0f;
  uint32_t m_pausedAt = 0;
  SndVector m_start;
  SndVector m_delta;
  SndVector m_position;
  SndUniqueID m_ownerNodeID = 0;
  SndPlayingID m_ownerPlayingID = 0;
};
