#pragma once
// The requests by which actions stop, pause, resume, break and seek what plays of a node
// and of the nodes below it. They are built on the caller's stack.

#include <atomic>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndElementIDList.h"

class CSndRegisteredObj;

// What an action operation does to what plays of a node.
enum class SndNodeActionKind : uint32_t { Stop = 0, Pause = 1, Resume = 2, Break = 3, Seek = 4 };
inline constexpr uint32_t kSndSeekFraction = 0x1;   // the seek position is a fraction of the duration
inline constexpr uint32_t kSndSeekSecondFlag = 0x2; // the seek call's second flag

// A number of its own for each request, never 0. A node may be reached by one request
// along two routes: through its parent and through an output bus of its own, or through
// the master bus and the master motion bus. It acts on the first only (see
// CSndParameterNodeBase::FirstReachedBy): a second pause would count twice, and one
// resume would no longer undo a pause of everything.
inline uint32_t SndNewActionWalk() {
  static std::atomic<uint32_t> s_last{0};
  uint32_t walk = s_last.fetch_add(1, std::memory_order_relaxed) + 1;
  while (walk == 0) {
    walk = s_last.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  return walk;
}

struct SndNodeActionParams {
  SndNodeActionKind kind = SndNodeActionKind::Stop;
  CSndRegisteredObj* gameObj = nullptr; // null: every game object
  SndPlayingID playingID = 0;           // 0: every playing ID
  uint32_t transitionMs = 0;
  uint32_t curve = 4; // linear
  // Only when set does a node also pause (Pause) or resume (the other kinds) its own
  // state transitions.
  bool global = false;
  bool resumeAll = false;        // handed to the resume of the instances
  SndUniqueID breakTargetID = 0; // Break: the element the instances break out toward
  int32_t seekMs = 0;            // a negative time seeks to the start
  float seekFraction = 0.0f;
  uint32_t seekFlags = 0;
  uint32_t walk = SndNewActionWalk();
};

// The same for every node but those listed and their descendants. A node pauses or
// resumes its own state transitions when the request names no game object.
struct SndNodeActionExceptParams {
  SndNodeActionKind kind = SndNodeActionKind::Stop;
  SndElementIDList except;
  CSndRegisteredObj* gameObj = nullptr; // null: every game object
  uint32_t transitionMs = 0;
  uint32_t curve = 4; // linear
  bool resumeAll = false;
  // Seek: as in SndNodeActionParams.
  int32_t seekMs = 0;
  float seekFraction = 0.0f;
  uint32_t seekFlags = 0;
  uint32_t walk = SndNewActionWalk();
};
