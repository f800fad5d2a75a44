#include "sound/hierarchy/actions/CSndActionResume.h"

#include "platform/system/ByteReader.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionResume::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionResume>(type, id);
}

SNDRESULT CSndActionResume::SetSpecificParams(plat::ByteReader& reader) {
  uint32_t flag = 0;
  if (!reader.U32(flag) || !reader.Skip(12)) {
    return SND_Fail;
  }
  m_bFlag = flag != 0;
  return SND_Success;
}
