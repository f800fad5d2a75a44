/*
 * Deep-copies a post's external sources into the default pool and frees them with the last
 * reference. Create builds the array first and then one name per entry. Release is also its way
 * out on failure, so the destructor has to cope with a half-built copy. A source's memory pointer
 * is copied as it stands, not the data behind it.
 */
#include "sound/core/engine/SndExternalSourceArray.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/system/Interlocked.h"
#include "sound/core/engine/SndPoolNew.h"

SndExternalSourceArray* SndExternalSourceArray::Create(const SndExternalSourceInfo* sources, uint32_t count) {
  // The pool takes a 32-bit size: a larger count would wrap it and the copy would run
  // past the block.
  if ((sources == nullptr && count > 0) || count > UINT32_MAX / sizeof(SndExternalSourceInfo)) {
    return nullptr;
  }
  SndExternalSourceArray* const copy = SndNew<SndExternalSourceArray>(g_DefaultPoolId);
  // A count of 0 gives a valid empty copy, even with null sources.
  if (copy == nullptr || count == 0) {
    return copy;
  }
  copy->m_pSources = static_cast<SndExternalSourceInfo*>(
      SND::MemoryMgr::Malloc(g_DefaultPoolId, count * sizeof(SndExternalSourceInfo)));
  if (copy->m_pSources == nullptr) {
    copy->Release();
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SndExternalSourceInfo entry = sources[i];
    if (entry.fileName != nullptr) {
      const std::u16string_view name(entry.fileName);
      auto* const nameCopy = static_cast<char16_t*>(
          SND::MemoryMgr::Malloc(g_DefaultPoolId, (name.size() + 1) * sizeof(char16_t)));
      if (nameCopy == nullptr) {
        copy->Release();
        return nullptr;
      }
      *std::copy(name.begin(), name.end(), nameCopy) = u'\0';
      entry.fileName = nameCopy;
    }
    // Counted only once its name is owned: if the third name fails, m_count is 2 and the
    // destructor frees two names.
    copy->m_pSources[copy->m_count++] = entry;
  }
  return copy;
}

void SndExternalSourceArray::AddRef() {
  plat::InterlockedIncrement(m_refCount);
}

void SndExternalSourceArray::Release() {
  if (plat::InterlockedDecrement(m_refCount) == 0) {
    SndDelete(g_DefaultPoolId, this);
  }
}

SndExternalSourceArray::~SndExternalSourceArray() {
  for (uint32_t i = 0; i < m_count; ++i) {
    if (m_pSources[i].fileName != nullptr) {
      SND::MemoryMgr::Free(g_DefaultPoolId, const_cast<char16_t*>(m_pSources[i].fileName));
    }
  }
  if (m_pSources != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pSources);
  }
}
