#pragma once
// Moves the play position of its target, of everything, or of everything but its
// exceptions: to a percentage of the duration or to a time.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionExcept.h"

class CSndActionSeek : public CSndActionExcept {
public:
  CSndActionSeek(SndUniqueID id, uint32_t type) : CSndActionExcept(id, type) {}
  [[nodiscard]] static CSndAction* Create(uint32_t type, SndUniqueID id);

  // u8 percentage flag, the value with its random minimum and maximum as f32, u8 snap to
  // the nearest marker, then the exception list.
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;
  // Types 0xB0010/11 on the target (its result, SND_IdNotFound when absent), 0xB0020/21
  // on the master bus, 0xB0040/41 on the master bus with the exceptions; others do
  // nothing. A drawn value that is not finite seeks to 0; a time saturates in i32.
  SNDRESULT Execute(SndPendingAction& record) override;

  bool IsPercentage() const { return m_bIsPercentage; }
  bool SnapsToMarker() const { return m_bSnapToMarker; }
  float GetValue() const { return m_value; }
  float GetValueMin() const { return m_valueMin; }
  float GetValueMax() const { return m_valueMax; }

private:
  float m_value = 0.0f;
  float m_valueMin = 0.0f;
  float m_valueMax = 0.0f;
  bool m_bIsPercentage = false;
  bool m_bSnapToMarker = false;
};
