// The game's sound manager over the real engine and the sample tree's banks, one bank
// replaced by what is no bank file: nothing, a folder, or a named pipe. The start says
// once which bank gives the game no sound and what stands in its place, and the game
// goes on and shuts down.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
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

enum class InPlace { Nothing, Folder, Pipe };

// `said` is the complete list of notes in the order they are made: an init bank case expects the
// init bank's line first and the main bank's second.
struct BankPlaceCase {
  const char* name;
  const char* bankPath;
  InPlace inPlace;
  std::vector<std::string> said;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of a dump of the struct.
void PrintTo(const BankPlaceCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Line(const char* bank, const std::string& why) {
  return std::string("quillmere: ") + bank + ": " + why + "; the game goes on without its sounds";
}

// The second line of every init bank case: the main bank is intact there, yet it cannot load
// alone.
const std::string kMainAfterInit =
    Line(CSoundManager::kMainBankPath,
         std::string("cannot load without the init bank ") + CSoundManager::kInitBankPath);

class SoundManagerBankPlace : public ::testing::TestWithParam<BankPlaceCase> {
protected:
  // Clearing beforehand too keeps notes from other suites in the same process out of the exact
  // comparison.
  void SetUp() override { ClearNotedUnusableFiles(); }
  // What the game said is process-wide: the next test starts without it.
  void TearDown() override { ClearNotedUnusableFiles(); }
};

TEST_P(SoundManagerBankPlace, TheStartSaysWhatStandsInTheBanksPlace) {
  const BankPlaceCase& c = GetParam();
  quill::test::TempDir bin;
  std::string error;
  ASSERT_TRUE(quill::tools::WriteSampleBanks(bin.Path(), error)) << error;
  const fs::path bank = bin.Path() / c.bankPath;
  // The written bank has to go first in every case: mkfifo fails with EEXIST on a path that
  // exists, and a folder cannot take a file's name.
  fs::remove(bank);
  if (c.inPlace == InPlace::Folder) {
    fs::create_directory(bank);
  } else if (c.inPlace == InPlace::Pipe) {
    // Nothing here opens the pipe for writing, so a plain blocking open for reading would hang the
    // start instead of failing.
    ASSERT_EQ(mkfifo(bank.c_str(), 0600), 0);
  }
  // The bank path joined to the temporary folder above is the one the manager uses as it stands,
  // so the working directory must change before the start.
  const quill::test::ScopedWorkingDir working(bin.Path());
  const quill::test::ScopedEnv audio("QUILL_AUDIO", "null");

  // Declared before the services that hold its address, so it is destroyed after them.
  CSoundEngineApi api;
  const quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;
  manager.Start();
  // Comparing whole lists also fails on a repeated line or a swapped order.
  EXPECT_EQ(NotedUnusableFiles(), c.said);
  manager.PlayEvent(0);
  // A bank that did not load leaves the engine itself running, so rendering still succeeds.
  EXPECT_EQ(api.RenderAudio(), SND_Success);
  manager.Shutdown();
  EXPECT_FALSE(api.IsInitialized());
}

INSTANTIATE_TEST_SUITE_P(
    Places, SoundManagerBankPlace,
    ::testing::Values(BankPlaceCase{"MainBankMissing",
                                    CSoundManager::kMainBankPath,
                                    InPlace::Nothing,
                                    {Line(CSoundManager::kMainBankPath, "no such file")}},
                      BankPlaceCase{"MainBankAFolder",
                                    CSoundManager::kMainBankPath,
                                    InPlace::Folder,
                                    {Line(CSoundManager::kMainBankPath, "Is a directory")}},
                      BankPlaceCase{"MainBankAPipe",
                                    CSoundManager::kMainBankPath,
                                    InPlace::Pipe,
                                    {Line(CSoundManager::kMainBankPath, "not a regular file")}},
                      BankPlaceCase{"InitBankMissing",
                                    CSoundManager::kInitBankPath,
                                    InPlace::Nothing,
                                    {Line(CSoundManager::kInitBankPath, "no such file"), kMainAfterInit}},
                      BankPlaceCase{"InitBankAFolder",
                                    CSoundManager::kInitBankPath,
                                    InPlace::Folder,
                                    {Line(CSoundManager::kInitBankPath, "Is a directory"), kMainAfterInit}},
                      BankPlaceCase{
                          "InitBankAPipe",
                          CSoundManager::kInitBankPath,
                          InPlace::Pipe,
                          {Line(CSoundManager::kInitBankPath, "not a regular file"), kMainAfterInit}}),
    [](const ::testing::TestParamInfo<BankPlaceCase>& info) { return std::string(info.param.name); });

} // namespace
