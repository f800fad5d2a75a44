/*
 * Checks the same counting rules in two ways: Count takes XML text directly and returns one wave
 * count per level, while Init loads the table from disk into an object. The parameterized cases
 * need no files, so only the last test sets up directories.
 */
#include "flow/states/CSpawnTableCounts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::test {
namespace {

struct CountsCase {
  const char* name;
  std::string xml;
  std::vector<std::uint32_t> waves;
};

class SpawnTableCountsTest : public ::testing::TestWithParam<CountsCase> {};

TEST_P(SpawnTableCountsTest, CountsLevelsAndWaves) {
  // Comparing whole vectors checks the number of levels, their order and each wave count together.
  EXPECT_EQ(CSpawnTableCounts::Count(GetParam().xml), GetParam().waves);
}

// An expected {0} means one level without waves, while {} means no levels. In
// other_elements_ignored the Wave under Extra is outside any Level, so the result stays {1}.
INSTANTIATE_TEST_SUITE_P(
    Tables, SpawnTableCountsTest,
    ::testing::Values(CountsCase{"two_levels",
                                 "<S><Level><Wave/><Wave/></Level><Level><Wave time=\"3\"/></Level></S>",
                                 {2, 1}},
                      CountsCase{"other_elements_ignored",
                                 "<Any><Note/><Level><Bonus/><Wave/></Level><Extra><Wave/></Extra></Any>",
                                 {1}},
                      CountsCase{"level_without_waves", "<S><Level/></S>", {0}},
                      CountsCase{"no_element", "<?xml version=\"1.0\"?>", {}},
                      CountsCase{"not_xml", "Level Wave", {}}, CountsCase{"unclosed", "<S><Level><Wave>", {}},
                      CountsCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpawnTableCounts, InitReadsTheTableAfreshAndForgetsAMissingOne) {
  TempDir dir;
  dir.Write("resources/scripts/Spawn.xml", "<S><Level><Wave/><Wave/><Wave/></Level></S>");
  std::filesystem::create_directories(dir.Path() / "Bin");
  const ScopedWorkingDir cwd(dir.Path() / "Bin");
  CSpawnTableCounts table;
  table.Init();
  EXPECT_EQ(table.LevelCount(), 1u);
  EXPECT_EQ(table.WaveCount(0), 3u);
  EXPECT_EQ(table.WaveCount(1), 0u);
  std::filesystem::remove(dir.Path() / "resources/scripts/Spawn.xml");
  // The object still holds one level here, so a count of 0 afterwards proves that a failed read
  // clears it.
  table.Init();
  EXPECT_EQ(table.LevelCount(), 0u);
}

} // namespace
} // namespace quill::test
