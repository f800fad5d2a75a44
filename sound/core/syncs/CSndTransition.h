#pragma once
// One parameter of one or more users moving from a start value to a target over whole
// audio buffers along an interpolation shape. The transition manager creates, advances
// (once per buffer) and frees transitions; the state field is the manager's.

#include <cstdint>

#include "sound/core/ISndTransitionUser.h"
#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

// Bits naming the property a transition moves; users may choose others.
inline constexpr uint32_t kSndTransitionVolume = 0x10000;
inline constexpr uint32_t kSndTransitionPitch = 0x20000;
inline constexpr uint32_t kSndTransitionLowPass = 0x40000;
inline constexpr uint32_t kSndTransitionLfe = 0x80000;
inline constexpr uint32_t kSndTransitionMute = 0x800000;

struct SndTransitionParameters {
  ISndTransitionUser* user = nullptr;
  uint32_t targetParameter = 0;
  float startValue = 0.0f;
  float targetValue = 0.0f;
  uint32_t durationMs = 0;
  uint32_t shape = 0;  // SndCurveInterpolation
  bool dBMode = false; // values are decibels, faded on their linear gains
};

class CSndTransition {
public:
  static constexpr uint8_t kFlagDb = 1;
  static constexpr uint8_t kFlagComputed = 2;
  static constexpr uint8_t kFlagStepping = 4; // the manager is inside its Update

  CSndTransition() = default;
  ~CSndTransition() { Term(); }
  CSndTransition(const CSndTransition&) = delete;
  CSndTransition& operator=(const CSndTransition&) = delete;

  // Starts at buffer tick `now`. SND_Fail when the user cannot be added.
  [[nodiscard]] SNDRESULT InitParameters(const SndTransitionParameters& parameters, uint32_t now);
  // Computes the value for buffer tick `now` and hands it to every user; true once the
  // target is reached. A user may join or leave while it is told: one that joins is
  // told in the same pass, one that leaves before its turn is not.
  bool Update(uint32_t now);
  // Ready for reuse: no users, flags, target parameter, state or progress.
  void Reset();
  // Frees the user array.
  void Term();

  // Both values from decibels to linear gains through the clamped dB table.
  static void ConvertPairThroughDbTable(float& first, float& second);

  // Adds a user once; SND_Fail when the array cannot grow.
  [[nodiscard]] SNDRESULT AddUser(ISndTransitionUser* user);
  bool HasUser(const ISndTransitionUser* user) const;
  // False when it was not a user. The others keep their order.
  bool RemoveUser(const ISndTransitionUser* user);
  uint8_t UserCount() const { return static_cast<uint8_t>(m_users.Count()); }
  ISndTransitionUser* User(uint32_t index) const {
    return index < m_users.Count() ? m_users[index] : nullptr;
  }

  // Whole milliseconds per audio buffer, from the output rate; set by the engine's
  // start-up (21, for 48000 Hz, until then).
  static void SetBufferMilliseconds(uint32_t milliseconds);
  static uint32_t BufferMilliseconds();

  uint32_t m_eCurve = 0;       // already mirrored for falling values
  float m_fStartValue = 0.0f;  // linear gain in dB mode
  float m_fTargetValue = 0.0f; // linear gain in dB mode
  float m_fCurrentValue = 0.0f;
  uint32_t m_uTargetParameter = 0;
  float m_fStartTick = 0.0f;
  float m_fDuration = 0.0f; // in buffers
  float m_fProgress = 0.0f;
  uint32_t m_uPausedAtTick = 0;
  uint32_t m_uState = 0;
  uint8_t m_uFlags = 0;

private:
  SndPoolArray<ISndTransitionUser*> m_users;
};
