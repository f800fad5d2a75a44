/*
 * Writes small spawn tables to disk, loads them through CSpawnManagerTable and checks the level
 * and wave counts it reports. Each case puts its XML in a temporary directory, enters the Bin
 * folder beside resources, calls Init and then queries the table. A separate test calls Init twice
 * on one object to show that the second read replaces the first.
 */
#include "flow/states/CSpawnManagerTable.h"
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

void PrintTo(const CountsCase& c, std::ostream* os) {
  *os << c.name;
}

// The level select's counts of the table the spawn manager reads.
class SpawnManagerTableTest : public ::testing::TestWithParam<CountsCase> {
protected:
  // Bin has to exist before CountsOf makes it the working directory.
  void SetUp() override { std::filesystem::create_directories(dir_.Path() / "Bin"); }
  std::vector<std::uint32_t> CountsOf(const std::string& xml) {
    dir_.Write("resources/scripts/Spawn.xml", xml);
    const ScopedWorkingDir cwd(dir_.Path() / "Bin");
    table_.Init();
    std::vector<std::uint32_t> waves;
    for (std::uint32_t level = 0; level < table_.LevelCount(); ++level) {
      waves.push_back(table_.WaveCount(level));
    }
    // The index one past the last level must give 0; with an empty table that is WaveCount(0).
    EXPECT_EQ(table_.WaveCount(table_.LevelCount()), 0u);
    return waves;
  }

  TempDir dir_;
  CSpawnManagerTable table_;
};

TEST_P(SpawnManagerTableTest, CountsLevelsAndWaves) {
  EXPECT_EQ(CountsOf(GetParam().xml), GetParam().waves);
}

// An unclosed table yields no levels at all, not the one level already opened.
INSTANTIATE_TEST_SUITE_P(
    Tables, SpawnManagerTableTest,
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

TEST(SpawnManagerTable, InitReadsTheTableAfreshAndForgetsAMissingOne) {
  TempDir dir;
  dir.Write("resources/scripts/Spawn.xml", "<S><Level><Wave/><Wave/><Wave/></Level></S>");
  std::filesystem::create_directories(dir.Path() / "Bin");
  const ScopedWorkingDir cwd(dir.Path() / "Bin");
  CSpawnManagerTable table;
  table.Init();
  EXPECT_EQ(table.LevelCount(), 1u);
  EXPECT_EQ(table.WaveCount(0), 3u);
  EXPECT_EQ(table.WaveCount(1), 0u);
  // As a signed 32-bit number this index is negative, so a signed bounds check would let it
  // through.
  EXPECT_EQ(table.WaveCount(0x80000000u), 0u);
  std::filesystem::remove(dir.Path() / "resources/scripts/Spawn.xml");
  table.Init();
  EXPECT_EQ(table.LevelCount(), 0u);
}

} // namespace
} // namespace quill::test
