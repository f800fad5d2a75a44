/*
 * Turns one music item of a bank into a node listed in that bank's objects. ReadItem checks the
 * type, takes the ID from the body and looks it up in the index. An unknown ID goes through Create
 * and then Read, while a known node is shared, with only a track read again. Either way one
 * reference is held until the bank's list takes it, and each failure after that point releases it.
 */
#include "sound/music/nodes/SndMusicItemReaders.h"

#include "platform/system/ByteReader.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "sound/music/nodes/CSndMusicTrack.h"

namespace {

// The default stands for the random/sequence container: ReadItem lets only the four music types
// through.
CSndParameterNodeBase* Create(SndBankItemType type, SndUniqueID id) {
  switch (type) {
  case SndBankItemType::MusicSegment:
    return CSndMusicSegment::Create(id);
  case SndBankItemType::MusicTrack:
    return CSndMusicTrack::Create(id);
  case SndBankItemType::MusicSwitchContainer:
    return CSndMusicSwitchContainer::Create(id);
  default:
    return CSndMusicRandomSequenceContainer::Create(id);
  }
}

// The casts are unchecked, so `type` must be the one the node was created with. Tracks pass false
// for `reread`, which makes this the full first read.
SNDRESULT Read(SndBankItemType type, CSndParameterNodeBase& node, const uint8_t* body, uint32_t size,
               bool feedback) {
  switch (type) {
  case SndBankItemType::MusicSegment:
    return static_cast<CSndMusicSegment&>(node).ReadFromBank(body, size, feedback);
  case SndBankItemType::MusicTrack:
    return static_cast<CSndMusicTrack&>(node).ReadFromBank(body, size, false, feedback);
  case SndBankItemType::MusicSwitchContainer:
    return static_cast<CSndMusicSwitchContainer&>(node).ReadFromBank(body, size, feedback);
  default:
    return static_cast<CSndMusicRandomSequenceContainer&>(node).ReadFromBank(body, size, feedback);
  }
}

} // namespace

SNDRESULT SndMusicItemReaders::ReadItem(const uint8_t* item, CSndUsageSlot* bank, uint32_t size) {
  if (item == nullptr) {
    return SND_NotHandled;
  }
  // The type is tested before the bank, so an item of another type gives SND_NotHandled even
  // without a bank.
  const auto type = static_cast<SndBankItemType>(item[0]);
  if (type != SndBankItemType::MusicSegment && type != SndBankItemType::MusicTrack &&
      type != SndBankItemType::MusicSwitchContainer &&
      type != SndBankItemType::MusicRandomSequenceContainer) {
    return SND_NotHandled;
  }
  const uint8_t* const body = item + kSndItemHeaderSize;
  SndUniqueID id = 0;
  if (bank == nullptr) {
    return SND_InvalidParameter; // nothing would own the node
  }
  // The size counts the body without its header; a body too short for the ID fails here, before
  // any node is touched.
  if (g_pIndex == nullptr || !plat::ByteReader(body, size).U32(id)) {
    return SND_Fail;
  }
  const bool feedback = g_pBankMgr != nullptr && g_pBankMgr->LoadingBankHasFeedback();
  // A node found here comes with a reference added, which plays the same part as the one a new
  // node starts with.
  auto* node =
      static_cast<CSndParameterNodeBase*>(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id));
  if (node != nullptr) {
    // Another bank brought it: only a track is completed, and only a track.
    if (type == SndBankItemType::MusicTrack) {
      // The ID may belong to a node of another kind, hence the checked cast; such a node is not
      // read but is still listed below.
      if (auto* const track = dynamic_cast<CSndMusicTrack*>(node)) {
        const SNDRESULT result = track->ReadFromBank(body, size, true, feedback);
        if (result != SND_Success) {
          node->Release();
          return result;
        }
      }
    }
  } else {
    node = Create(type, id);
    if (node == nullptr) {
      return SND_InsufficientMemory;
    }
    const SNDRESULT result = Read(type, *node, body, size, feedback);
    if (result != SND_Success) {
      // Gives up the only reference taken here, so a half-read node is not listed in the bank.
      node->Release();
      return result;
    }
  }
  // On success the reference stays with the bank's list, so there is no release on that path.
  if (!bank->GetObjects().Add(node)) {
    node->Release();
    return SND_InsufficientMemory;
  }
  return SND_Success;
}
