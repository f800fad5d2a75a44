#include "sound/core/banks/CSndBankLoader.h"

#include <cstring>

#include "platform/system/ByteReader.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/banks/ISndBankMedia.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/memory/MemoryMgr.h"

namespace {

uint32_t WordAt(const uint8_t* bytes) {
  uint32_t word = 0;
  plat::ByteReader(bytes, 4).U32(word);
  return word;
}

SndExternalBankHandler ExternalBankHandler() {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  return g_pBankMgr != nullptr ? g_pBankMgr->GetExternalBankHandler() : nullptr;
}

void ReleaseUnderMainLock(CSndIndexable* object) {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  object->Release();
}

} // namespace

SNDRESULT CSndBankLoader::ReadBank(CSndBankReader& reader, SndBankLoadKind kind, CSndBankObjectList& objects,
                                   ISndBankMedia* media, CSndUsageSlot* slot) {
  m_pReader = &reader;
  m_pObjects = &objects;
  m_pMedia = media;
  m_pSlot = slot;
  m_kind = kind;
  m_bIndexSeen = false;
  m_bDataSeen = false;

  // Until the first bus is read, a bank that brings no feedback bus must not leave the
  // engine without its master feedback bus.
  const SndBankBusHooks* const hooks = CSndBankItemRegistry::GetBusHooks();
  CSndIndexable* asideMotionBus = nullptr;
  if (m_bBusRead == 0 && hooks != nullptr && hooks->clearMasterMotionBus != nullptr &&
      hooks->setMasterMotionBus != nullptr) {
    asideMotionBus = hooks->clearMasterMotionBus();
  }

  SNDRESULT result = ReadHeader();
  if (result == SND_Success) {
    result = ReadChunks();
  }

  if (asideMotionBus != nullptr) {
    hooks->setMasterMotionBus(asideMotionBus);
    ReleaseUnderMainLock(asideMotionBus);
  }
  m_pReader = nullptr;
  m_pObjects = nullptr;
  m_pMedia = nullptr;
  m_pSlot = nullptr;
  return result;
}

SNDRESULT CSndBankLoader::ReadHeader() {
  uint32_t tag = 0;
  uint32_t size = 0;
  if (!m_pReader->Read(tag) || !m_pReader->Read(size) || tag != kSndTagBankHeader) {
    return SND_BadMediaHeader;
  }
  // The header's fixed fields, and whatever the body holds after them, are fields of the
  // header: a body that comes short of them, or that says it is shorter than they are,
  // is a short read.
  uint32_t version = 0;
  uint32_t carried = 0;
  uint32_t feedback = 0;
  if (size < kSndBankHeaderSize || !m_pReader->Read(version) || !m_pReader->Read(m_bankID) ||
      !m_pReader->Read(carried) || !m_pReader->Read(feedback)) {
    return SND_ShortBankRead;
  }
  m_bFeedback = feedback != 0 ? 1 : 0;
  const uint32_t rest = size - kSndBankHeaderSize;
  uint32_t skipped = 0;
  if (rest > m_pReader->GetBytesLeft() || m_pReader->Skip(rest, skipped) != SND_Success || skipped != rest) {
    return SND_ShortBankRead;
  }
  return version == kSndBankVersion ? SND_Success : SND_WrongBankVersion;
}

SNDRESULT CSndBankLoader::ReadChunks() {
  while (m_pReader->GetBytesLeft() != 0) {
    uint32_t tag = 0;
    uint32_t size = 0;
    if (!m_pReader->Read(tag) || !m_pReader->Read(size)) {
      return SND_BadMediaHeader;
    }
    // A chunk that claims more than the bank holds ends with the bank: a field of its own
    // that comes short is a short read, and what is left of it cannot be skipped.
    m_pReader->BeginChunk(size);
    SNDRESULT result = ReadChunk(tag, size);
    if (result == SND_Success) {
      result = m_pReader->EndChunk();
    }
    if (result != SND_Success) {
      return result;
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankLoader::ReadChunk(uint32_t tag, uint32_t size) {
  switch (tag) {
  case kSndTagGlobalSettings:
    return ReadGlobalSettings(size);
  case kSndTagMediaIndex:
    return ReadMediaIndex(size);
  case kSndTagData:
    return ReadData(size);
  case kSndTagHierarchy:
    return ReadHierarchy(size);
  case kSndTagBankNames:
    return ReadBankNames(size);
  case kSndTagEnvironments:
    return ReadEnvironments(size);
  default:
    return SND_Success; // skipped by its size
  }
}

SNDRESULT CSndBankLoader::ReadMediaIndex(uint32_t size) {
  // A second index would replace or leak the first: only the first counts.
  if (m_kind == SndBankLoadKind::PrepareStructure || m_bIndexSeen) {
    return SND_Success;
  }
  if (size % kSndMediaIndexEntrySize != 0) {
    return SND_BadMediaHeader;
  }
  // Entries past the end of the bank are never sized for.
  if (size > m_pReader->GetBytesLeft()) {
    return SND_ShortBankRead;
  }
  m_bIndexSeen = true;
  return m_pMedia != nullptr ? m_pMedia->LoadMediaIndex(*m_pReader, size) : SND_Success;
}

SNDRESULT CSndBankLoader::ReadData(uint32_t size) {
  if (m_kind == SndBankLoadKind::PrepareStructure || m_bDataSeen) {
    return SND_Success;
  }
  m_bDataSeen = true;
  // Nor is a data block that the bank does not hold.
  if (size > m_pReader->GetBytesLeft()) {
    return SND_ShortBankRead;
  }
  if (m_pMedia == nullptr) {
    return SND_Success;
  }
  return m_kind == SndBankLoadKind::Load ? m_pMedia->ProcessDataChunk(*m_pReader, size)
                                         : m_pMedia->PrepareMediaFromBank(*m_pReader, size);
}

SNDRESULT CSndBankLoader::ReadHierarchy(uint32_t size) {
  // An empty chunk holds no items, as the other chunks of size 0 hold nothing: not even
  // the count word, whose read would come short and refuse the whole bank.
  if (size == 0) {
    return SND_Success;
  }
  uint32_t count = 0;
  if (!m_pReader->Read(count)) {
    return SND_ShortBankRead;
  }
  // Every item has at least its header: a larger count cannot be true, and must not
  // size the object list.
  if (uint64_t{count} * kSndItemHeaderSize > m_pReader->GetBytesLeft()) {
    return SND_ShortBankRead;
  }
  if (!m_pObjects->Reserve(count)) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t type = 0;
    uint32_t itemSize = 0;
    if (!m_pReader->Read(type) || !m_pReader->Read(itemSize)) {
      return SND_ShortBankRead;
    }
    // An item that claims more than its chunk holds: its body comes short when it is read
    // (56), its skip when it is skipped (7).
    const SNDRESULT result = ReadItem(type, itemSize);
    if (result != SND_Success) {
      return result;
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankLoader::ReadItem(uint8_t type, uint32_t size) {
  const SndBankItemReader* const itemReader = CSndBankItemRegistry::Find(type);
  if (itemReader == nullptr) {
    return ReadExternalItem(type, size);
  }
  const uint32_t fixed = type == static_cast<uint8_t>(SndBankItemType::Action) ? 8 : 4;
  if (size < fixed) {
    return SND_ShortBankRead; // the ID (and an action's type) past the item
  }
  const uint8_t* body = nullptr;
  SNDRESULT result = m_pReader->GetData(size, body);
  if (result == SND_Success) {
    result = ReadIndexedItem(type, *itemReader, body, size);
  }
  m_pReader->ReleaseData();
  return result;
}

SNDRESULT CSndBankLoader::ReadIndexedItem(uint8_t type, const SndBankItemReader& itemReader,
                                          const uint8_t* body, uint32_t size) {
  if (g_pIndex == nullptr || itemReader.read == nullptr) {
    return SND_Fail;
  }
  const SndUniqueID id = WordAt(body);
  CSndIndexable* object = g_pIndex->GetTable(itemReader.table).GetPtrAndAddRef(id);
  if (object != nullptr) {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    if (itemReader.needsReread != nullptr && itemReader.needsReread(*object)) {
      const SndBankItem item{body, size, true, m_bFeedback != 0, m_bankID};
      const SNDRESULT result = itemReader.read(*object, item);
      if (result != SND_Success) {
        object->Release();
        return result;
      }
    }
  } else {
    SNDRESULT result = SND_Success;
    object = CreateAndRead(type, itemReader, body, size, result);
    if (object == nullptr) {
      return result;
    }
  }
  if (!m_pObjects->Add(object)) {
    ReleaseUnderMainLock(object);
    return SND_InsufficientMemory;
  }
  return SND_Success;
}

CSndIndexable* CSndBankLoader::CreateAndRead(uint8_t type, const SndBankItemReader& itemReader,
                                             const uint8_t* body, uint32_t size, SNDRESULT& result) {
  const SndUniqueID id = WordAt(body);
  const SndBankItem item{body, size, false, m_bFeedback != 0, m_bankID};
  if (type == static_cast<uint8_t>(SndBankItemType::Bus) && m_bBusRead == 0) {
    // The first bus ever read becomes the master bus.
    const SndBankBusHooks* const hooks = CSndBankItemRegistry::GetBusHooks();
    if (hooks != nullptr && hooks->clearMasterBus != nullptr) {
      const plat::CriticalSectionLock lock(g_SndMainLock);
      hooks->clearMasterBus();
    }
    m_bBusRead = 1;
  }

  CSndIndexable* object = nullptr;
  if (itemReader.addToIndex != nullptr) {
    // Not in its table until read, so nobody else can reach it yet.
    object = itemReader.create != nullptr ? itemReader.create(id) : nullptr;
    if (object == nullptr) {
      result = SND_Fail;
      return nullptr;
    }
    const plat::CriticalSectionLock lock(g_SndMainLock);
    result = itemReader.read(*object, item);
    if (result == SND_Success) {
      itemReader.addToIndex(*object);
      return object;
    }
    object->Release();
    return nullptr;
  }

  const plat::CriticalSectionLock lock(g_SndMainLock);
  if (type == static_cast<uint8_t>(SndBankItemType::Action)) {
    object = itemReader.createAction != nullptr ? itemReader.createAction(WordAt(body + 4), id) : nullptr;
  } else {
    object = itemReader.create != nullptr ? itemReader.create(id) : nullptr;
  }
  if (object == nullptr) {
    result = SND_Fail;
    return nullptr;
  }
  result = itemReader.read(*object, item);
  if (result != SND_Success) {
    object->Release();
    return nullptr;
  }
  return object;
}

SNDRESULT CSndBankLoader::ReadExternalItem(uint8_t type, uint32_t size) {
  // The music engine installs its handler from the game's thread, under the main lock,
  // while a bank may be loading: it is read under that lock, here and again at the call.
  if (ExternalBankHandler() == nullptr) {
    uint32_t skipped = 0;
    m_pReader->Skip(size, skipped);
    return skipped == size ? SND_Success : SND_BadMediaHeader;
  }
  const uint8_t* body = nullptr;
  SNDRESULT result = m_pReader->GetData(size, body);
  if (result != SND_Success) {
    m_pReader->ReleaseData();
    return result;
  }
  // The handler takes the item whole, its header in front of the body.
  const uint64_t itemSize = uint64_t{kSndItemHeaderSize} + size;
  auto* const item =
      itemSize <= UINT32_MAX
          ? static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, static_cast<uint32_t>(itemSize)))
          : nullptr;
  if (item == nullptr) {
    m_pReader->ReleaseData();
    return SND_InsufficientMemory;
  }
  item[0] = type;
  for (uint32_t i = 0; i < 4; ++i) {
    item[1 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  std::memcpy(item + kSndItemHeaderSize, body, size);
  m_pReader->ReleaseData();
  {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    const SndExternalBankHandler handler = ExternalBankHandler();
    result = handler != nullptr ? handler(item, m_pSlot, size) : SND_NotHandled;
  }
  SND::MemoryMgr::Free(g_DefaultPoolId, item);
  return result == SND_NotHandled ? SND_Success : result;
}
