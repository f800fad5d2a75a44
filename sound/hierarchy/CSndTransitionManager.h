#pragma once
// The owner of every running transition, advanced once per audio buffer. The core
// starts and retargets state transitions through it.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndTransition;
struct SndTransitionParameters;

// Which list a transition joins.
enum class SndTransitionList : uint32_t { Fades = 0, States = 1 };

// How a retarget's new value reads.
enum class SndValueMeaning : uint32_t { Default = 0, Absolute = 1, Offset = 2 };

class CSndTransitionManager {
public:
  // Room for `maxTransitions` running transitions (the settings' 0 means 255). The
  // defaults suit a manager that keeps no list of its own.
  virtual SNDRESULT Init(uint32_t /*maxTransitions*/) { return SND_Success; }
  virtual void Term() {}
  // Moves every running transition to the buffer tick; once per buffer.
  virtual void ProcessTransitionsList(uint32_t /*tick*/) {}

  // Makes, starts (when asked) and returns a transition; null when none can be had.
  [[nodiscard]] virtual CSndTransition* AddTransitionToList(const SndTransitionParameters& parameters,
                                                            bool startNow, SndTransitionList list) = 0;
  // Moves a running transition towards a new target from where it stands now.
  virtual void ChangeParameter(CSndTransition* transition, uint32_t targetParameter, float newTarget,
                               uint32_t durationMs, uint32_t shape, SndValueMeaning meaning) = 0;

protected:
  ~CSndTransitionManager() = default;
};

// The engine's one transition manager; null while the engine is down.
inline CSndTransitionManager* g_pTransitionManager = nullptr;
