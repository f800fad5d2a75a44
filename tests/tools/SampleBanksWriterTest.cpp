// The sample tree's sound banks as files: where the game's sound manager looks for them
// from its working folder, the streamed music beside them, and the same bytes each run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/sound/SampleBanks.h"

namespace {

namespace qt = quill::tools;

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> Written(const std::filesystem::path& bin) {
  return {bin / qt::kSampleInitBankPath, bin / qt::kSampleMainBankPath,
          bin / qt::SampleStreamedMusicFileName()};
}

TEST(SampleBanksWriter, WritesBothBanksAndTheStreamedMusicWhereTheGameLooks) {
  quill::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(qt::WriteSampleBanks(dir.Path(), error)) << error;
  for (const std::filesystem::path& path : Written(dir.Path())) {
    const std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 12u) << path;
    // Banks start with their header chunk, the streamed file with its RIFF header.
    const std::string tag(bytes.begin(), bytes.begin() + 4);
    EXPECT_TRUE(tag == "BKHD" || tag == "RIFF") << path << ": " << tag;
  }
  EXPECT_EQ(qt::SampleStreamedMusicFileName(), std::to_string(qt::SampleStreamedMusicFileID()) + ".wav");
}

TEST(SampleBanksWriter, ASecondRunWritesTheSameBytes) {
  quill::test::TempDir first;
  quill::test::TempDir second;
  std::string error;
  ASSERT_TRUE(qt::WriteSampleBanks(first.Path(), error)) << error;
  ASSERT_TRUE(qt::WriteSampleBanks(second.Path(), error)) << error;
  const std::vector<std::filesystem::path> a = Written(first.Path());
  const std::vector<std::filesystem::path> b = Written(second.Path());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(ReadAll(a[i]), ReadAll(b[i])) << a[i].filename();
  }
}

TEST(SampleBanksWriter, EveryEventIsListedOnceWithMusicLoopingOnTheMusicBus) {
  std::set<uint32_t> seen;
  int music = 0;
  for (const qt::SampleEvent& event : qt::SampleBankEvents()) {
    EXPECT_NE(event.eventID, 0u);
    EXPECT_TRUE(seen.insert(event.eventID).second) << std::hex << event.eventID;
    music += event.kind == qt::SampleSoundKind::Music ? 1 : 0;
  }
  // The event table's 84, 14 cue codes, 9 tutorial codes, the prompt and the two of
  // the screens between waves.
  EXPECT_EQ(seen.size(), 84u + 14u + 9u + 1u + 2u);
  // The screens' four pieces of the event table and the three music cues.
  EXPECT_EQ(music, 7);
  EXPECT_EQ(qt::SampleBusOf(qt::SampleSoundKind::Music), qt::kSampleMusicBus);
  EXPECT_EQ(qt::SampleBusOf(qt::SampleSoundKind::Voice), qt::kSampleVoiceBus);
  EXPECT_EQ(qt::SampleBusOf(qt::SampleSoundKind::Effect), qt::kSampleEffectsBus);
}

TEST(SampleBanksWriter, AFolderThatCannotBeMadeIsAnError) {
  quill::test::TempDir dir;
  std::ofstream(dir.Path() / "Source") << "a file where a folder must go";
  std::string error;
  EXPECT_FALSE(qt::WriteSampleBanks(dir.Path(), error));
  EXPECT_NE(error.find("Source"), std::string::npos) << error;
}

} // namespace
