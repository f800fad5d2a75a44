/*
 * Keeps a growing array of media taken from the bank manager. Find answers from the array alone,
 * while Fetch appends without checking whether the index is already there, so callers try Find
 * first. Each entry also carries a bank reference, which the destructor gives back and UsesBank
 * compares by pointer.
 */
#include "sound/pipeline/nodes/SndHeldFxMedia.h"

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/memory/MemoryMgr.h"

// Bank references are given back even when the bank manager is already gone.
SndHeldFxMedia::~SndHeldFxMedia() {
  for (uint32_t i = 0; i < m_used; ++i) {
    if (g_pBankMgr != nullptr) {
      g_pBankMgr->ReleaseMedia(m_pEntries[i].mediaID);
    }
    if (m_pEntries[i].bank != nullptr) {
      m_pEntries[i].bank->Release(false);
    }
  }
  if (m_pEntries != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pEntries);
  }
}

bool SndHeldFxMedia::Find(uint32_t index, const uint8_t*& data, uint32_t& size) const {
  for (uint32_t i = 0; i < m_used; ++i) {
    if (m_pEntries[i].index == index) {
      data = m_pEntries[i].data;
      size = m_pEntries[i].size;
      return true;
    }
  }
  return false;
}

bool SndHeldFxMedia::Fetch(uint32_t index, SndUniqueID mediaID, const uint8_t*& data, uint32_t& size) {
  if (g_pBankMgr == nullptr) {
    return false;
  }
  // Room is made before the medium is taken (0, 4, 8 entries and so on), so running out of memory
  // leaves no medium to give back.
  if (m_used == m_reserved) {
    const uint32_t reserved = m_reserved + 4;
    auto* const grown = static_cast<Entry*>(
        SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, reserved * static_cast<uint32_t>(sizeof(Entry))));
    if (grown == nullptr) {
      return false;
    }
    for (uint32_t i = 0; i < m_used; ++i) {
      grown[i] = m_pEntries[i];
    }
    if (m_pEntries != nullptr) {
      SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pEntries);
    }
    m_pEntries = grown;
    m_reserved = reserved;
  }
  uint32_t mediaSize = 0;
  CSndUsageSlot* bank = nullptr;
  const uint8_t* const media = g_pBankMgr->GetMedia(mediaID, mediaSize, bank);
  if (media == nullptr) {
    return false;
  }
  m_pEntries[m_used++] = Entry{index, mediaID, media, mediaSize, bank};
  data = media;
  size = mediaSize;
  return true;
}

bool SndHeldFxMedia::UsesBank(const CSndUsageSlot* bank) const {
  for (uint32_t i = 0; i < m_used; ++i) {
    if (m_pEntries[i].bank == bank) {
      return true;
    }
  }
  return false;
}
