#include "sound/hierarchy/actions/CSndActionPause.h"

#include "platform/system/ByteReader.h"
#include "sound/hierarchy/actions/SndActionCreate.h"

CSndAction* CSndActionPause::Create(uint32_t type, SndUniqueID id) {
  return SndCreateAction<CSndActionPause>(type, id);
}

SNDRESULT CSndActionPause::SetSpecificParams(plat::ByteReader& reader) {
  uint32_t flag = 0;
  if (!reader.U32(flag) || !reader.Skip(12)) {
    return SND_Fail;
  }
  m_bPausePendingResumes = flag != 0;
  return SND_Success;
}
