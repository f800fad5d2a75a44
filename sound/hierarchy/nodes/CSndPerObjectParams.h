#pragma once
// What a node keeps for one game object (or, without one, for every game object): the
// offsets that actions put on top of its base values, a mute ratio, effect bypass bits,
// and the fades that move them. It is the user of those fades, and tells its node each
// change so that the node hands it to the playing instances.

#include <cstdint>

#include "sound/core/ISndTransitionUser.h"
#include "sound/core/SndTypes.h"

class CSndParameterNodeBase;
class CSndRegisteredObj;
class CSndTransition;

// The record's values, in the order of its fades.
enum class SndObjectField : uint32_t { Volume = 0, Lfe, Lpf, Pitch, Mute, FeedbackVolume };
inline constexpr uint32_t kSndNumObjectFields = 6;

// The target parameter of the mute fade, and of the feedback volume's.
inline constexpr uint32_t kSndTransitionFeedbackVolume = 0x20000000;

class CSndPerObjectParams final : public ISndTransitionUser {
public:
  CSndPerObjectParams(CSndParameterNodeBase& owner, CSndRegisteredObj* gameObj, uint8_t bypassBits)
      : m_owner(owner), m_pGameObj(gameObj), m_bypassBits(bypassBits) {}
  // Its running fades end with it.
  ~CSndPerObjectParams();
  CSndPerObjectParams(const CSndPerObjectParams&) = delete;
  CSndPerObjectParams& operator=(const CSndPerObjectParams&) = delete;

  // Moves one offset (not the mute ratio) by a value of that kind: 0 back to 0, 1 to
  // `value` - `base` (so that the node's value becomes `value`), 2 by `value`. A running
  // fade is retargeted; otherwise a change with a time fades, and one without is made at
  // once and told to the node with its delta.
  void ChangeValue(SndObjectField field, uint32_t kind, float value, float base, uint32_t curve,
                   uint32_t timeMs);
  // Moves the mute level, in dB (the ratio's -96.3 to 0), to `targetDb` in the same way.
  void ChangeMute(float targetDb, uint32_t curve, uint32_t timeMs);

  void TransitionUpdate(uint32_t targetParameter, float value, bool lastStep) override;

  float GetOffset(SndObjectField field) const { return m_offsets[Index(field)]; }
  float GetMuteRatio() const { return m_muteRatio; }
  uint8_t GetBypassBits() const { return m_bypassBits; }
  void SetBypassBits(uint32_t bits, uint32_t mask) {
    m_bypassBits = static_cast<uint8_t>((m_bypassBits & ~mask) | (bits & mask));
  }
  CSndRegisteredObj* GetGameObject() const { return m_pGameObj; }
  CSndTransition* GetTransition(SndObjectField field) const { return m_transitions[Index(field)]; }

private:
  static uint32_t Index(SndObjectField field) { return static_cast<uint32_t>(field); }

  CSndParameterNodeBase& m_owner;
  CSndRegisteredObj* const m_pGameObj;
  CSndTransition* m_transitions[kSndNumObjectFields] = {};
  float m_offsets[kSndNumObjectFields] = {}; // the mute slot is unused: the ratio stands for it
  float m_muteRatio = 1.0f;
  uint8_t m_bypassBits = 0;
};
