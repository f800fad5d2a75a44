#pragma once
// The owner of every running transition: fades of playing instances, of per-object
// values and of music in one list, state transitions of nodes in another. Both are
// bounded; the audio frame advances them once per buffer with the buffer tick + 1, and
// transitions start at the frame counter as it stands. The core starts and retargets
// state transitions through it.
//
// Everything runs under the engine's main lock. A user told of a step may start, end,
// join or leave transitions from inside the call (a stop fade ending launches the next
// item of a chain, which joins that fade): the pass neither skips an entry, nor steps
// one twice, nor touches one it has freed. A transition to be removed (state 6) never
// steps again, so that the users that left it may go.
//
// The operations that stand-ins of the frame's own tests replace are virtual.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndTransition;
class ISndTransitionUser;
struct SndTransitionParameters;

// Which list a transition joins.
enum class SndTransitionList : uint32_t { Fades = 0, States = 1 };

// How a retarget's new value reads.
enum class SndValueMeaning : uint32_t { Default = 0, Absolute = 1, Offset = 2 };

// What the manager keeps in a transition.
enum class SndTransitionState : uint32_t {
  Created = 0,
  Running = 1,
  PauseRequested = 2,
  Paused = 3,
  ResumeRequested = 4,
  Done = 5, // never set by the manager
  ToRemove = 6,
};

// The target parameters of a playing instance's fades, which keep the shorter of their
// remaining and their new time when retargeted to the same kind.
inline constexpr uint32_t kSndFadeIn = 0x1000000;
inline constexpr uint32_t kSndFadeStop = 0x2000000;
inline constexpr uint32_t kSndFadePause = 0x4000000;
inline constexpr uint32_t kSndFadeResume = 0x8000000;

class CSndTransitionManager {
public:
  static constexpr uint32_t kDefaultMaxTransitions = 255;

  CSndTransitionManager() = default;
  virtual ~CSndTransitionManager();
  CSndTransitionManager(const CSndTransitionManager&) = delete;
  CSndTransitionManager& operator=(const CSndTransitionManager&) = delete;

  // Room for `maxTransitions` transitions in each list (0 means 255).
  // SND_InsufficientMemory when a list cannot be had.
  virtual SNDRESULT Init(uint32_t maxTransitions);
  // Frees every transition of both lists, and the lists.
  virtual void Term();
  // Moves every transition to the buffer tick: the fades, then the state transitions.
  virtual void ProcessTransitionsList(uint32_t tick);

  // Makes, starts (when asked) and returns a transition from the parameters, at the
  // frame counter; null when none can be had. A full list completes its most advanced
  // transition early (its users hear its target as a last step) and reuses it; null
  // when none has moved yet.
  [[nodiscard]] virtual CSndTransition* AddTransitionToList(const SndTransitionParameters& parameters,
                                                            bool startNow, SndTransitionList list);
  // Moves a transition towards a new target from where it stands now.
  virtual void ChangeParameter(CSndTransition* transition, uint32_t targetParameter, float newTarget,
                               uint32_t durationMs, uint32_t shape, SndValueMeaning meaning);

  // SND_AlreadyTransitionUser, or SND_TransitionUserNotAdded when 255 users are there,
  // the array cannot grow, or the transition is to be removed.
  SNDRESULT AddTransitionUser(CSndTransition* transition, ISndTransitionUser* user);
  // SND_NotTransitionUser when it was none. The last user leaving ends the transition.
  SNDRESULT RemoveTransitionUser(CSndTransition* transition, ISndTransitionUser* user);
  // The transition goes at the next pass; it steps no more.
  void RemoveTransitionFromList(CSndTransition* transition);
  // Running -> pause requested, resume requested -> paused; otherwise nothing.
  void Pause(CSndTransition* transition);
  // Paused -> resume requested, pause requested -> running; otherwise nothing.
  void Resume(CSndTransition* transition);
  bool IsTerminated(const CSndTransition* transition) const;

  uint32_t GetMaxTransitions() const { return m_maxTransitions; }
  uint32_t GetCount(SndTransitionList list) const { return ListOf(list).Count(); }

private:
  using List = SndPoolArray<CSndTransition*>;

  List& ListOf(SndTransitionList list) { return list == SndTransitionList::States ? m_states : m_fades; }
  const List& ListOf(SndTransitionList list) const {
    return list == SndTransitionList::States ? m_states : m_fades;
  }
  void ProcessList(List& list, uint32_t tick);
  // The slot of the most advanced transition that may end early, or -1; one to be
  // removed is taken first, as it is.
  static int64_t PickToReuse(const List& list);
  static void FreeTransition(CSndTransition* transition);

  uint32_t m_maxTransitions = 0;
  List m_fades;
  List m_states;
};

// The engine's one transition manager; null while the engine is down.
inline CSndTransitionManager* g_pTransitionManager = nullptr;
