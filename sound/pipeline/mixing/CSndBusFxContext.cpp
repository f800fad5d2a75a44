#include "sound/pipeline/mixing/CSndBusFxContext.h"

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/buses/CSndBus.h"

CSndBusFxContext::~CSndBusFxContext() {
  for (uint32_t i = 0; i < m_used; ++i) {
    if (g_pBankMgr != nullptr) {
      g_pBankMgr->ReleaseMedia(m_pMedia[i].mediaID);
    }
    if (m_pMedia[i].bank != nullptr) {
      m_pMedia[i].bank->Release(false);
    }
  }
  if (m_pMedia != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pMedia);
  }
}

SND::ISndStreamMgr* CSndBusFxContext::GetStreamMgr() const {
  return SND::ISndStreamMgr::m_pStreamMgr;
}

bool CSndBusFxContext::UsesBank(const CSndUsageSlot* bank) const {
  for (uint32_t i = 0; i < m_used; ++i) {
    if (m_pMedia[i].bank == bank) {
      return true;
    }
  }
  return false;
}

SndUniqueID CSndBusFxContext::MediaIDOf(uint32_t index) const {
  if (m_environmentID != 0) {
    CSndIndexable* const found = SndIndexLookUp(SndIndexTable::FxShareSets, m_environmentID);
    if (found == nullptr) {
      return 0;
    }
    const SndUniqueID mediaID = static_cast<CSndFxBase*>(found)->GetMediaID(index);
    found->Release();
    return mediaID;
  }
  CSndBus* const node = m_pBusNode != nullptr ? m_pBusNode : CSndBus::GetMasterBusAndAddRef();
  if (node == nullptr) {
    return 0;
  }
  const SndUniqueID mediaID = node->GetFXDataID(m_slot, index);
  if (m_pBusNode == nullptr) {
    node->Release();
  }
  return mediaID == 0xFFFFFFFF ? 0 : mediaID;
}

void CSndBusFxContext::GetMedia(uint32_t index, const uint8_t*& data, uint32_t& size) {
  data = nullptr;
  size = 0;
  for (uint32_t i = 0; i < m_used; ++i) {
    if (m_pMedia[i].index == index) {
      data = m_pMedia[i].data;
      size = m_pMedia[i].size;
      return;
    }
  }
  const SndUniqueID mediaID = MediaIDOf(index);
  if (mediaID == 0 || g_pBankMgr == nullptr) {
    return;
  }
  if (m_used == m_reserved) {
    const uint32_t reserved = m_reserved + 4;
    auto* const grown = static_cast<MediaEntry*>(
        SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, reserved * static_cast<uint32_t>(sizeof(MediaEntry))));
    if (grown == nullptr) {
      return;
    }
    for (uint32_t i = 0; i < m_used; ++i) {
      grown[i] = m_pMedia[i];
    }
    if (m_pMedia != nullptr) {
      SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pMedia);
    }
    m_pMedia = grown;
    m_reserved = reserved;
  }
  uint32_t mediaSize = 0;
  CSndUsageSlot* bank = nullptr;
  const uint8_t* const media = g_pBankMgr->GetMedia(mediaID, mediaSize, bank);
  if (media == nullptr) {
    return;
  }
  m_pMedia[m_used++] = MediaEntry{index, mediaID, media, mediaSize, bank};
  data = media;
  size = mediaSize;
}
