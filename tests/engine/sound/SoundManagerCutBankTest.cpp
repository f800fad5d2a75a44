// The game's sound manager over the real engine and the sample tree's banks, the main
// bank cut short at the start of one of its chunks, as a copy that stopped while it was
// written leaves it: the engine reads what is there as a whole bank. Whatever loads, the
// start says once which bank gives the game no sound, and the game goes on and shuts
// down.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/FileNotice.h"
#include "engine/sound/CSoundEngineApi.h"
#include "engine/sound/CSoundManager.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/engine/ScopedGameServices.h"
#include "tools/sound/SampleBanks.h"

namespace {

namespace fs = std::filesystem;

// Where the chunk of this four-character tag begins in the bank, walking its chunks.
std::optional<std::uintmax_t> ChunkStart(const std::vector<char>& bank, const char* tag) {
  std::size_t at = 0;
  while (at + 8 <= bank.size()) {
    if (std::memcmp(bank.data() + at, tag, 4) == 0) {
      return at;
    }
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) {
      size = size << 8 | static_cast<unsigned char>(bank[at + 4 + static_cast<std::size_t>(i)]);
    }
    at += 8 + std::size_t{size};
  }
  return std::nullopt;
}

struct CutBankCase {
  const char* name;
  const char* bankPath; // the bank that is cut
  const char* cutAt;    // the chunk the bank ends before; null: the bank stays whole
  std::vector<std::string> said;
};

void PrintTo(const CutBankCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kMainBankLine =
    std::string("quillmere: ") + CSoundManager::kMainBankPath +
    ": holds none of the game's sound events (cut short, or a bank of another game); the game goes on "
    "without its sounds";

// The init bank's buses carry every sound: without them the main bank cannot load,
// and the line names the init bank as the cause rather than the main bank.
const std::string kInitBankLine =
    std::string("quillmere: ") + CSoundManager::kInitBankPath +
    ": holds no master bus (cut short, or a bank of another game); the game goes on without its sounds";
const std::string kMainBankAfterInitLine =
    std::string("quillmere: ") + CSoundManager::kMainBankPath + ": cannot load without the init bank " +
    CSoundManager::kInitBankPath + "; the game goes on without its sounds";

class SoundManagerCutBank : public ::testing::TestWithParam<CutBankCase> {
protected:
  void SetUp() override { ClearNotedUnusableFiles(); }
  // What the game said is process-wide: the next test starts without it.
  void TearDown() override { ClearNotedUnusableFiles(); }
};

TEST_P(SoundManagerCutBank, TheStartSaysWhenTheGameGetsNoSound) {
  const CutBankCase& c = GetParam();
  quill::test::TempDir bin;
  std::string error;
  ASSERT_TRUE(quill::tools::WriteSampleBanks(bin.Path(), error)) << error;
  const fs::path bank = bin.Path() / c.bankPath;
  if (c.cutAt != nullptr) {
    std::ifstream in(bank, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<std::uintmax_t> cut = ChunkStart(bytes, c.cutAt);
    ASSERT_TRUE(cut.has_value()) << "the sample bank has no chunk " << c.cutAt;
    fs::resize_file(bank, *cut);
  }
  const quill::test::ScopedWorkingDir working(bin.Path());
  const quill::test::ScopedEnv audio("QUILL_AUDIO", "null");

  CSoundEngineApi api;
  const quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;
  manager.Start();
  EXPECT_EQ(NotedUnusableFiles(), c.said);
  // The game plays on: its sounds are posted as ever, and its shut-down ends.
  manager.PlayEvent(66);
  EXPECT_EQ(api.RenderAudio(), SND_Success);
  manager.Shutdown();
  EXPECT_FALSE(api.IsInitialized());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SoundManagerCutBank,
    ::testing::Values(CutBankCase{"Whole", CSoundManager::kMainBankPath, nullptr, {}},
                      CutBankCase{
                          "CutBeforeItsEvents", CSoundManager::kMainBankPath, "HIRC", {kMainBankLine}},
                      CutBankCase{"HeaderOnly", CSoundManager::kMainBankPath, "DIDX", {kMainBankLine}},
                      CutBankCase{"InitBankCutBeforeItsBuses",
                                  CSoundManager::kInitBankPath,
                                  "HIRC",
                                  {kInitBankLine, kMainBankAfterInitLine}},
                      CutBankCase{"InitBankHeaderOnly",
                                  CSoundManager::kInitBankPath,
                                  "STMG",
                                  {kInitBankLine, kMainBankAfterInitLine}}),
    [](const ::testing::TestParamInfo<CutBankCase>& info) { return std::string(info.param.name); });

} // namespace
