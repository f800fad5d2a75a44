#pragma once
// The owner of every running transition, advanced once per audio buffer. The core
// starts and retargets state transitions through it.

#include <cstdint>

#include "sound/core/syncs/CSndTransition.h"

// Which list a transition joins.
enum class SndTransitionList : uint32_t { Fades = 0, States = 1 };

// How a retarget's new value reads.
enum class SndValueMeaning : uint32_t { Default = 0, Absolute = 1, Offset = 2 };

class CSndTransitionManager {
public:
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
