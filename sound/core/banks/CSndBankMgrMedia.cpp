// The media table: where the bytes of each medium are, as a prepared copy of its own or
// in the data blocks of the loaded banks that hold it, and the references that keep
// them there. The bank thread fills and empties it; sources on the audio thread take
// and give back media. The bank list's lock is taken before the media lock wherever a
// bank's load count changes with a medium's.
#include "sound/core/banks/CSndBankMgr.h"

#include <algorithm>
#include <cstring>

#include "platform/system/ByteReader.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFileName.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/ISndStream.h"

namespace {

constexpr uint32_t kMediaAlignment = 16;
constexpr uint32_t kDataPoolAlignment = 16;
// A pool of the data chunk's own: malloc memory, fixed-size blocks (one, of the chunk's size).
constexpr SndMemPoolAttributes kDataPoolAttributes = kSndPoolMallocMemory | kSndPoolFixedSizeBlocks;
constexpr uint32_t kSmallestDataPoolBlock = 4;

// Whether a preparation copies the medium: an empty entry has none, an empty medium
// needs no copy (as a node's preparation of an empty source).
bool IsPrepared(const SndMediaIndexEntry& entry) {
  return entry.mediaID != 0 && entry.size != 0;
}

// Whether the medium lies inside a body of `bodySize` bytes.
bool InsideBody(const SndMediaIndexEntry& entry, uint32_t bodySize) {
  return uint64_t{entry.offset} + entry.size <= bodySize;
}

// Whether an entry from `from` on names a medium with bytes: one a load or preparation
// that stopped there has not taken.
bool NamesMediaPast(const SndMediaIndexEntry* index, uint32_t from, uint32_t count) {
  for (uint32_t i = from; i < count; ++i) {
    if (IsPrepared(index[i])) {
      return true;
    }
  }
  return false;
}

} // namespace

SNDRESULT CSndBankMgr::LoadMediaIndex(CSndUsageSlot& slot, CSndBankReader& reader, uint32_t size) {
  // A bank read before (a preparation, or an earlier load) has its index already.
  if (slot.m_pIndex != nullptr) {
    return SND_Success;
  }
  const uint32_t count = size / kSndMediaIndexEntrySize;
  if (count == 0) {
    return SND_Success;
  }
  // A preparation reads the bank forward only: a data chunk that went by before its
  // index left the media unprepared, and the preparation must not pass without them (nor
  // the slot say that its media are prepared).
  if ((slot.GetFlags() & CSndUsageSlot::kMediaPrepared) != 0) {
    UnprepareBankMedia(slot);
    return SND_BadMediaHeader;
  }
  // A copy even of a bank in memory: the slot may outlive the bank's image while
  // preparations keep it, and its prepared media are given back by their index.
  auto* const index = static_cast<SndMediaIndexEntry*>(
      SND::MemoryMgr::Malloc(g_DefaultPoolId, count * static_cast<uint32_t>(sizeof(SndMediaIndexEntry))));
  if (index == nullptr) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t raw[kSndMediaIndexEntrySize];
    uint32_t got = 0;
    reader.FillData(raw, sizeof raw, got);
    plat::ByteReader fields(raw, got);
    if (!fields.U32(index[i].mediaID) || !fields.U32(index[i].offset) || !fields.U32(index[i].size)) {
      SND::MemoryMgr::Free(g_DefaultPoolId, index);
      return SND_ShortBankRead;
    }
  }
  slot.m_pIndex = index;
  slot.m_mediaCount = count;
  slot.m_flags.fetch_or(CSndUsageSlot::kOwnsIndex);
  // Chunks come in any order: a load whose data chunk came first holds its data block
  // already, and its media take their places from it now, or none of them would play.
  if (slot.m_pData != nullptr) {
    return LoadMedia(slot);
  }
  return SND_Success;
}

SNDRESULT CSndBankMgr::ProcessDataChunk(CSndUsageSlot& slot, CSndBankReader& reader, uint32_t size) {
  if (size == 0) {
    return SND_Success;
  }
  if (reader.IsInMemory()) {
    const uint8_t* body = nullptr;
    const SNDRESULT result = reader.GetData(size, body);
    if (result != SND_Success) {
      return result;
    }
    // The game's image stays until the unload's callback tells it that nothing reads it.
    slot.m_pData = const_cast<uint8_t*>(body);
    slot.m_dataSize = size;
    slot.m_bDataInPlace = true;
  } else {
    SndMemPoolId poolId = slot.m_loadPoolId;
    if (poolId == kSndInvalidPoolId) {
      // A free fixed-size block holds a link: a chunk smaller than that gets the smallest block.
      const uint32_t blockSize = std::max(size, kSmallestDataPoolBlock);
      poolId =
          SND::MemoryMgr::CreatePool(nullptr, blockSize, blockSize, kDataPoolAttributes, kDataPoolAlignment);
      if (poolId == kSndInvalidPoolId) {
        return SND_Fail;
      }
      slot.m_poolId = poolId;
      slot.m_bOwnsPool = true;
    }
    const SNDRESULT checked = SND::MemoryMgr::CheckPoolId(poolId);
    if (checked != SND_Success) {
      return checked;
    }
    const bool fixedBlocks = (SND::MemoryMgr::GetPoolAttributes(poolId) & kSndPoolFixedSizeBlocks) != 0;
    // A pool of fixed-size blocks gives one block, whatever the chunk's size: a chunk
    // bigger than that block would be written over the game's other blocks or past the
    // pool, so the load is refused and the pool left as it was.
    if (fixedBlocks && SND::MemoryMgr::GetBlockSize(poolId) < size) {
      return SND_Fail;
    }
    void* const block = fixedBlocks ? SND::MemoryMgr::GetBlock(poolId) : SND::MemoryMgr::Malloc(poolId, size);
    if (block == nullptr) {
      return SND_Fail;
    }
    slot.m_pData = static_cast<uint8_t*>(block);
    slot.m_dataSize = size;
    slot.m_poolId = poolId;
    uint32_t got = 0;
    reader.FillData(block, size, got);
    if (got != size) {
      return SND_BadMediaHeader;
    }
  }
  return LoadMedia(slot);
}

SNDRESULT CSndBankMgr::LoadMedia(CSndUsageSlot& slot) {
  while (slot.m_mediaLoaded < slot.m_mediaCount) {
    const SndMediaIndexEntry& medium = slot.m_pIndex[slot.m_mediaLoaded];
    if (medium.mediaID == 0) {
      ++slot.m_mediaLoaded;
      continue;
    }
    // A medium past the data would hand a source bytes that are not the bank's.
    if (!InsideBody(medium, slot.m_dataSize)) {
      return SND_BadMediaHeader;
    }
    const plat::CriticalSectionLock lock(m_mediaLock);
    SndMediaEntry* entry = m_media.Find(medium.mediaID);
    if (entry != nullptr && entry->pPrepared != nullptr) {
      ++entry->refCount;
    } else {
      const bool created = entry == nullptr;
      if (created) {
        entry = m_media.Create(medium.mediaID);
        if (entry == nullptr) {
          return SND_InsufficientMemory;
        }
      }
      if (!entry->holders.Append(SndMediaHolder{&slot, slot.m_pData + medium.offset, medium.size})) {
        if (created) {
          m_media.Remove(*entry);
        }
        return SND_InsufficientMemory;
      }
      if (!created) {
        ++entry->refCount;
      }
    }
    ++slot.m_mediaLoaded;
  }
  return SND_Success;
}

SNDRESULT CSndBankMgr::CheckMediaLoaded(const CSndUsageSlot& slot) const {
  // Entries the load did not reach had no data chunk to lie in (none came, or an empty
  // one): a medium with bytes among them lies past the data, as in LoadMedia, and would
  // be missing at every play with nothing to tell the game why.
  return NamesMediaPast(slot.m_pIndex, slot.m_mediaLoaded, slot.m_mediaCount) ? SND_BadMediaHeader
                                                                              : SND_Success;
}

SNDRESULT CSndBankMgr::CheckMediaPrepared(CSndUsageSlot& slot) {
  // So for a preparation: with no data chunk its media are never read, with an empty one
  // none is copied, and passing would leave every play of them failing. What it took
  // goes back, and the slot does not say that its media are prepared, so that the next
  // preparation reads the bank again.
  if (!NamesMediaPast(slot.m_pIndex, slot.m_mediaPrepared, slot.m_mediaCount)) {
    return SND_Success;
  }
  UnprepareBankMedia(slot);
  return SND_BadMediaHeader;
}

SNDRESULT CSndBankMgr::BeginPreparation(SndUniqueID mediaID, uint32_t size, SndMediaEntry*& outEntry,
                                        uint8_t*& outCopy) {
  outEntry = nullptr;
  outCopy = nullptr;
  const plat::CriticalSectionLock lock(m_mediaLock);
  SndMediaEntry* entry = m_media.Find(mediaID);
  if (entry != nullptr) {
    ++entry->refCount;
    if (entry->pPrepared != nullptr) {
      return SND_Success;
    }
  } else {
    entry = m_media.Create(mediaID);
    if (entry == nullptr) {
      return SND_InsufficientMemory;
    }
  }
  const uint32_t copySize = entry->holders.Empty() ? size : entry->holders[0].size;
  auto* const copy =
      static_cast<uint8_t*>(SND::MemoryMgr::Malign(m_preparedMediaPoolId, copySize, kMediaAlignment));
  if (copy == nullptr) {
    ReleaseEntry(*entry);
    return SND_InsufficientMemory;
  }
  if (!entry->holders.Empty()) {
    std::memcpy(copy, entry->holders[0].pData, copySize);
    CSndMediaTable::SetPrepared(*entry, copy, copySize);
    return SND_Success;
  }
  // To be read by the caller outside the lock: the reference taken keeps the entry, and
  // only the bank thread gives entries their copies.
  outEntry = entry;
  outCopy = copy;
  return SND_Success;
}

SNDRESULT CSndBankMgr::EndPreparation(SndMediaEntry& entry, uint8_t* copy, uint32_t size, SNDRESULT read) {
  const plat::CriticalSectionLock lock(m_mediaLock);
  if (read != SND_Success) {
    SND::MemoryMgr::Falign(m_preparedMediaPoolId, copy);
    ReleaseEntry(entry);
    return read;
  }
  CSndMediaTable::SetPrepared(entry, copy, size);
  return SND_Success;
}

SNDRESULT CSndBankMgr::PrepareMediaFromBank(CSndUsageSlot& slot, CSndBankReader& reader, uint32_t size) {
  if (size == 0) {
    return SND_Success;
  }
  const uint32_t first = slot.m_mediaPrepared;
  uint32_t consumed = 0; // bytes of the body read or skipped
  uint32_t end = 0;      // where the last medium ends: the file is read forward only
  SNDRESULT result = SND_Success;
  while (result == SND_Success && slot.m_mediaPrepared < slot.m_mediaCount) {
    const SndMediaIndexEntry& medium = slot.m_pIndex[slot.m_mediaPrepared];
    if (medium.mediaID == 0) {
      ++slot.m_mediaPrepared;
      continue;
    }
    if (medium.offset < end || !InsideBody(medium, size)) {
      result = SND_BadMediaHeader;
      break;
    }
    end = medium.offset + medium.size;
    if (!IsPrepared(medium)) {
      ++slot.m_mediaPrepared;
      continue;
    }
    SndMediaEntry* entry = nullptr;
    uint8_t* copy = nullptr;
    result = BeginPreparation(medium.mediaID, medium.size, entry, copy);
    if (result == SND_Success && copy != nullptr) {
      uint32_t skipped = 0;
      uint32_t got = 0;
      reader.Skip(medium.offset - consumed, skipped);
      if (skipped == medium.offset - consumed) {
        reader.FillData(copy, medium.size, got);
      }
      consumed += skipped + got;
      result = EndPreparation(*entry, copy, medium.size, got == medium.size ? SND_Success : SND_Fail);
    }
    if (result == SND_Success) {
      ++slot.m_mediaPrepared;
    }
  }
  if (result == SND_Success) {
    uint32_t skipped = 0;
    reader.Skip(size - consumed, skipped);
    if (skipped != size - consumed) {
      result = SND_Fail;
    }
  }
  if (result != SND_Success) {
    // What this pass prepared goes back, last first.
    while (slot.m_mediaPrepared > first) {
      const SndMediaIndexEntry& medium = slot.m_pIndex[--slot.m_mediaPrepared];
      if (IsPrepared(medium)) {
        UnprepareMedia(medium.mediaID);
      }
    }
    return result;
  }
  slot.m_flags.fetch_or(CSndUsageSlot::kMediaPrepared);
  return SND_Success;
}

void CSndBankMgr::ReleaseBankMedia(CSndUsageSlot& slot) {
  const plat::CriticalSectionLock lock(m_mediaLock);
  for (uint32_t i = 0; i < slot.m_mediaLoaded; ++i) {
    const SndMediaIndexEntry& medium = slot.m_pIndex[i];
    SndMediaEntry* const entry = medium.mediaID != 0 ? m_media.Find(medium.mediaID) : nullptr;
    if (entry == nullptr) {
      continue;
    }
    for (uint32_t h = 0; h < entry->holders.Count(); ++h) {
      if (entry->holders[h].pSlot == &slot) {
        entry->holders.EraseSwap(h);
        break;
      }
    }
    ReleaseEntry(*entry);
  }
  slot.m_mediaLoaded = 0;
}

void CSndBankMgr::UnprepareBankMedia(CSndUsageSlot& slot) {
  if ((slot.GetFlags() & CSndUsageSlot::kMediaPrepared) == 0) {
    return;
  }
  while (slot.m_mediaPrepared > 0) {
    const SndMediaIndexEntry& medium = slot.m_pIndex[--slot.m_mediaPrepared];
    if (IsPrepared(medium)) {
      UnprepareMedia(medium.mediaID);
    }
  }
  slot.m_flags.fetch_and(static_cast<uint8_t>(~CSndUsageSlot::kMediaPrepared));
}

SNDRESULT CSndBankMgr::PrepareMedia(const SndMediaInfo& media) {
  if (media.size == 0) {
    return SND_Success;
  }
  SndMediaEntry* entry = nullptr;
  uint8_t* copy = nullptr;
  const SNDRESULT result = BeginPreparation(media.mediaID, media.size, entry, copy);
  if (result != SND_Success || copy == nullptr) {
    return result;
  }
  return EndPreparation(*entry, copy, media.size, ReadSourceFromFile(media, copy));
}

SNDRESULT CSndBankMgr::ReadSourceFromFile(const SndMediaInfo& media, uint8_t* destination) {
  SND::ISndStdStream* stream = nullptr;
  const bool byName = SndBankFileName(*this, media.fileID) != nullptr;
  const bool language = (media.flags & 0x1) != 0;
  SNDRESULT result = OpenBankFile(media.fileID, byName, language, false, nullptr, stream);
  if (result != SND_Success) {
    return result;
  }
  // A reader of its own, one stream block large: the bank thread's may be in a load.
  CSndBankReader reader(1);
  (void)reader.Init();
  (void)reader.SetBankLoadIOSettings(m_ioThroughput.load(), m_ioPriority.load());
  result = reader.SetFile(stream);
  if (result != SND_Success) {
    stream->Destroy();
    return result;
  }
  uint32_t skipped = 0;
  uint32_t got = 0;
  reader.Skip(media.offset, skipped);
  if (skipped == media.offset) {
    reader.FillData(destination, media.size, got);
  }
  reader.Term();
  return got == media.size ? SND_Success : SND_Fail;
}

const uint8_t* CSndBankMgr::GetMedia(SndUniqueID mediaID, uint32_t& outSize, CSndUsageSlot*& outSlot) {
  outSize = 0;
  outSlot = nullptr;
  const plat::CriticalSectionLock listLock(m_banks.GetLock());
  const plat::CriticalSectionLock lock(m_mediaLock);
  SndMediaEntry* const entry = m_media.Find(mediaID);
  if (entry == nullptr) {
    return nullptr;
  }
  if (entry->pPrepared != nullptr) {
    ++entry->refCount;
    outSize = entry->preparedSize;
    return entry->pPrepared;
  }
  for (const SndMediaHolder& holder : entry->holders) {
    if ((holder.pSlot->GetFlags() & CSndUsageSlot::kUnloading) == 0) {
      ++entry->refCount;
      holder.pSlot->AddRef();
      outSize = holder.size;
      outSlot = holder.pSlot;
      return holder.pData;
    }
  }
  return nullptr;
}

void CSndBankMgr::ReleaseMedia(SndUniqueID mediaID) {
  const plat::CriticalSectionLock listLock(m_banks.GetLock());
  const plat::CriticalSectionLock lock(m_mediaLock);
  if (SndMediaEntry* const entry = m_media.Find(mediaID)) {
    ReleaseEntry(*entry);
  }
}

void CSndBankMgr::UnprepareMedia(SndUniqueID mediaID) {
  const plat::CriticalSectionLock lock(m_mediaLock);
  if (SndMediaEntry* const entry = m_media.Find(mediaID)) {
    ReleaseEntry(*entry);
  }
}

SNDRESULT CSndBankMgr::UnloadMedia(SndUniqueID mediaID) {
  const plat::CriticalSectionLock lock(m_mediaLock);
  SndMediaEntry* const entry = m_media.Find(mediaID);
  if (entry == nullptr) {
    return SND_Success;
  }
  return ReleaseEntry(*entry) ? SND_Success : SND_Fail;
}

uint32_t CSndBankMgr::GetNumMediaEntries() {
  const plat::CriticalSectionLock lock(m_mediaLock);
  return m_media.Count();
}

bool CSndBankMgr::GetMediaEntryInfo(SndUniqueID mediaID, SndMediaEntryInfo& out) {
  const plat::CriticalSectionLock lock(m_mediaLock);
  const SndMediaEntry* const entry = m_media.Find(mediaID);
  if (entry == nullptr) {
    return false;
  }
  out.refCount = entry->refCount;
  out.numHolders = entry->holders.Count();
  out.prepared = entry->pPrepared != nullptr;
  return true;
}
