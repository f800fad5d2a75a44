#pragma once
// The engine's volume threshold: voices quieter than it are not worth rendering. Three
// parties set it, each with a priority number, and a lower number wins: the game's API
// call (0), a bank's global settings (2) and the engine's start-up (3). A setter changes
// the threshold only when its number is not greater than the one stored, so a loaded
// bank replaces the start-up's value but never the game's.
//
// Set from any thread (the game's, the bank thread); read by the voice pipeline on the
// audio thread without a lock.

#include <atomic>
#include <cstdint>

#include "sound/core/SndTypes.h"

inline constexpr uint32_t kSndThresholdPriorityApi = 0;
inline constexpr uint32_t kSndThresholdPriorityBank = 2;
inline constexpr uint32_t kSndThresholdPriorityStartUp = 3;

class CSndVolumeThreshold {
public:
  static constexpr float kMinDb = -96.3f;
  static constexpr float kMaxDb = 0.0f;

  // 31 for a value outside -96.3 to 0 dB (NaN included), before anything else. 1
  // otherwise, also when the priority kept the stored value.
  static SNDRESULT Set(float thresholdDb, uint32_t priority);
  // The start-up's reset: the next setter of any priority up to this one wins.
  static void SetPriority(uint32_t priority);

  static float GetDb() { return s_db.load(std::memory_order_relaxed); }
  // 10^(dB / 20).
  static float GetLinear() { return s_linear.load(std::memory_order_relaxed); }
  static uint32_t GetPriority() { return s_priority.load(std::memory_order_relaxed); }

private:
  static std::atomic<float> s_db;
  static std::atomic<float> s_linear;
  static std::atomic<uint32_t> s_priority;
};
