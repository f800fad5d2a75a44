// Banks loaded, unloaded and prepared by the names callers pass: paths with folders,
// dots and no extension, read from files in a temporary folder through the game's hook.
#include <gtest/gtest.h>

#include <string>

#include "platform/system/CodePage.h"
#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

// A bank whose sound `mediaID + 500` plays its one medium.
BankPlan OneMedium(SndUniqueID bankID, SndUniqueID mediaID) {
  BankPlan plan;
  plan.bankID = bankID;
  plan.media = {Medium(mediaID, 300)};
  plan.sounds = {{mediaID + 500, mediaID}};
  return plan;
}

struct NameCase {
  const char* label;
  const char* name;     // as the caller passes it
  const char* stem;     // what the bank's ID is the ID of
  const char* file;     // where the bank lies, under the base folder
  const char* bankPath; // the hook's bank folder, or null
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class BankByNameTest : public BankEngineFixture, public ::testing::WithParamInterface<NameCase> {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    if (GetParam().bankPath != nullptr) {
      ASSERT_EQ(hook.SetBankPath(plat::Utf8ToUtf16(GetParam().bankPath).c_str()), SND_Success);
      // The bank folder must exist for a path that climbs out of it.
      WriteBank(WriteBankPlan(OneMedium(1, 1)), std::string(GetParam().bankPath) + "unused.bnk");
    }
    WriteBank(WriteBankPlan(OneMedium(ExpectedID(), kMedium)), GetParam().file);
  }
  static SndUniqueID ExpectedID() { return SND::SoundEngine::GetIDFromString(GetParam().stem); }
  void ExpectPlayable() {
    FakeBankSource& source = NewSource();
    EXPECT_TRUE(source.Play(kMedium)) << "the bank of the name, from its file";
    EXPECT_TRUE(source.HoldsItsMedium());
    source.End();
  }
  static constexpr SndUniqueID kMedium = 40;
};

// Loaded by its name, the bank has the ID of the name without its extension, the file
// the caller named is read, a second load finds it loaded, and the same name unloads it.
TEST_P(BankByNameTest, LoadsTheNamedFileUnderTheIDOfItsStemAndUnloadsByTheSameName) {
  SndUniqueID id = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(GetParam().name, kSndInvalidPoolId, id), SND_Success);
  EXPECT_EQ(id, ExpectedID());
  ExpectPlayable();
  SndUniqueID again = 0;
  EXPECT_EQ(SND::SoundEngine::LoadBank(plat::Utf8ToUtf16(GetParam().name).c_str(), kSndInvalidPoolId, again),
            SND_BankAlreadyLoaded);
  EXPECT_EQ(again, id);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(GetParam().name), SND_Success);
  ExpectNoBank();
}

TEST_P(BankByNameTest, PreparesTheNamedFileAndUnpreparesByTheSameName) {
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, GetParam().name, SndBankContent_All),
            SND_Success);
  ExpectPlayable();
  SndBankSlotInfo info;
  EXPECT_TRUE(BankInfo(ExpectedID(), info));
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, GetParam().name), SND_Success);
  ExpectNoBank();
}

INSTANTIATE_TEST_SUITE_P(
    Names, BankByNameTest,
    ::testing::Values(
        NameCase{"Plain", "Init.bnk", "Init", "Init.bnk", nullptr},
        NameCase{"NoExtension", "Init", "Init", "Init.bnk", nullptr},
        NameCase{"InAFolder", "Banks/Init.bnk", "Banks/Init", "Banks/Init.bnk", nullptr},
        NameCase{"CurrentFolder", "./Init.bnk", "./Init", "Init.bnk", nullptr},
        NameCase{"ParentFolder", "../Banks/X.bnk", "../Banks/X", "Banks/X.bnk", "Game/"},
        NameCase{"DottedFolder", "v1.2/Music.bnk", "v1.2/Music", "v1.2/Music.bnk", nullptr},
        NameCase{"DottedFolderNoExtension", "v1.2/Music", "v1.2/Music", "v1.2/Music.bnk", nullptr},
        NameCase{"BackslashDottedFolder", "v1.2\\Music.bnk", "v1.2\\Music", "v1.2/Music.bnk", nullptr},
        NameCase{"TwoExtensions", "Music.v2.bnk", "Music.v2", "Music.v2.bnk", nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

class DottedFolderTest : public BankEngineFixture {};

// Two banks in dotted folders are two banks, and neither is taken for a bank named by
// the text before the first dot.
TEST_F(DottedFolderTest, BanksInDottedFoldersAreNotTakenForOneAnother) {
  WriteBank(WriteBankPlan(OneMedium(SND::SoundEngine::GetIDFromString("v1"), 70)), "v1.bnk");
  WriteBank(WriteBankPlan(OneMedium(SND::SoundEngine::GetIDFromString("v1.2/A"), 71)), "v1.2/A.bnk");
  WriteBank(WriteBankPlan(OneMedium(SND::SoundEngine::GetIDFromString("v1.3/B"), 72)), "v1.3/B.bnk");
  SndUniqueID first = 0;
  SndUniqueID second = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank("v1.2/A.bnk", kSndInvalidPoolId, first), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank("v1.3/B.bnk", kSndInvalidPoolId, second), SND_Success);
  EXPECT_NE(first, second);
  SndMediaEntryInfo medium;
  EXPECT_TRUE(MediaInfo(71, medium));
  EXPECT_TRUE(MediaInfo(72, medium));
  EXPECT_FALSE(MediaInfo(70, medium)) << "the bank v1.bnk was read in place of a named one";
  EXPECT_EQ(SND::SoundEngine::ClearBanks(), SND_Success);
  ExpectNoBank();
}

struct ClimbingNameCase {
  const char* label;
  std::string name;
};
void PrintTo(const ClimbingNameCase& c, std::ostream* os) {
  *os << c.label;
}

class BankNameChunkTest : public BankEngineFixture, public ::testing::WithParamInterface<ClimbingNameCase> {};

// A bank's names chunk names another bank with a path that climbs out of the base folder:
// the name is not taken, and the other bank comes from the file of its ID, not from a
// file beside the base folder.
TEST_P(BankNameChunkTest, ANameThatClimbsOutOfTheBaseFolderIsNotTaken) {
  constexpr SndUniqueID kNaming = 100;
  constexpr SndUniqueID kNamed = 101;
  ASSERT_EQ(hook.SetBasePath(plat::Utf8ToUtf16(dir.Str() + "/Base/").c_str()), SND_Success);
  tools::SndBankWriter naming = WriteBankPlan(OneMedium(kNaming, 10));
  naming.BankNames({{1, {{kNamed, GetParam().name}}}});
  WriteBank(naming, "Base/100.bnk");
  WriteBank(WriteBankPlan(OneMedium(kNamed, 20)), "Base/101.bnk");
  WriteBank(WriteBankPlan(OneMedium(kNamed, 30)), "101.bnk");  // outside the base folder
  WriteBank(WriteBankPlan(OneMedium(1, 1)), "Base/Sub/1.bnk"); // a folder to climb out of
  ASSERT_EQ(SND::SoundEngine::LoadBank(kNaming, kSndInvalidPoolId), SND_Success);

  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kNamed, SndBankContent_All), SND_Success);
  SndMediaEntryInfo medium;
  EXPECT_TRUE(MediaInfo(20, medium)) << "the bank of the ID, in the base folder";
  EXPECT_FALSE(MediaInfo(30, medium)) << "a file outside the base folder was read";
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kNamed), SND_Success);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kNaming), SND_Success);
  ExpectNoBank();
}

INSTANTIATE_TEST_SUITE_P(Names, BankNameChunkTest,
                         ::testing::Values(ClimbingNameCase{"Parent", "../101"},
                                           ClimbingNameCase{"ParentWithBackslash", "..\\101"},
                                           ClimbingNameCase{"ThroughAFolder", "Sub/../../101"}),
                         [](const ::testing::TestParamInfo<ClimbingNameCase>& info) {
                           return std::string(info.param.label);
                         });

} // namespace
} // namespace quill::test
