#pragma once
// What the bank tests share: the engine as a load finds it, the test item readers of
// every registrable type (tools/sound/SndBankTestItems.h) with what they are given
// recorded, a media code that records its chunks, and loads from memory and through a
// stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/banks/ISndBankMedia.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndBankTestItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndMemoryStdStream.h"

namespace quill::test {

using Items = tools::SndTestBankItems;

// What one item reader (or the external handler) was given.
struct ItemCall {
  uint8_t type = 0;
  SndUniqueID id = 0;
  std::vector<uint8_t> body;
  bool exists = false;
  bool feedback = false;
  SndUniqueID bankID = 0;
  // Sounds with a source record: the parameter block, copied, and whether it lay inside
  // the body handed to the reader.
  std::vector<uint8_t> params;
  bool paramsInBody = false;
  bool operator==(const ItemCall&) const = default;
};

struct Recorded {
  static inline std::vector<ItemCall> calls;
  static inline std::vector<ItemCall> handled;
  static inline std::vector<CSndUsageSlot*> handledSlots;
};

// The test items back to their start, recording into Recorded.
void ResetItems();

// Records the media chunks; reads the whole index and the first `dataRead` bytes of the
// data, leaving the rest for the loop to skip.
class FakeBankMedia final : public ISndBankMedia {
public:
  struct Call {
    int what = 0; // 0 index, 1 data block, 2 prepare from the data
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Call&) const = default;
  };

  SNDRESULT LoadMediaIndex(CSndBankReader& reader, uint32_t size) override {
    return Take(0, reader, size, size);
  }
  SNDRESULT ProcessDataChunk(CSndBankReader& reader, uint32_t size) override {
    return Take(1, reader, size, std::min(size, dataRead));
  }
  SNDRESULT PrepareMediaFromBank(CSndBankReader& reader, uint32_t size) override {
    return Take(2, reader, size, std::min(size, dataRead));
  }

  std::vector<Call> calls;
  uint32_t dataRead = 16;
  SNDRESULT answer = SND_Success;

private:
  SNDRESULT Take(int what, CSndBankReader& reader, uint32_t size, uint32_t read) {
    Call call{what, size, std::vector<uint8_t>(read)};
    uint32_t got = 0;
    reader.FillData(call.bytes.data(), read, got);
    call.bytes.resize(got);
    calls.push_back(std::move(call));
    return answer;
  }
};

class BankTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  SNDRESULT LoadFromMemory(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                           SndBankLoadKind kind = SndBankLoadKind::Load);
  // Through a stream served from memory with the given block size.
  SNDRESULT LoadFromStream(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                           SndBankLoadKind kind = SndBankLoadKind::Load, uint32_t blockSize = 1);

  uint32_t IndexCount() { return engine->IndexCount(); }
  // After a load: the list released, the managers stopped and the reader's buffer gone,
  // the index is empty and the pool holds what it held before the managers started.
  void ExpectNothingBehind(CSndBankObjectList& objects);

  std::optional<tools::SndBankTestEngine> engine;
  CSndBankMgr* bankMgr = nullptr;
  CSndIndex* index = nullptr;
  CSndBankReader reader{256};
  CSndBankLoader loader;
  FakeBankMedia media;
  uint32_t baseline = 0;
};

// A bank with only its header.
inline tools::SndBankWriter HeaderOnly(uint32_t bankID = 77, uint32_t feedback = 0) {
  tools::SndBankWriter writer;
  tools::SndBankHeaderDesc header;
  header.bankID = bankID;
  header.feedback = feedback;
  writer.Header(header);
  return writer;
}

// A test item: the ID, the mode byte, then `tail`.
inline tools::SndBankItemDesc FakeItem(SndBankItemType type, uint32_t id, uint8_t mode = 0,
                                       std::vector<uint8_t> tail = {}) {
  tail.insert(tail.begin(), mode);
  return tools::MakeItem(type, id, tail);
}
inline tools::SndBankItemDesc FakeAction(uint32_t id, uint32_t typeWord, uint8_t mode = 0) {
  return tools::ActionItem(id, typeWord, {mode});
}

// The test object of `table` with that ID, or null; no reference is kept.
tools::SndTestBankObject* FindFake(SndIndexTable table, SndUniqueID id);

// The item of a test sound whose source record carries a parameter block.
tools::SndBankItemDesc FakeSoundWithSource(uint32_t id, std::vector<uint8_t> params);

// A small bank with every chunk the reader parses, each with something in it, and an
// unknown one.
tools::SndBankWriter SmallCompleteBank(uint32_t bankID = 0x5A5A);

} // namespace quill::test
