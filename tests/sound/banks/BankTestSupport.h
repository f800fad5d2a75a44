#pragma once
// What the bank tests share: the engine's managers as a load finds them, item readers of
// every registrable type that record what they are given, a media code that records its
// chunks, and loads from memory and through a stream.
//
// The fake items follow one convention: the byte after the ID (after the type word for
// actions) says what the read does — kFakeComplete marks the object complete,
// kFakeFail makes the read fail with kFakeReadFailure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/banks/ISndBankMedia.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/core/syncs/SndMathTables.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndMemoryStdStream.h"

namespace quill::test {

inline constexpr uint8_t kFakeComplete = 1;
inline constexpr uint8_t kFakeFail = 0xEE;
// A code of its own, so that a test tells the reader's failure from the loop's.
inline constexpr SNDRESULT kFakeReadFailure = SND_NotImplemented;
// Fake sounds (type 2) carry a source record after their mode byte when this is the mode.
inline constexpr uint8_t kFakeWithSource = 2;

// What one item reader was given.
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

// An object of any table made by the fake readers.
class FakeBankObject final : public CSndParameterNodeBase {
public:
  FakeBankObject(SndUniqueID id, SndIndexTable table, uint8_t type, uint32_t typeWord)
      : CSndParameterNodeBase(id), table(table), type(type), typeWord(typeWord) {}
  ~FakeBankObject() override;

  uint32_t AddRef() override { return g_pIndex->GetTable(table).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(table).ReleaseObject(*this); }
  void ClearGameObject(CSndRegisteredObj*) override {}

  const SndIndexTable table;
  const uint8_t type;
  const uint32_t typeWord; // actions
  bool complete = false;
  uint32_t reads = 0;
};

// The fake readers' shared record. Function pointers cannot carry state, so it is global.
struct FakeItems {
  static inline std::vector<ItemCall> calls;
  static inline int created = 0;
  static inline int destroyed = 0;
  // Every creation fails from this one on (counted from 0).
  static inline int failCreationFrom = 1 << 30;
  static inline int masterBusClears = 0;
  static inline CSndIndexable* masterMotionBus = nullptr; // holds a reference

  // The externally handled items, the bank each was loaded into, and what the handler
  // answers for types 10 to 13; the objects it made, each with one reference.
  static inline std::vector<ItemCall> handled;
  static inline std::vector<CSndUsageSlot*> handledSlots;
  static inline SNDRESULT handlerAnswer = SND_Success;
  static inline std::vector<CSndIndexable*> handlerObjects;

  static void Reset() {
    calls.clear();
    handled.clear();
    handledSlots.clear();
    created = 0;
    destroyed = 0;
    failCreationFrom = 1 << 30;
    masterBusClears = 0;
    handlerAnswer = SND_Success;
  }

  static SndIndexTable TableOf(uint8_t type);
  static void RegisterAll();
  static const SndBankBusHooks busHooks;
  static SNDRESULT ExternalHandler(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);
  static void ReleaseHandlerObjects();
};

inline FakeBankObject::~FakeBankObject() {
  ++FakeItems::destroyed;
}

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

// Memory, the object index and the managers a bank's chunks reach, as start-up leaves
// them; the fake readers registered.
class BankTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The managers that chunks fill, started afresh or stopped (freeing all they hold).
  void StartManagers();
  void StopManagers();

  SNDRESULT LoadFromMemory(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                           SndBankLoadKind kind = SndBankLoadKind::Load);
  // Through a stream served from memory with the given block size.
  SNDRESULT LoadFromStream(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                           SndBankLoadKind kind = SndBankLoadKind::Load, uint32_t blockSize = 1);

  uint32_t PoolUsed() const {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    return info.used;
  }
  uint32_t IndexCount() const {
    uint32_t count = 0;
    for (uint32_t t = 0; t < kSndNumIndexTables; ++t) {
      count += index.GetTable(static_cast<SndIndexTable>(t)).GetCount();
    }
    return count;
  }
  // After a load: the list released, the managers stopped and the reader's buffer gone,
  // the index is empty and the pool holds what it held before the managers started.
  void ExpectNothingBehind(CSndBankObjectList& objects);

  mutable CSndIndex index;
  CSndBankMgr bankMgr; // never started: its bank-name map and hooks only
  CSndBankReader reader{256};
  CSndBankLoader loader;
  FakeBankMedia media;
  std::unique_ptr<CSndStateMgr> stateMgr;
  std::unique_ptr<CSndRTPCMgr> rtpcMgr;
  std::unique_ptr<CSndEnvironmentsMgr> environmentMgr;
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

// A fake item: the ID, the mode byte, then `tail`.
inline tools::SndBankItemDesc FakeItem(SndBankItemType type, uint32_t id, uint8_t mode = 0,
                                       std::vector<uint8_t> tail = {}) {
  tail.insert(tail.begin(), mode);
  return tools::MakeItem(type, id, tail);
}
inline tools::SndBankItemDesc FakeAction(uint32_t id, uint32_t typeWord, uint8_t mode = 0) {
  return tools::ActionItem(id, typeWord, {mode});
}

// Every fake object of `table` with that ID, or null; no reference is kept.
FakeBankObject* FindFake(SndIndexTable table, SndUniqueID id);

// The item of a fake sound whose source record carries a parameter block.
tools::SndBankItemDesc FakeSoundWithSource(uint32_t id, std::vector<uint8_t> params);

// A small bank with every chunk the reader parses, each with something in it, and an
// unknown one.
tools::SndBankWriter SmallCompleteBank(uint32_t bankID = 0x5A5A);

} // namespace quill::test
