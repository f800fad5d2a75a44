#include "sound/hierarchy/actions/CSndActionSetValue.h"

#include "platform/system/ByteReader.h"

SNDRESULT CSndActionSetValue::ReadValueBlock(plat::ByteReader& reader) {
  uint32_t meaning = 0;
  float values[3] = {};
  if (!reader.U32(meaning) || !reader.F32(values[0]) || !reader.F32(values[1]) || !reader.F32(values[2])) {
    return SND_Fail;
  }
  m_valueMeaning = meaning;
  m_value = values[0];
  m_valueMin = values[1];
  m_valueMax = values[2];
  return SND_Success;
}
