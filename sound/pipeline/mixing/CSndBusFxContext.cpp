/*
 * Serves an effect's media requests on a bus: GetMedia tries what m_media already holds, and on a
 * miss MediaIDOf turns the index into an ID for m_media to fetch.
 */
#include "sound/pipeline/mixing/CSndBusFxContext.h"

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/buses/CSndBus.h"

CSndBusFxContext::~CSndBusFxContext() = default;

SND::ISndStreamMgr* CSndBusFxContext::GetStreamMgr() const {
  return SND::ISndStreamMgr::m_pStreamMgr;
}

bool CSndBusFxContext::UsesBank(const CSndUsageSlot* bank) const {
  return m_media.UsesBank(bank);
}

SndUniqueID CSndBusFxContext::MediaIDOf(uint32_t index) const {
  if (m_environmentID != 0) {
    CSndIndexable* const found = SndIndexLookUp(SndIndexTable::FxShareSets, m_environmentID);
    if (found == nullptr) {
      return 0;
    }
    const SndUniqueID mediaID = static_cast<CSndFxBase*>(found)->GetMediaID(index);
    // Released only after the ID is read, since the object may go with this reference.
    found->Release();
    return mediaID;
  }
  CSndBus* const node = m_pBusNode != nullptr ? m_pBusNode : CSndBus::GetMasterBusAndAddRef();
  if (node == nullptr) {
    return 0;
  }
  const SndUniqueID mediaID = node->GetFXDataID(m_slot, index);
  // Only the master node was referenced by this call; m_pBusNode is borrowed, and a release here
  // would drop its holder's reference.
  if (m_pBusNode == nullptr) {
    node->Release();
  }
  // Both 0xFFFFFFFF and 0 reach GetMedia as 0, its one test for no medium.
  return mediaID == 0xFFFFFFFF ? 0 : mediaID;
}

void CSndBusFxContext::GetMedia(uint32_t index, const uint8_t*& data, uint32_t& size) {
  data = nullptr;
  size = 0;
  if (m_media.Find(index, data, size)) {
    return;
  }
  const SndUniqueID mediaID = MediaIDOf(index);
  if (mediaID == 0 || g_pBankMgr == nullptr) {
    return;
  }
  static_cast<void>(m_media.Fetch(index, mediaID, data, size));
}
