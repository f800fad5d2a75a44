// The game's sound manager over the real engine and the sample tree's banks, one bank
// damaged so that a bus ID in it reads as another: in the init bank a bus then bears
// an ID the main bank's sounds do not name, in the main bank its sounds name a bus the
// init bank does not hold. The main bank fails either way and the engine cannot tell
// which file is at fault, so the start names both; the game goes on and shuts down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

struct RenamedBusCase {
  const char* name;
  const char* bankPath; // the bank whose words of the bus's ID change
  std::uint32_t bus;
  std::vector<std::string> said;
};

const std::string kBothBanksLine = std::string("quillmere: ") + CSoundManager::kMainBankPath +
                                   ": the sound engine cannot load it over the init bank " +
                                   CSoundManager::kInitBankPath +
                                   " (SND_Fail): one of the two is damaged, or they are not of one "
                                   "build; the game goes on without its sounds";

void PrintTo(const RenamedBusCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundManagerInitBankBus : public ::testing::TestWithParam<RenamedBusCase> {
protected:
  void SetUp() override { ClearNotedUnusableFiles(); }
  void TearDown() override { ClearNotedUnusableFiles(); }
};

// Every word of the bank that holds `from` holds `to` instead; false when none did.
bool RenameWord(const fs::path& file, std::uint32_t from, std::uint32_t to) {
  std::vector<char> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  char fromBytes[4];
  char toBytes[4];
  for (int i = 0; i < 4; ++i) {
    fromBytes[i] = static_cast<char>(from >> (8 * i));
    toBytes[i] = static_cast<char>(to >> (8 * i));
  }
  bool found = false;
  for (auto at = bytes.begin();
       (at = std::search(at, bytes.end(), fromBytes, fromBytes + 4)) != bytes.end();) {
    std::copy(toBytes, toBytes + 4, at);
    found = true;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return found && out.good();
}

TEST_P(SoundManagerInitBankBus, TheStartNamesBothBanks) {
  quill::test::TempDir bin;
  std::string error;
  ASSERT_TRUE(quill::tools::WriteSampleBanks(bin.Path(), error)) << error;
  ASSERT_TRUE(RenameWord(bin.Path() / GetParam().bankPath, GetParam().bus, 0x0B05FFFF));
  const quill::test::ScopedWorkingDir working(bin.Path());
  const quill::test::ScopedEnv audio("QUILL_AUDIO", "null");

  CSoundEngineApi api;
  const quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;
  manager.Start();
  EXPECT_EQ(NotedUnusableFiles(), GetParam().said);
  manager.PlayEvent(66);
  EXPECT_EQ(api.RenderAudio(), SND_Success);
  manager.Shutdown();
  EXPECT_FALSE(api.IsInitialized());
}

INSTANTIATE_TEST_SUITE_P(
    Buses, SoundManagerInitBankBus,
    ::testing::Values(
        // Its children follow it within the init bank, and the main bank
        // names it nowhere: both banks load.
        RenamedBusCase{"InitBanksMaster", CSoundManager::kInitBankPath, quill::tools::kSampleMasterBus, {}},
        RenamedBusCase{
            "InitBanksMusic", CSoundManager::kInitBankPath, quill::tools::kSampleMusicBus, {kBothBanksLine}},
        RenamedBusCase{"InitBanksEffects",
                       CSoundManager::kInitBankPath,
                       quill::tools::kSampleEffectsBus,
                       {kBothBanksLine}},
        RenamedBusCase{
            "InitBanksVoice", CSoundManager::kInitBankPath, quill::tools::kSampleVoiceBus, {kBothBanksLine}},
        RenamedBusCase{"MainBanksEffects",
                       CSoundManager::kMainBankPath,
                       quill::tools::kSampleEffectsBus,
                       {kBothBanksLine}}),
    [](const ::testing::TestParamInfo<RenamedBusCase>& info) { return std::string(info.param.name); });

} // namespace
