// Loads and unloads through the API, of banks the bank writer put into a temporary
// folder, read through the stream manager and the game's blocking hook; sources on the
// audio thread's side take and give back the banks' media.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/system/Event.h"
#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kBank = 100;

// Two media and their sounds.
BankPlan TwoMedia(SndUniqueID bankID = kBank, SndUniqueID firstMedium = 10) {
  BankPlan plan;
  plan.bankID = bankID;
  plan.media = {Medium(firstMedium, 300), Medium(firstMedium + 1, 1000, 5)};
  plan.sounds = {{firstMedium + 500, firstMedium}, {firstMedium + 501, firstMedium + 1}};
  return plan;
}

class BankLoadTest : public BankEngineFixture {
protected:
  // Holds the bank thread in a callback until Release, so that what is queued meanwhile waits.
  void HoldBankThread() {
    s_held = &m_held;
    s_release = &m_release;
    ASSERT_EQ(SND::SoundEngine::LoadBank(
                  SndUniqueID{1},
                  [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) {
                    s_held->Set();
                    s_release->Wait(plat::kWaitInfinite);
                  },
                  nullptr, kSndInvalidPoolId),
              SND_Success);
    ASSERT_EQ(m_held.Wait(10000), plat::WaitResult::Signaled);
  }
  void ReleaseBankThread() { m_release.Set(); }

  static inline plat::Event* s_held = nullptr;
  static inline plat::Event* s_release = nullptr;
  plat::Event m_held{plat::EventReset::Auto, false};
  plat::Event m_release{plat::EventReset::Manual, false};
};

TEST_F(BankLoadTest, ALoadedBankHoldsItsMediaInADataBlockOfItsOwnPool) {
  WriteBank(TwoMedia());
  const int32_t pools = SND::MemoryMgr::GetNumPools();
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  SndBankSlotInfo info;
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.loadCount, 1);
  EXPECT_EQ(info.prepareCount, 0);
  EXPECT_EQ(info.flags & CSndUsageSlot::kLoaded, CSndUsageSlot::kLoaded);
  EXPECT_EQ(info.numObjects, 2u);
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), pools + 1) << "a pool of the data chunk's size";
  SndMediaEntryInfo medium;
  ASSERT_TRUE(MediaInfo(11, medium));
  EXPECT_EQ(medium.refCount, 1u);
  EXPECT_EQ(medium.numHolders, 1u);
  EXPECT_FALSE(medium.prepared);

  FakeBankSource& source = NewSource();
  ASSERT_TRUE(source.Play(11));
  EXPECT_TRUE(source.HoldsItsMedium());
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.loadCount, 2) << "the source holds the bank";
  source.End();

  // Loaded already: 69, and nothing changes.
  EXPECT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_BankAlreadyLoaded);
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.loadCount, 1);
  EXPECT_EQ(info.numObjects, 2u);
  ASSERT_TRUE(MediaInfo(11, medium));
  EXPECT_EQ(medium.refCount, 1u);

  SndMemPoolId pool = 5;
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank, &pool), SND_Success);
  EXPECT_EQ(pool, kSndInvalidPoolId) << "the pool the bank was loaded with";
  ExpectNoBank();
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), pools);
}

TEST_F(BankLoadTest, UnloadingABankThatIsNotListedReports1) {
  EXPECT_EQ(SND::SoundEngine::UnloadBank(SndUniqueID{555}), SND_Success);
  int cookie = 0;
  ASSERT_EQ(SND::SoundEngine::UnloadBank(SndUniqueID{555}, &BankCallbacks::Record, &cookie), SND_Success);
  const std::vector<BankCallbacks::Call> calls = BankCallbacks::WaitFor(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bankID, 555u);
  EXPECT_EQ(calls[0].result, SND_Success);
  EXPECT_EQ(calls[0].cookie, &cookie);
}

TEST_F(BankLoadTest, ABankOfAGivenPoolTakesItsDataFromIt) {
  WriteBank(TwoMedia());
  const SndMemPoolId pool = SND::MemoryMgr::CreatePool(nullptr, 64 * 1024, 16, kSndPoolMallocMemory, 16);
  ASSERT_NE(pool, kSndInvalidPoolId);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, pool), SND_Success);
  SND::MemoryMgr::PoolMemInfo used;
  SND::MemoryMgr::GetPoolMemoryUsed(pool, used);
  EXPECT_GT(used.used, 1300u);
  SndMemPoolId unloadedPool = kSndInvalidPoolId;
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank, &unloadedPool), SND_Success);
  EXPECT_EQ(unloadedPool, pool);
  SND::MemoryMgr::GetPoolMemoryUsed(pool, used);
  EXPECT_EQ(used.used, 0u);
  SND::MemoryMgr::DestroyPool(pool);
}

// A pool of fixed-size blocks gives a bank's data one block. Eight blocks of 256 bytes,
// the game's pattern in seven of them, the free one first: a data chunk of about 1.3 KB
// is refused, and every block of the game keeps its bytes.
TEST_F(BankLoadTest, ADataChunkBiggerThanTheBlocksOfItsPoolIsRefusedAndThePoolLeftAsItWas) {
  WriteBank(TwoMedia());
  constexpr uint32_t kBlock = 256;
  const SndMemPoolId pool = SND::MemoryMgr::CreatePool(nullptr, 8 * kBlock, kBlock,
                                                       kSndPoolMallocMemory | kSndPoolFixedSizeBlocks, 16);
  ASSERT_NE(pool, kSndInvalidPoolId);
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 8; ++i) {
    blocks.push_back(static_cast<uint8_t*>(SND::MemoryMgr::GetBlock(pool)));
    ASSERT_NE(blocks.back(), nullptr);
  }
  // The lowest block goes back: the one a bank would get, with the game's after it.
  ASSERT_EQ(SND::MemoryMgr::ReleaseBlock(pool, blocks[0]), SND_Success);
  blocks.erase(blocks.begin());
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::memset(blocks[i], static_cast<int>(0xA0 + i), kBlock);
  }
  SND::MemoryMgr::PoolMemInfo before;
  SND::MemoryMgr::GetPoolMemoryUsed(pool, before);

  EXPECT_EQ(SND::SoundEngine::LoadBank(kBank, pool), SND_Fail);
  SndBankSlotInfo info;
  EXPECT_FALSE(BankInfo(kBank, info)) << "a refused load leaves no bank";
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::vector<uint8_t> pattern(kBlock, static_cast<uint8_t>(0xA0 + i));
    EXPECT_EQ(std::vector<uint8_t>(blocks[i], blocks[i] + kBlock), pattern) << "block " << i + 1;
  }
  SND::MemoryMgr::PoolMemInfo after;
  SND::MemoryMgr::GetPoolMemoryUsed(pool, after);
  EXPECT_EQ(after.used, before.used) << "the free block is still free";
  for (uint8_t* const block : blocks) {
    SND::MemoryMgr::ReleaseBlock(pool, block);
  }
  SND::MemoryMgr::DestroyPool(pool);
}

TEST_F(BankLoadTest, ALoadByNameOpensTheFileOfTheWidenedName) {
  // "Café" in the game's code page: the file system has it in UTF-8.
  BankPlan plan = TwoMedia(SND::SoundEngine::GetIDFromString("Caf\xE9"));
  WriteBank(WriteBankPlan(plan), "Caf\xC3\xA9.bnk");
  SndUniqueID id = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank("Caf\xE9.bnk", kSndInvalidPoolId, id), SND_Success);
  EXPECT_EQ(id, plan.bankID);
  FakeBankSource& source = NewSource();
  EXPECT_TRUE(source.Play(10));
  source.End();
  EXPECT_EQ(SND::SoundEngine::UnloadBank("Caf\xE9"), SND_Success);
  ExpectNoBank();
}

TEST_F(BankLoadTest, ALanguageFolderIsTriedFirstThenTheBaseFolder) {
  ASSERT_EQ(hook.SetLangSpecificDirName(u"French/"), SND_Success);
  WriteBank(TwoMedia(kBank, 10));                                      // base folder only
  WriteBank(WriteBankPlan(TwoMedia(kBank + 1, 20)), "French/101.bnk"); // language folder
  WriteBank(WriteBankPlan(TwoMedia(kBank + 1, 30)), "101.bnk");        // and base
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank + 1, kSndInvalidPoolId), SND_Success);
  SndMediaEntryInfo medium;
  EXPECT_TRUE(MediaInfo(20, medium)) << "the language folder's bank";
  EXPECT_FALSE(MediaInfo(30, medium));
  EXPECT_EQ(SND::SoundEngine::ClearBanks(), SND_Success);
  ExpectNoBank();
}

TEST_F(BankLoadTest, ABankInMemoryIsReadInPlace) {
  const std::vector<uint8_t> bytes = WriteBankPlan(TwoMedia()).Bytes();
  // The API wants the image 16-byte aligned.
  std::unique_ptr<uint8_t, decltype(&std::free)> image(
      static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16)), &std::free);
  std::copy(bytes.begin(), bytes.end(), image.get());
  const int32_t pools = SND::MemoryMgr::GetNumPools();
  SndUniqueID id = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(image.get(), static_cast<uint32_t>(bytes.size()), id), SND_Success);
  EXPECT_EQ(id, kBank);
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), pools) << "no pool for the data: it stays in the image";
  FakeBankSource& source = NewSource();
  ASSERT_TRUE(source.Play(10));
  const uint8_t* const begin = image.get();
  const uint8_t* const data = source.Slot()->GetData();
  EXPECT_TRUE(data >= begin && data < begin + bytes.size());
  EXPECT_TRUE(source.HoldsItsMedium());
  source.End();
  EXPECT_EQ(SND::SoundEngine::UnloadBank(id), SND_Success);
  ExpectNoBank();
}

// The unload stops the sources of the bank within the audio thread's next frame; the
// bank's memory, and the callback, wait until the last of them gives its media back.
TEST_F(BankLoadTest, AnUnloadWhileASourcePlaysEndsWhenTheSourceGivesItsMediaBack) {
  WriteBank(TwoMedia());
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  FakeBankSource& source = NewSource();
  ASSERT_TRUE(source.Play(10));
  int cookie = 0;
  ASSERT_EQ(SND::SoundEngine::UnloadBank(kBank, &BankCallbacks::Record, &cookie), SND_Success);
  ASSERT_TRUE(Eventually([&] { return source.stopped.load(); }));
  EXPECT_EQ(Banks().GetNumBanks(), 0u) << "unlisted at once";
  // Frames go by: the bank's data stays for the source, nobody else gets it.
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  EXPECT_TRUE(BankCallbacks::Calls().empty());
  EXPECT_TRUE(source.HoldsItsMedium());
  FakeBankSource& late = NewSource();
  EXPECT_FALSE(late.Play(11)) << "a bank that unloads gives nothing more";

  source.End();
  const std::vector<BankCallbacks::Call> calls = BankCallbacks::WaitFor(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bankID, kBank);
  EXPECT_EQ(calls[0].result, SND_Success);
  EXPECT_EQ(calls[0].poolId, kSndInvalidPoolId);
  EXPECT_EQ(calls[0].cookie, &cookie);
  ExpectNoBank();
}

TEST_F(BankLoadTest, ACancelledCookiesLoadStillLoadsWithoutItsCallback) {
  WriteBank(TwoMedia());
  HoldBankThread();
  int cancelled = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, &BankCallbacks::Record, &cancelled, kSndInvalidPoolId),
            SND_Success);
  SND::SoundEngine::CancelBankCallbackCookie(&cancelled);
  ReleaseBankThread();
  // A synchronous call behind it: once it returns, the load has run.
  EXPECT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_BankAlreadyLoaded);
  EXPECT_TRUE(BankCallbacks::Calls().empty());
  SndBankSlotInfo info;
  EXPECT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(Banks().GetCallbackMgr().GetNumCookies(), 0u);
}

// What asked for a load: it goes as soon as its cancel returns, and its callback writes
// into it while it runs.
struct LoadRequester {
  int answers = 0;
};

// The callback of the load is already running on the bank thread when the game cancels
// its cookie from a thread of its own and frees the cookie's object as the cancel returns:
// the cancel may only return once that callback is over.
TEST_F(BankLoadTest, ACancelReturnsOnlyOnceTheCookiesRunningCallbackIsOver) {
  WriteBank(TwoMedia());
  static plat::Event* s_entered = nullptr;
  static plat::Event* s_leave = nullptr;
  static std::atomic<bool>* s_cancelReturned = nullptr;
  static std::atomic<bool> s_endedAfterCancel{false};
  plat::Event entered{plat::EventReset::Manual, false};
  plat::Event leave{plat::EventReset::Manual, false};
  plat::Event cancelled{plat::EventReset::Manual, false};
  std::atomic<bool> cancelReturned{false};
  s_entered = &entered;
  s_leave = &leave;
  s_cancelReturned = &cancelReturned;
  s_endedAfterCancel = false;

  auto* const requester = new LoadRequester;
  ASSERT_EQ(SND::SoundEngine::LoadBank(
                kBank,
                [](SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
                  s_entered->Set();
                  s_leave->Wait(plat::kWaitInfinite);
                  s_endedAfterCancel = s_cancelReturned->load();
                  ++static_cast<LoadRequester*>(cookie)->answers;
                },
                requester, kSndInvalidPoolId),
            SND_Success);
  ASSERT_EQ(entered.Wait(10000), plat::WaitResult::Signaled);
  std::thread game([&] {
    SND::SoundEngine::CancelBankCallbackCookie(requester);
    cancelReturned = true;
    delete requester;
    cancelled.Set();
  });
  // A cancel that does not wait returns at once; one that waits is let go by the
  // callback's end.
  cancelled.Wait(200);
  leave.Set();
  game.join();
  EXPECT_FALSE(s_endedAfterCancel) << "the cancel returned while the cookie's callback still ran";
  EXPECT_EQ(Banks().GetCallbackMgr().GetNumCookies(), 0u);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
}

// A bank that a preparation listed and that is then loaded holds its data block for as
// long as it is loaded: a source giving back its reference does not take the bank's own.
TEST_F(BankLoadTest, ALoadIntoAPreparedBankTakesALoadReferenceOfItsOwn) {
  WriteBank(TwoMedia());
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBank, SndBankContent_StructureOnly),
            SND_Success);
  SndBankSlotInfo info;
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.loadCount, 0);
  EXPECT_EQ(info.prepareCount, 1);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.loadCount, 1);
  EXPECT_EQ(info.prepareCount, 1);

  FakeBankSource& first = NewSource();
  ASSERT_TRUE(first.Play(10));
  first.End();
  FakeBankSource& second = NewSource();
  ASSERT_TRUE(second.Play(10)) << "the loaded bank kept its data";
  EXPECT_TRUE(second.HoldsItsMedium());

  // Unloaded while it plays: the data goes with the source's release; the preparation
  // keeps the bank listed, with its objects.
  int cookie = 0;
  ASSERT_EQ(SND::SoundEngine::UnloadBank(kBank, &BankCallbacks::Record, &cookie), SND_Success);
  ASSERT_TRUE(Eventually([&] { return second.stopped.load(); }));
  EXPECT_TRUE(BankCallbacks::Calls().empty());
  EXPECT_TRUE(second.HoldsItsMedium());
  second.End();
  ASSERT_EQ(BankCallbacks::WaitFor(1).size(), 1u);
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.loadCount, 0);
  EXPECT_EQ(info.prepareCount, 1);
  EXPECT_EQ(info.flags & (CSndUsageSlot::kLoaded | CSndUsageSlot::kUnloading), 0);
  EXPECT_EQ(info.numObjects, 4u) << "both reads listed the two sounds";
  EXPECT_EQ(Banks().GetNumMediaEntries(), 0u);

  // Loaded again, and the preparation given back while it is loaded.
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBank), SND_Success);
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.loadCount, 1);
  EXPECT_EQ(info.prepareCount, 0);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
  ExpectNoBank();
}

// Preparations keep a bank listed through its unload, so that their unpreparation finds
// it; the unload gives back only what the load took.
TEST_F(BankLoadTest, UnloadingAPreparedBankKeepsItListedForItsPreparations) {
  WriteBank(TwoMedia());
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBank, SndBankContent_All), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  SndMediaEntryInfo medium;
  ASSERT_TRUE(MediaInfo(10, medium));
  EXPECT_TRUE(medium.prepared);
  EXPECT_EQ(medium.refCount, 2u) << "the preparation's copy and the load";
  EXPECT_EQ(medium.numHolders, 0u) << "a prepared copy is found first: the load only counts";
  const uint32_t preparedBytes = PreparedPoolUsed();
  EXPECT_GT(preparedBytes, 1300u);

  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
  SndBankSlotInfo info;
  ASSERT_TRUE(BankInfo(kBank, info));
  EXPECT_EQ(info.prepareCount, 1);
  ASSERT_TRUE(MediaInfo(10, medium));
  EXPECT_EQ(medium.refCount, 1u);
  EXPECT_EQ(PreparedPoolUsed(), preparedBytes);
  // Not loaded: an unload finds nothing more to do, and the bank stays.
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
  EXPECT_TRUE(BankInfo(kBank, info));

  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBank), SND_Success);
  ExpectNoBank();
  EXPECT_EQ(PreparedPoolUsed(), 0u);
}

// ClearBanks unloads one bank at a time: the next only once the audio thread has ended
// the last, whose sources hold it until they give their media back.
TEST_F(BankLoadTest, ClearBanksUnloadsOneBankAtATime) {
  WriteBank(TwoMedia(kBank, 10));
  WriteBank(TwoMedia(kBank + 1, 20));
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank + 1, kSndInvalidPoolId), SND_Success);
  FakeBankSource& inFirst = NewSource();
  FakeBankSource& inSecond = NewSource();
  ASSERT_TRUE(inFirst.Play(10));
  ASSERT_TRUE(inSecond.Play(20));

  std::atomic<int> cleared{0};
  std::thread game([&cleared] { cleared = SND::SoundEngine::ClearBanks(); });
  ASSERT_TRUE(Eventually([&] { return inFirst.stopped.load() || inSecond.stopped.load(); }));
  FakeBankSource& firstStopped = inFirst.stopped ? inFirst : inSecond;
  FakeBankSource& other = inFirst.stopped ? inSecond : inFirst;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(other.stopped.load()) << "the second bank waits for the first to go";
  EXPECT_EQ(cleared.load(), 0);

  firstStopped.End();
  ASSERT_TRUE(Eventually([&] { return other.stopped.load(); }));
  EXPECT_EQ(cleared.load(), 0);
  other.End();
  game.join();
  EXPECT_EQ(cleared.load(), SND_Success);
  ExpectNoBank();
}

struct UnusableNameCase {
  const char* name;
  std::string bankName;
};
void PrintTo(const UnusableNameCase& c, std::ostream* os) {
  *os << c.name;
}

class BankUnusableNameTest : public BankLoadTest, public ::testing::WithParamInterface<UnusableNameCase> {};

// A bank's names chunk gives another bank a name that names no file: the other bank is
// still prepared from the file of its ID, as if it had no name.
TEST_P(BankUnusableNameTest, LeavesTheOtherBankToItsFileByID) {
  constexpr SndUniqueID kNamed = kBank + 1;
  tools::SndBankWriter naming = WriteBankPlan(TwoMedia(kBank, 10));
  naming.BankNames({{1, {{kNamed, GetParam().bankName}}}});
  WriteBank(naming, kBank);
  WriteBank(TwoMedia(kNamed, 20));
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);

  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kNamed, SndBankContent_All), SND_Success);
  FakeBankSource& source = NewSource();
  EXPECT_TRUE(source.Play(21));
  EXPECT_TRUE(source.HoldsItsMedium());
  source.End();
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kNamed), SND_Success);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
  ExpectNoBank();
}

INSTANTIATE_TEST_SUITE_P(Names, BankUnusableNameTest,
                         ::testing::Values(UnusableNameCase{"Empty", std::string()},
                                           UnusableNameCase{"HoldingANulByte", std::string("101\0x", 5)}),
                         [](const ::testing::TestParamInfo<UnusableNameCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
