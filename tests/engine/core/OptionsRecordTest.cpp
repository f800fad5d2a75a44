/*
 * Checks the options save file: its byte layout, how much of a short file is used, which screen
 * sizes are accepted, and how the file is replaced on disk. HandWritten and Expected describe the
 * same record, once as bytes and once as fields, so reading and writing are each tested against a
 * source that does not use the code under test. The file tests run from a Bin folder inside a
 * temporary one, because the path starts one level up. A change to the layout has to be made in
 * both helpers and in the sizes and offsets used below.
 */
#include "engine/core/OptionsRecord.h"

#include "platform/system/ByteWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using quill::test::ScopedWorkingDir;
using quill::test::TempDir;

constexpr char kFile[] = "../Resources/Saves/OptionsSave.bin";

// A record whose every field differs from the defaults, written by hand in file order.
std::vector<std::uint8_t> HandWritten() {
  // Five 4-byte values fill offsets 0 to 19, width and height 20 to 27, the two single bytes 28
  // and 29, and the last three values 30 to 41.
  plat::ByteWriter w;
  w.U32(80).U32(60).U32(40).U32(20).I32(-7).U32(1280).U32(720).U8(0).U8(1).I32(3).I32(-1).I32(0x104);
  return w.Take();
}

OptionsRecord Expected() {
  OptionsRecord r;
  r.masterVolume = 80;
  r.musicVolume = 60;
  r.effectsVolume = 40;
  r.voicesVolume = 20;
  r.gamma = -7;
  r.width = 1280;
  r.height = 720;
  r.windowed = 0;
  r.verticalSync = 1;
  r.shadowQuality = 3;
  r.shadowBlur = -1;
  r.screenFilter = 0x104;
  return r;
}

std::string Slurp(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct SizeCase {
  const char* name;
  std::size_t size;
  bool found;
  OptionsReach reach;
};

class OptionsFileSizes : public ::testing::TestWithParam<SizeCase> {};

// What each length of file gives: the screen part needs 29 bytes, the record 42;
// bytes after the record are ignored, and fields past the end keep their defaults.
TEST_P(OptionsFileSizes, ReachAndFields) {
  const SizeCase& k = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Bin");
  ScopedWorkingDir cwd(dir.Path() / "Bin");
  std::vector<std::uint8_t> bytes = HandWritten();
  // Cuts the record for the short cases and adds a 0x7F byte for the 43-byte one.
  bytes.resize(k.size, 0x7F);
  // Missing and Empty both have size 0; only Empty puts a file on disk, which is what found tells
  // apart.
  if (k.found) {
    dir.Write("Resources/Saves/OptionsSave.bin", std::string(bytes.begin(), bytes.end()));
  }
  const OptionsFileContent content = ReadOptionsFile(kFile);
  EXPECT_EQ(content.found, k.found);
  EXPECT_EQ(content.reach, k.reach);
  const OptionsRecord expected = Expected();
  // The longest reach is tested first, since a whole record also satisfies the screen-part
  // condition.
  if (k.size >= OptionsRecord::kSize) {
    EXPECT_EQ(content.record, expected);
  } else if (k.size >= OptionsRecord::kScreenPartSize) {
    EXPECT_EQ(content.record.width, expected.width);
    EXPECT_EQ(content.record.height, expected.height);
    EXPECT_EQ(content.record.windowed, expected.windowed);
    // At 41 bytes the filter, which starts at offset 38, has three of its four bytes; a partly
    // present field is not used.
    EXPECT_EQ(content.record.screenFilter, OptionsRecord{}.screenFilter) << "past the end: the default";
  } else if (k.size == 0) {
    EXPECT_EQ(content.record, OptionsRecord{});
  } else {
    // With 28 bytes gamma at offset 16 is complete, while the windowed byte at offset 28 is the
    // first one missing.
    EXPECT_EQ(content.record.gamma, expected.gamma) << "what was there is read";
    EXPECT_EQ(content.record.windowed, OptionsRecord{}.windowed) << "the cut field keeps its default";
  }
}

// A file cut inside the height: the windowed byte after it is not taken from the
// height's bytes.
TEST(OptionsRecord, NothingIsReadPastACutField) {
  std::vector<std::uint8_t> bytes = HandWritten();
  // 25 bytes hold the width and just the first byte of the height. That byte is 0xD0, the low byte
  // of 720, and would turn up in windowed if reading went on after the cut.
  bytes.resize(25);
  OptionsRecord record;
  EXPECT_EQ(ParseOptionsRecord(bytes, record), OptionsReach::None);
  EXPECT_EQ(record.width, 1280u);
  EXPECT_EQ(record.height, OptionsRecord{}.height);
  EXPECT_EQ(record.windowed, OptionsRecord{}.windowed);
  EXPECT_EQ(record.verticalSync, OptionsRecord{}.verticalSync);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OptionsFileSizes,
                         ::testing::Values(SizeCase{"Missing", 0, false, OptionsReach::None},
                                           SizeCase{"Empty", 0, true, OptionsReach::None},
                                           SizeCase{"Bytes28", 28, true, OptionsReach::None},
                                           SizeCase{"Bytes29", 29, true, OptionsReach::Screen},
                                           SizeCase{"Bytes41", 41, true, OptionsReach::Screen},
                                           SizeCase{"Bytes42", 42, true, OptionsReach::Whole},
                                           SizeCase{"Bytes43", 43, true, OptionsReach::Whole}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptionsRecord, WritesFortyTwoBytesWithTheChoicesUnaligned) {
  const std::vector<std::uint8_t> bytes = SerializeOptionsRecord(Expected());
  // The two single bytes put the shadow quality at offset 30, which is not a multiple of four. A
  // struct copied whole would usually be padded there, so the fields have to be written one by
  // one.
  EXPECT_EQ(bytes, HandWritten());
  ASSERT_EQ(bytes.size(), 42u);
  // The shadow blur at offset 34: -1 in four bytes.
  EXPECT_EQ(bytes[34], 0xFF);
  EXPECT_EQ(bytes[37], 0xFF);
  // 0x104 is stored low byte first, so 0x04 comes before 0x01.
  EXPECT_EQ(bytes[38], 0x04) << "the filter's low byte at offset 38";
  OptionsRecord back;
  EXPECT_EQ(ParseOptionsRecord(bytes, back), OptionsReach::Whole);
  EXPECT_EQ(back, Expected());
}

// Each side must lie between 1 and 16384, both ends included.
TEST(OptionsRecord, UsableScreenSizes) {
  EXPECT_TRUE(IsUsableScreenSize(1, 1));
  EXPECT_TRUE(IsUsableScreenSize(16384, 16384));
  EXPECT_FALSE(IsUsableScreenSize(0, 600));
  EXPECT_FALSE(IsUsableScreenSize(800, 16385));
  // 0xFFFFFFFF is -1 read as a 32-bit unsigned value. Passed as a long long it stays 4294967295,
  // far above the limit, and does not turn back into -1.
  EXPECT_FALSE(IsUsableScreenSize(0xFFFFFFFFll, 600)) << "a negative width read as unsigned";
}

class OptionsFileWrite : public ::testing::Test {
protected:
  OptionsFileWrite() : cwd_(MakeBin()) {}
  std::filesystem::path MakeBin() {
    std::filesystem::create_directories(dir_.Path() / "Bin");
    return dir_.Path() / "Bin";
  }
  // dir_ has to stay before cwd_, whose initializer creates and returns a folder inside it.
  TempDir dir_;
  ScopedWorkingDir cwd_;
};

TEST_F(OptionsFileWrite, ReplacesTheFileByteForByte) {
  // The old file is longer than the 42-byte record, so leftover bytes at its end would show in the
  // comparison.
  dir_.Write("Resources/Saves/OptionsSave.bin", std::string(100, 'x'));
  ASSERT_TRUE(WriteOptionsFile(kFile, Expected()));
  const std::vector<std::uint8_t> expected = HandWritten();
  EXPECT_EQ(Slurp(dir_.Path() / "Resources/Saves/OptionsSave.bin"),
            std::string(expected.begin(), expected.end()));
}

TEST_F(OptionsFileWrite, CreatesNoFolder) {
  // Nothing has created Resources/Saves in this test, so the write has to fail and not make the
  // path itself.
  EXPECT_FALSE(WriteOptionsFile(kFile, Expected()));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "Resources"));
}

TEST_F(OptionsFileWrite, AFailingWriteKeepsTheOldFile) {
  // A file-size limit makes the write fail part way, for root as for anyone.
  dir_.Write("Resources/Saves/OptionsSave.bin", "old save");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process when the limit is passed; ignored, it lets the write
  // return an error instead.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // 16 bytes are fewer than the 42 to be written. Only the soft limit is lowered, so it can be
  // raised again afterwards.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteOptionsFile(kFile, Expected());
  // Limit and signal handler hold for the whole process, so both are put back before any check can
  // report a failure.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(written);
  // The old content survives only if the new bytes do not go over it directly before the write is
  // known to have worked.
  EXPECT_EQ(Slurp(dir_.Path() / "Resources/Saves/OptionsSave.bin"), "old save");
}

} // namespace
