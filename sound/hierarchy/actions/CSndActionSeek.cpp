#include "sound/hierarchy/actions/CSndActionSeek.h"

#include "platform/system/ByteReader.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionSeek::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionSeek>(type, id);
}

SNDRESULT CSndActionSeek::SetActionParams(plat::ByteReader& reader) {
  uint8_t percentage = 0;
  float values[3] = {};
  uint8_t snap = 0;
  if (!reader.U8(percentage) || !reader.F32(values[0]) || !reader.F32(values[1]) || !reader.F32(values[2]) ||
      !reader.U8(snap)) {
    return SND_Fail;
  }
  m_bIsPercentage = percentage != 0;
  m_value = values[0];
  m_valueMin = values[1];
  m_valueMax = values[2];
  m_bSnapToMarker = snap != 0;
  return SetExceptParams(reader);
}
