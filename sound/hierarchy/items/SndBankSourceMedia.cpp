/*
 * Forwards the media calls of sources to the bank manager through one constant table of function
 * pointers. g_pBankMgr is looked up at each call, so the table can be bound before the manager
 * exists.
 */
#include "sound/hierarchy/items/SndBankSourceMedia.h"

#include "sound/core/banks/CSndBankMgr.h"

namespace {

const uint8_t* GetMedia(SndUniqueID mediaID, uint32_t& size, CSndUsageSlot*& slot) {
  // Cleared first, so the caller gets a null slot when there is no manager; size is then left
  // untouched.
  slot = nullptr;
  return g_pBankMgr != nullptr ? g_pBankMgr->GetMedia(mediaID, size, slot) : nullptr;
}

void ReleaseMedia(SndUniqueID mediaID) {
  if (g_pBankMgr != nullptr) {
    g_pBankMgr->ReleaseMedia(mediaID);
  }
}

SNDRESULT PrepareMedia(const SndSourceMediaInfo& media) {
  if (g_pBankMgr == nullptr) {
    return SND_Fail;
  }
  SndMediaInfo info;
  info.mediaID = media.mediaID;
  info.fileID = media.fileID;
  info.offset = media.offset;
  info.size = media.size;
  info.flags = media.flags;
  return g_pBankMgr->PrepareMedia(info);
}

void UnprepareMedia(SndUniqueID mediaID) {
  if (g_pBankMgr != nullptr) {
    g_pBankMgr->UnprepareMedia(mediaID);
  }
}

constexpr SndSourceMediaCalls kCalls{&GetMedia, &ReleaseMedia, &PrepareMedia, &UnprepareMedia};

} // namespace

const SndSourceMediaCalls& SndBankSourceMedia() {
  return kCalls;
}
