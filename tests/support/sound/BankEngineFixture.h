#pragma once
// The sound engine with banks that load: the engine as the game starts it (stream
// manager, the game's blocking hook over a temporary folder, SND::SoundEngine::Init with
// a prepared-media pool of its own), item readers that stand in for the sound hierarchy
// (sounds with a source, play actions, events), and sources that take a bank's media as
// the audio thread's do. Banks are written by the bank writer into the folder.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "support/TempDir.h"
#include "support/sound/SoundEngineFixture.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"

namespace quill::test {

// A sound of the node table whose one source plays a medium of a bank: its data
// preparation prepares that medium.
class TestBankSound final : public CSndParameterNodeBase {
public:
  explicit TestBankSound(SndUniqueID id) : CSndParameterNodeBase(id) {}
  uint32_t AddRef() override;
  uint32_t Release() override;
  void ClearGameObject(CSndRegisteredObj*) override {}
  SNDRESULT PrepareData() override;
  void UnPrepareData() override;

  SndMediaInfo media;
};

// A play action (any other type word makes an action that prepares nothing).
class TestBankAction final : public CSndAction {
public:
  TestBankAction(SndUniqueID id, uint32_t type) : CSndAction(id, type) {}
  uint32_t AddRef() override;
  uint32_t Release() override;
  SNDRESULT Execute(SndPendingAction&) override { return SND_Success; }
  uint32_t GetDelay() override { return 0; }
  SndUniqueID GetBankID() const override { return bankID; }
  void SetElement(SndUniqueID element) { m_elementID = element; }

  SndUniqueID bankID = kSndNoBankID;
};

// An event holding a reference on each of its actions found when it was read.
class TestBankEvent final : public CSndEvent {
public:
  explicit TestBankEvent(SndUniqueID id) : CSndEvent(id) {}
  ~TestBankEvent() override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  uint32_t GetNumActions() const override { return static_cast<uint32_t>(actions.size()); }
  CSndAction* GetAction(uint32_t index) const override { return actions[index]; }

  std::vector<CSndAction*> actions;
};

// The readers of types 2, 3 and 4 for these, over the tools' test readers of every other
// type. Item bodies: a sound's ID, then its source record; an action's ID, type word,
// element ID and bank ID; an event's ID, a count, then that many action IDs.
struct TestBankItems {
  static void Register();
  static void Unregister();
};

tools::SndBankItemDesc PlayActionItem(SndUniqueID id, SndUniqueID elementID, SndUniqueID bankID);
tools::SndBankItemDesc EventItem(SndUniqueID id, const std::vector<SndUniqueID>& actionIDs);

// The bytes of a test medium: a pattern of its ID, so that a source can tell whose it got.
std::vector<uint8_t> MediumBytes(SndUniqueID mediaID, uint32_t size);

// A bank of media, a sound for each listed medium (its source pointing at the medium in
// this bank's file), then more items. Chunks: BKHD, DIDX, DATA, HIRC.
struct BankPlan {
  SndUniqueID bankID = 0;
  std::vector<tools::SndMediaDesc> media;
  std::vector<std::pair<SndUniqueID, SndUniqueID>> sounds; // {sound ID, media ID}
  std::vector<tools::SndBankItemDesc> items;
  uint32_t alignment = 16;
};
tools::SndBankWriter WriteBankPlan(const BankPlan& plan);
// A bank holding a medium of its own (its ID, played by the sound `bankID + 1000`) and
// the medium `sharedID`, which other banks hold too.
BankPlan BankWithSharedMedium(SndUniqueID bankID, SndUniqueID sharedID);
// The medium `mediaID` of `size` bytes, made by MediumBytes.
tools::SndMediaDesc Medium(SndUniqueID mediaID, uint32_t size, uint32_t gapBefore = 0);

// A source as the audio thread runs one: it takes its medium from the bank manager when
// it starts and gives back the medium and the bank's load reference when it ends.
class FakeBankSource {
public:
  FakeBankSource() = default;
  ~FakeBankSource() { End(); }
  FakeBankSource(const FakeBankSource&) = delete;
  FakeBankSource& operator=(const FakeBankSource&) = delete;

  // False when the bank manager has not the medium.
  bool Play(SndUniqueID mediaID);
  void End();
  bool Playing();
  bool Plays(const ISndBankUsage& bank);
  CSndUsageSlot* Slot();
  // Whether it plays the bytes MediumBytes made for its medium.
  bool HoldsItsMedium();

  std::atomic<bool> stopped{false}; // told to stop by a bank's unload

private:
  // The audio thread looks while the test plays and ends.
  std::mutex m_mutex;
  SndUniqueID m_mediaID = 0;
  const uint8_t* m_pData = nullptr;
  uint32_t m_size = 0;
  CSndUsageSlot* m_pSlot = nullptr;
};

// Whether `condition` came true within about ten seconds.
bool Eventually(const std::function<bool()>& condition);

// The bank callbacks a test receives, from whatever thread makes them.
class BankCallbacks {
public:
  struct Call {
    SndUniqueID bankID;
    SNDRESULT result;
    SndMemPoolId poolId;
    void* cookie;
  };
  // The callback to hand to the API, with a cookie of the test's.
  static void Record(SndUniqueID bankID, SNDRESULT result, SndMemPoolId poolId, void* cookie);
  static std::vector<Call> Calls();
  // The calls once there are `count`, or what came within about ten seconds.
  static std::vector<Call> WaitFor(size_t count);
  static void Clear();

private:
  static inline std::mutex s_mutex;
  static inline std::vector<Call> s_calls;
};

class BankEngineFixture : public SoundEngineFixture {
protected:
  static constexpr uint32_t kPreparedPoolSize = 1 << 20;

  void SetUp() override;
  void TearDown() override;

  // Into the folder, as `<bank ID>.bnk` unless named.
  void WriteBank(const tools::SndBankWriter& writer, SndUniqueID bankID);
  void WriteBank(const tools::SndBankWriter& writer, const std::string& fileName);
  void WriteBank(const BankPlan& plan) { WriteBank(WriteBankPlan(plan), plan.bankID); }

  FakePipeline& Pipeline();
  // A source the pipeline stops when its bank unloads (it only marks it stopped; the
  // test ends it, as a voice ends after its last buffer). Ended at tear-down.
  FakeBankSource& NewSource();
  // Every source ends (the engine's shut-down does it when the lower engine goes).
  void EndAllSources();
  // Sources that end at once when their bank unloads.
  void EndAtUnload(bool endAtOnce) { m_bEndAtUnload = endAtOnce; }

  CSndBankMgr& Banks() { return *g_pBankMgr; }
  uint32_t IndexCount();
  uint32_t DefaultPoolUsed();
  uint32_t PreparedPoolUsed();
  bool BankInfo(SndUniqueID bankID, SndBankSlotInfo& out) { return Banks().GetBankInfo(bankID, out); }
  bool MediaInfo(SndUniqueID mediaID, SndMediaEntryInfo& out) {
    return Banks().GetMediaEntryInfo(mediaID, out);
  }
  // No bank listed, no media entry, no object in the index.
  void ExpectNoBank();

  // Stops the engine as the game does and checks that the pools it used are empty: the
  // prepared-media pool, the pools made for banks' data. Once; TearDown does it too.
  void TermAndCheckPools();

  TempDir dir;
  CSndDefaultIOHookBlocking hook;
  SndMemPoolId preparedPool = kSndInvalidPoolId;
  int threadsWithoutEngine = 0; // the stream manager's own among them

private:
  std::mutex m_sourcesMutex;
  std::vector<std::unique_ptr<FakeBankSource>> m_sources;
  std::atomic<bool> m_bEndAtUnload{false};
  bool m_bTerminated = false;
  int32_t m_poolsWithoutEngine = 0;
};

} // namespace quill::test
