#include "sound/hierarchy/actions/CSndActionExcept.h"

#include <algorithm>
#include <cstdint>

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
  // Each ID is kept once, where it was first listed. Looking every ID up in the list
  // made so far costs the square of the count, and an outside tool's list may be as long
  // as its item: the IDs are sorted with their places instead, when there is room to.
  SndPoolArray<uint64_t> keys;
  if (count > kGrowth && keys.Reserve(count)) {
    for (uint32_t i = 0; i < count; ++i) {
      SndUniqueID id = 0;
      reader.U32(id);
      static_cast<void>(keys.Append(uint64_t{id} << 32 | i, 0)); // room was made
    }
    std::sort(keys.begin(), keys.end());
    // The first of each run of one ID is its first listing: kept as place, then ID.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t id = keys[i] >> 32;
      if (kept == 0 || id != (keys[kept - 1] & 0xFFFFFFFFu)) {
        keys[kept++] = (keys[i] & 0xFFFFFFFFu) << 32 | id;
      }
    }
    std::sort(keys.begin(), keys.begin() + kept);
    for (uint32_t i = 0; i < kept; ++i) {
      static_cast<void>(m_exceptions.Append(static_cast<SndUniqueID>(keys[i]), kGrowth)); // room was made
    }
    return SND_Success;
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
