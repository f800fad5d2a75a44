#include "sound/pipeline/nodes/CSndInsertFxContext.h"

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/ISndVoiceInstance.h"

CSndInsertFxContext::~CSndInsertFxContext() {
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

SND::ISndStreamMgr* CSndInsertFxContext::GetStreamMgr() const {
  return SND::ISndStreamMgr::m_pStreamMgr;
}

SndPlayingID CSndInsertFxContext::GetPlayingID() const {
  return m_pInstance != nullptr ? m_pInstance->GetPlayingID() : 0;
}

bool CSndInsertFxContext::UsesBank(const CSndUsageSlot* bank) const {
  for (uint32_t i = 0; i < m_used; ++i) {
    if (m_pMedia[i].bank == bank) {
      return true;
    }
  }
  return false;
}

void CSndInsertFxContext::GetMedia(uint32_t index, const uint8_t*& data, uint32_t& size) {
  data = nullptr;
  size = 0;
  for (uint32_t i = 0; i < m_used; ++i) {
    if (m_pMedia[i].index == index) {
      data = m_pMedia[i].data;
      size = m_pMedia[i].size;
      return;
    }
  }
  ISndVoiceInstance* const voice = SndVoiceSide(m_pInstance);
  if (voice == nullptr || g_pBankMgr == nullptr) {
    return;
  }
  SndFxLookup lookup;
  voice->GetFx(m_slot, lookup);
  if (lookup.effect == nullptr) {
    return;
  }
  const SndUniqueID mediaID = static_cast<CSndFxBase*>(lookup.effect)->GetMediaID(index);
  lookup.effect->Release();
  if (mediaID == 0) {
    return;
  }
  if (m_used == m_reserved) {
    const uint32_t reserved = m_reserved + 4;
    auto* grown = static_cast<MediaEntry*>(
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
