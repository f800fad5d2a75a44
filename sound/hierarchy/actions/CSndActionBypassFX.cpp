#include "sound/hierarchy/actions/CSndActionBypassFX.h"

#include "platform/system/ByteReader.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionBypassFX::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionBypassFX>(type, id);
}

SNDRESULT CSndActionBypassFX::SetActionParams(plat::ByteReader& reader) {
  uint8_t bypass = 0;
  uint8_t mask = 0;
  if (!reader.U8(bypass) || !reader.U8(mask)) {
    return SND_Fail;
  }
  m_bBypass = bypass != 0;
  m_effectMask = mask;
  return SetExceptParams(reader);
}
