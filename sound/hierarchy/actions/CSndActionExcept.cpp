#include "sound/hierarchy/actions/CSndActionExcept.h"

#include "platform/system/ByteReader.h"

SNDRESULT CSndActionExcept::Execute(SndPendingAction& /*record*/) {
  return SND_NotImplemented;
}

SNDRESULT CSndActionExcept::AddException(SndUniqueID id) {
  if (GetExceptions().Contains(id)) {
    return SND_Success;
  }
  return m_exceptions.Append(id, kGrowth) ? SND_Success : SND_Fail;
}

void CSndActionExcept::RemoveException(SndUniqueID id) {
  for (uint32_t i = 0; i < m_exceptions.Count(); ++i) {
    if (m_exceptions[i] == id) {
      m_exceptions.Erase(i);
      return;
    }
  }
}

void CSndActionExcept::ClearExceptions() {
  m_exceptions.Clear();
}

SNDRESULT CSndActionExcept::SetExceptParams(plat::ByteReader& reader) {
  uint32_t count = 0;
  if (!reader.U32(count) || !reader.CanHold(count, 4)) {
    return SND_Fail;
  }
  ClearExceptions();
  if (count != 0 && !m_exceptions.Reserve(count)) {
    return SND_Fail;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SndUniqueID id = 0;
    reader.U32(id);
    const SNDRESULT result = AddException(id);
    if (result != SND_Success) {
      return result;
    }
  }
  return SND_Success;
}
