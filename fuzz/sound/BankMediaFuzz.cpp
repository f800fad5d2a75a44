// A bank's media index and data chunk of any make, through the bank manager's media
// table: loaded from memory and from a stream, and prepared from the stream. Whatever
// the index says, a medium the table hands out lies inside its bank's data (and a
// prepared copy holds the bytes the index names); after each unload and unpreparation
// the table, the bank list and the pool are as they were.
//
// Input: one byte of frame (bit 0: the data chunk before the index; bits 1-3: the
// stream's block size), a u16 data size, then index entries of 12 bytes (media ID,
// offset, size). The bank around them is written by the bank writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/support/ScratchBuffer.h"
#include "platform/system/ByteReader.h"
#include "platform/system/Event.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/streaming/StreamMgr.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndMemoryStreamMgr.h"

namespace {

constexpr SndUniqueID kBankID = 5;
constexpr uint32_t kBlockSizes[8] = {1, 2, 3, 16, 61, 64, 512, 4096};
constexpr uint32_t kMaxEntries = 64;
constexpr size_t kMaxDataSize = 0xFFFF;

// The bytes of every data chunk: the first dataSize of these, worked out once.
std::span<const uint8_t> DataChunk() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kMaxDataSize);
    for (size_t i = 0; i < b.size(); ++i) {
      b[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return b;
  }();
  return bytes;
}

// The bank's image, kept for the run: the header, an index of at most kMaxEntries and the
// largest data chunk.
quill::fuzz::ScratchBuffer<kMaxDataSize + 4096> g_image;

struct Entry {
  uint32_t id;
  uint32_t offset;
  uint32_t size;
};

class Target {
public:
  Target() : m_engine(8 << 20) {
    SND::ISndStreamMgr::m_pStreamMgr = &m_streams;
    if (!m_engine.Ok() || Banks().Init(kSndInvalidPoolId, SndThreadProperties{}) != SND_Success) {
      __builtin_trap();
    }
    // What stays between banks (the reader's buffer, grown for the largest block; the
    // cookie registry's room) is there before counting.
    const std::vector<Entry> none;
    for (const uint32_t blockSize : kBlockSizes) {
      Run(none, 16, false, blockSize);
    }
    m_used = m_engine.PoolUsed();
  }

  void Run(const std::vector<Entry>& entries, uint32_t dataSize, bool dataFirst, uint32_t blockSize) {
    quill::tools::SndBankWriter writer;
    quill::tools::SndBankHeaderDesc header;
    header.bankID = kBankID;
    writer.Header(header);
    quill::tools::SndMediaLayout layout;
    for (const Entry& entry : entries) {
      layout.index.push_back({entry.id, entry.offset, entry.size});
    }
    // The data chunk is written empty with the size it will have, and its bytes go in
    // when the bank is laid into the image: building tens of kilobytes of data three
    // times over (layout, chunk, bank) and handing the blocks back cost each input more
    // than loading the bank twice.
    size_t dataChunk = 0;
    if (dataFirst) {
      dataChunk = writer.MediaData(layout);
      writer.MediaIndex(layout);
    } else {
      writer.MediaIndex(layout);
      dataChunk = writer.MediaData(layout);
    }
    writer.DeclareChunkSize(dataChunk, dataSize);
    const std::vector<uint8_t> framing = writer.Bytes();
    const std::span<const uint8_t> data = DataChunk().first(dataSize);
    const size_t dataAt = writer.ChunkOffset(dataChunk) + kSndChunkHeaderSize;
    const size_t size = framing.size() + data.size();
    // Sized to a multiple of 16 as an aligned block of the bank would be.
    auto* const image = static_cast<uint8_t*>(g_image.Take((size + 15) / 16 * 16));
    std::memcpy(image, framing.data(), dataAt);
    std::memcpy(image + dataAt, data.data(), data.size());
    std::memcpy(image + dataAt + data.size(), framing.data() + dataAt, framing.size() - dataAt);
    const std::span<const uint8_t> bytes(image, size);
    m_streams.Serve(image, bytes.size(), blockSize);

    // From memory, then from the stream: the same bank gives the same result.
    SndBankQueueItem load{};
    load.command = SndBankCommand::LoadBank;
    load.load = SndBankLoadArgs{SndBankSource::InMemory, kBankID, kSndInvalidPoolId, image,
                                static_cast<uint32_t>(bytes.size())};
    const SNDRESULT fromMemory = Command(load);
    if (fromMemory == SND_Success) {
      TakeEveryMedium(entries, image, bytes.size());
      Unload();
    }
    load.load.source = SndBankSource::ById;
    const SNDRESULT fromStream = Command(load);
    if (fromStream != fromMemory) {
      __builtin_trap();
    }
    if (fromStream == SND_Success) {
      TakeEveryMedium(entries, nullptr, 0);
      Unload();
    }

    SndBankQueueItem prepare{};
    prepare.command = SndBankCommand::PrepareBank;
    prepare.bank = SndBankPrepareArgs{kBankID, kSndBankContentAll};
    if (Command(prepare) == SND_Success) {
      // An index after the data chunk comes too late for its media; an empty data
      // chunk has none.
      CheckPreparedCopies(entries, data, !dataFirst && dataSize != 0);
      prepare.command = SndBankCommand::UnprepareBank;
      Command(prepare);
    }
    m_streams.Forget();
    if (Banks().GetNumBanks() != 0 || Banks().GetNumMediaEntries() != 0 || m_engine.IndexCount() != 0 ||
        (m_used != 0 && m_engine.PoolUsed() != m_used)) {
      __builtin_trap(); // a load left something behind
    }
  }

private:
  static CSndBankMgr& Banks() { return *g_pBankMgr; }

  static void Done(SndUniqueID, SNDRESULT result, SndMemPoolId, void* cookie) {
    auto* const target = static_cast<Target*>(cookie);
    target->m_result = result;
    target->m_done.Set();
  }

  SNDRESULT Command(SndBankQueueItem item) {
    item.callback = &Done;
    item.cookie = this;
    if (Banks().QueueBankCommand(item) != SND_Success) {
      __builtin_trap();
    }
    m_done.Wait(plat::kWaitInfinite);
    return m_result;
  }

  void Unload() {
    SndBankQueueItem unload{};
    unload.command = SndBankCommand::UnloadBank;
    unload.unload = SndBankUnloadArgs{kBankID, kSndInvalidPoolId};
    Command(unload);
  }

  // Each medium lies inside its bank's data: the image's when the bank is in memory.
  static void TakeEveryMedium(const std::vector<Entry>& entries, const uint8_t* image, size_t imageSize) {
    for (const Entry& entry : entries) {
      uint32_t size = 0;
      CSndUsageSlot* slot = nullptr;
      const uint8_t* const data = Banks().GetMedia(entry.id, size, slot);
      if (data == nullptr) {
        continue;
      }
      if (slot == nullptr) {
        __builtin_trap(); // nothing prepared: only the bank holds media
      }
      const uint8_t* const begin = image != nullptr ? image : slot->GetData();
      const size_t length = image != nullptr ? imageSize : slot->GetDataSize();
      if (data < begin || data + size > begin + length ||
          (image != nullptr &&
           (data < slot->GetData() || data + size > slot->GetData() + slot->GetDataSize()))) {
        __builtin_trap(); // a medium outside its data
      }
      Banks().ReleaseMedia(entry.id);
      slot->Release(false);
    }
  }

  // A prepared copy holds the bytes its index entry names (the first entry of its ID
  // that is not empty; an empty medium needs no copy).
  static void CheckPreparedCopies(const std::vector<Entry>& entries, std::span<const uint8_t> dataChunk,
                                  bool prepared) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      uint32_t size = 0;
      CSndUsageSlot* slot = nullptr;
      if (!prepared) {
        if (entry.id != 0 && Banks().GetMedia(entry.id, size, slot) != nullptr) {
          __builtin_trap(); // a medium that nothing prepared
        }
        continue;
      }
      bool first = entry.id != 0 && entry.size != 0;
      for (size_t j = 0; j < i && first; ++j) {
        first = entries[j].id != entry.id || entries[j].size == 0;
      }
      if (!first) {
        continue;
      }
      const uint8_t* const data = Banks().GetMedia(entry.id, size, slot);
      if (data == nullptr || slot != nullptr || size != entry.size ||
          uint64_t{entry.offset} + entry.size > dataChunk.size() ||
          std::memcmp(data, dataChunk.data() + entry.offset, size) != 0) {
        __builtin_trap(); // not the bytes the index names
      }
      Banks().ReleaseMedia(entry.id);
    }
  }

  quill::tools::SndBankTestEngine m_engine;
  quill::tools::SndMemoryStreamMgr m_streams;
  plat::Event m_done{plat::EventReset::Auto, false};
  SNDRESULT m_result = SND_Fail;
  uint32_t m_used = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  plat::ByteReader input(data, size);
  uint8_t frame = 0;
  uint16_t dataSize = 0;
  if (!input.U8(frame) || !input.U16(dataSize)) {
    return 0;
  }
  std::vector<Entry> entries;
  Entry entry{};
  while (entries.size() < kMaxEntries && input.U32(entry.id) && input.U32(entry.offset) &&
         input.U32(entry.size)) {
    entries.push_back(entry);
  }
  target.Run(entries, dataSize, (frame & 1) != 0, kBlockSizes[(frame >> 1) & 7]);
  return 0;
}
