// A bank refused at any point of its load leaves nothing behind: no listed bank, no
// object, no media entry, no block of the default pool, no pool of its own. The writer
// damages each chunk in turn; memory runs out at every step of a load in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kBank = 400;
constexpr SndUniqueID kManyMedia = 401;

// Every chunk the reader parses, each with something in it.
tools::SndBankWriter CompleteBank() {
  BankPlan plan;
  plan.bankID = kBank;
  plan.media = {Medium(10, 300), Medium(0, 0), Medium(11, 50, 9), Medium(12, 700)};
  plan.sounds = {{510, 10}, {511, 12}};
  plan.items = {PlayActionItem(600, 510, kBank), EventItem(700, {600})};
  tools::SndBankWriter writer = WriteBankPlan(plan);
  tools::SndGlobalSettingsDesc settings;
  settings.stateGroups.push_back({11, 250, {{1, 2, 100}}});
  settings.paramDefaults.push_back({22, 0.5f});
  writer.GlobalSettings(settings);
  writer.BankNames({{1, {{kBank + 50, "Other"}}}}); // not its own: its file is found by ID
  std::array<tools::SndEnvCurveDesc, kSndNumEnvironmentCurves> curves;
  curves[0].enabled = true;
  curves[0].points = {{0.0f, 0.0f}, {100.0f, -12.0f}};
  writer.EnvironmentCurves(curves);
  return writer;
}

std::string TagOf(const std::vector<uint8_t>& bank, size_t offset) {
  return std::string(bank.begin() + static_cast<std::ptrdiff_t>(offset),
                     bank.begin() + static_cast<std::ptrdiff_t>(offset) + 4);
}

struct Damage {
  std::string name;
  std::vector<uint8_t> bank;
};
void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

// Per chunk: its header cut, its body cut, its size declared past the bank.
std::vector<Damage> Damages() {
  std::vector<Damage> damages;
  const tools::SndBankWriter writer = CompleteBank();
  const std::vector<uint8_t> bank = writer.Bytes();
  for (size_t c = 0; c < writer.ChunkCount(); ++c) {
    const size_t start = writer.ChunkOffset(c);
    const size_t end = c + 1 < writer.ChunkCount() ? writer.ChunkOffset(c + 1) : bank.size();
    const std::string tag = TagOf(bank, start);
    damages.push_back({"CutInThe" + tag + "Header", tools::CutBank(bank, start + 4)});
    damages.push_back({"CutInThe" + tag + "Body", tools::CutBank(bank, start + 8 + (end - start - 8) / 2)});
    tools::SndBankWriter oversized = writer;
    oversized.DeclareChunkSize(c, 0x7FFFFFF0);
    damages.push_back({"The" + tag + "SizePastTheBank", oversized.Bytes()});
  }
  return damages;
}

class BankRefusalTest : public BankEngineFixture {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    // What a first load keeps for the engine's life (the reader's buffer, the bank's
    // name, its state group, the cookie registry's room) is there before counting.
    WriteBank(CompleteBank(), kBank);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
    ASSERT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
    ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBank, SndBankContent_All), SND_Success);
    ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBank), SND_Success);
    m_used = DefaultPoolUsed();
    m_pools = SND::MemoryMgr::GetNumPools();
  }

  void ExpectNothingBehind(const std::string& what) {
    SCOPED_TRACE(what);
    ExpectNoBank();
    EXPECT_EQ(DefaultPoolUsed(), m_used);
    EXPECT_EQ(PreparedPoolUsed(), 0u);
    EXPECT_EQ(SND::MemoryMgr::GetNumPools(), m_pools);
  }

  uint32_t m_used = 0;
  int32_t m_pools = 0;
};

class BankDamageTest : public BankRefusalTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(BankDamageTest, LeavesNothingBehind) {
  const Damage& d = GetParam();
  WriteBank(tools::SndBankWriter(), kBank); // replaced below
  {
    FILE* const file = std::fopen((dir / (std::to_string(kBank) + ".bnk")).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(d.bank.data(), 1, d.bank.size(), file), d.bank.size());
    std::fclose(file);
  }
  const auto refused = [](SNDRESULT result) {
    return result == SND_BadMediaHeader || result == SND_ShortBankRead;
  };
  const SNDRESULT fromFile = SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId);
  EXPECT_TRUE(refused(fromFile)) << fromFile;
  ExpectNothingBehind("a load from the file");

  const SNDRESULT prepared = SND::SoundEngine::PrepareBank(Preparation_Load, kBank, SndBankContent_All);
  EXPECT_TRUE(refused(prepared)) << prepared;
  ExpectNothingBehind("a preparation from the file");

  if (d.bank.size() >= 24) {
    std::unique_ptr<uint8_t, decltype(&std::free)> image(
        static_cast<uint8_t*>(std::aligned_alloc(16, (d.bank.size() + 15) / 16 * 16)), &std::free);
    std::copy(d.bank.begin(), d.bank.end(), image.get());
    SndUniqueID id = 0;
    const SNDRESULT fromMemory =
        SND::SoundEngine::LoadBank(image.get(), static_cast<uint32_t>(d.bank.size()), id);
    EXPECT_EQ(fromMemory, fromFile);
    ExpectNothingBehind("a load from memory");
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, BankDamageTest, ::testing::ValuesIn(Damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// The default pool taken whole, in steps of 128 bytes (and crumbs for what is left
// between them), highest address first, so that giving the steps back one by one makes
// one free run that grows by a step at a time.
struct PoolSteps {
  PoolSteps() {
    for (void* block = nullptr; (block = SND::MemoryMgr::Malloc(g_DefaultPoolId, kStep)) != nullptr;) {
      steps.push_back(block);
    }
    for (uint32_t size = kStep / 2; size >= 16; size /= 2) {
      for (void* block = nullptr; (block = SND::MemoryMgr::Malloc(g_DefaultPoolId, size)) != nullptr;) {
        crumbs.push_back(block);
      }
    }
    std::sort(steps.begin(), steps.end(), std::greater<>());
  }
  ~PoolSteps() {
    for (void* block : steps) {
      SND::MemoryMgr::Free(g_DefaultPoolId, block);
    }
    for (void* block : crumbs) {
      SND::MemoryMgr::Free(g_DefaultPoolId, block);
    }
  }
  // False when every step is given back.
  bool GiveOneBack() {
    if (steps.empty()) {
      return false;
    }
    SND::MemoryMgr::Free(g_DefaultPoolId, steps.front());
    steps.erase(steps.begin());
    return true;
  }

  static constexpr uint32_t kStep = 128;
  std::vector<void*> steps;
  std::vector<void*> crumbs;
};

// The default pool is left a little more room for each load than for the last, from
// none at all until the load goes through: every step of the load, the media table's
// entries among them, meets an empty pool once.
TEST_F(BankRefusalTest, MemoryRunningOutAtAnyStepLeavesNothingBehind) {
  BankPlan plan;
  plan.bankID = kManyMedia;
  for (SndUniqueID id = 1; id <= 150; ++id) {
    plan.media.push_back(Medium(1000 + id, 8));
  }
  plan.sounds = {{520, 1001}, {521, 1150}};
  WriteBank(plan);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kManyMedia, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::UnloadBank(kManyMedia), SND_Success);
  m_used = DefaultPoolUsed();

  int refusals = 0;
  int outOfMemory = 0;
  bool loaded = false;
  {
    PoolSteps pool;
    for (int room = 0; !loaded && pool.GiveOneBack(); ++room) {
      const uint32_t used = DefaultPoolUsed();
      const SNDRESULT result = SND::SoundEngine::LoadBank(kManyMedia, kSndInvalidPoolId);
      if (result == SND_Success) {
        loaded = true;
        break;
      }
      ++refusals;
      outOfMemory += result == SND_InsufficientMemory ? 1 : 0;
      EXPECT_EQ(Banks().GetNumBanks(), 0u) << room;
      EXPECT_EQ(Banks().GetNumMediaEntries(), 0u) << room;
      EXPECT_EQ(IndexCount(), 0u) << room;
      EXPECT_EQ(DefaultPoolUsed(), used) << room;
      EXPECT_EQ(SND::MemoryMgr::GetNumPools(), m_pools) << room;
    }
  }
  ASSERT_TRUE(loaded);
  EXPECT_GT(refusals, 20);
  EXPECT_GT(outOfMemory, 20) << "most of the room a load needs is the media table's";
  ASSERT_EQ(SND::SoundEngine::UnloadBank(kManyMedia), SND_Success);
  ExpectNothingBehind("after the last load's unload");
}

} // namespace
} // namespace quill::test
