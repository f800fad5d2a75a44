/*
 * Answers what an insert effect on a voice asks of its host. A medium is looked for among those
 * already held; a miss goes through the voice to the effect now in the slot for a media ID, and
 * then to the fetch. Without an instance the playing ID is 0.
 */
#include "sound/pipeline/nodes/CSndInsertFxContext.h"

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/ISndVoiceInstance.h"

CSndInsertFxContext::~CSndInsertFxContext() = default;

SND::ISndStreamMgr* CSndInsertFxContext::GetStreamMgr() const {
  return SND::ISndStreamMgr::m_pStreamMgr;
}

SndPlayingID CSndInsertFxContext::GetPlayingID() const {
  return m_pInstance != nullptr ? m_pInstance->GetPlayingID() : 0;
}

bool CSndInsertFxContext::UsesBank(const CSndUsageSlot* bank) const {
  return m_media.UsesBank(bank);
}

void CSndInsertFxContext::GetMedia(uint32_t index, const uint8_t*& data, uint32_t& size) {
  data = nullptr;
  size = 0;
  if (m_media.Find(index, data, size)) {
    return;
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
  // The ID is read while the reference is still held; after the release the effect must not be
  // touched.
  const SndUniqueID mediaID = static_cast<CSndFxBase*>(lookup.effect)->GetMediaID(index);
  lookup.effect->Release();
  if (mediaID == 0) {
    return;
  }
  static_cast<void>(m_media.Fetch(index, mediaID, data, size));
}
