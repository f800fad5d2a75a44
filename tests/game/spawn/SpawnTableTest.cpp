/*
 * Checks how XML spawn tables become a SpawnTable, whose doors and spawnPoints halves are both
 * indexed by level and then by wave. The parsing tests hand text to ReadSpawnTable in memory and
 * look at its return value, its error string and both halves. The last test goes through
 * LoadSpawnTable and real files instead, where failures show up in the recorded message boxes and
 * file notes. Those records outlive a single load, so the test clears them around its steps.
 */
#include "game/spawn/SpawnTable.h"

#include "engine/base/FileNotice.h"
#include "platform/system/MessageBox.h"
#include "support/TempDir.h"
#include "tools/formats/SpawnTableWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::test {
namespace {

using Retiree = tools::SpawnTableFile::Retiree;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Flattens a wave to one string of (entrance,type) pairs, so a single comparison covers the
// number, content and order of its entries.
std::string EntriesOf(const SpawnWave& wave) {
  std::string out;
  for (const SpawnEntry& entry : wave.entries) {
    out += "(" + std::to_string(entry.entrance) + "," + std::to_string(entry.type) + ")";
  }
  return out;
}

TEST(SpawnTable, DoorAndPointEntriesGoToTheirOwnHalfInFileOrder) {
  tools::SpawnTableFile file;
  tools::SpawnTableFile::Wave wave;
  wave.time = 42.5f;
  wave.min = 4;
  wave.retirees = {Retiree{0, 1}, Retiree{-1, 2}, Retiree{0, 3}, Retiree{1, 2}, Retiree{-3, 1}};
  tools::SpawnTableFile::Wave second;
  second.min = -2;
  // The second wave has no retirees and the second level no waves. Both must still take up their
  // place, or the same indexes would no longer mean the same wave in the two halves.
  file.levels = {{wave, second}, {}};
  SpawnTable table;
  std::string error;
  ASSERT_TRUE(ReadSpawnTable(Bytes(tools::WriteSpawnTable(file)), table, error)) << error;
  ASSERT_EQ(table.doors.size(), 2u);
  ASSERT_EQ(table.spawnPoints.size(), 2u);
  ASSERT_EQ(table.doors[0].size(), 2u);
  EXPECT_TRUE(table.doors[1].empty());
  EXPECT_EQ(EntriesOf(table.doors[0][0]), "(0,1)(0,3)(1,2)");
  EXPECT_EQ(EntriesOf(table.spawnPoints[0][0]), "(-1,2)(-3,1)");
  // Time and min belong to the wave, not to its entries, so each half carries its own copy, even
  // for a wave without entries.
  for (const auto* half : {&table.doors, &table.spawnPoints}) {
    EXPECT_EQ((*half)[0][0].time, 42.5f);
    EXPECT_EQ((*half)[0][0].min, 4);
    EXPECT_EQ((*half)[0][1].min, -2);
    EXPECT_TRUE((*half)[0][1].entries.empty());
  }
}

// Entries of a kind no retiree has are left out when the table is read.
struct KindCase {
  const char* name;
  // Attribute text rather than a number, so that a case can hold letters or a value too large for
  // 32 bits.
  const char* type;
  bool kept;
};

// GoogleTest finds this by argument lookup and prints the case's name when a test fails.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class SpawnTableKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(SpawnTableKindTest, KeepsOnlyTheThreeKinds) {
  // The same type is written once for a door and once for a point, so each half should hold one
  // entry or none.
  const std::string xml = std::string("<S><Level><Wave><Retiree entrance=\"0\" type=\"") + GetParam().type +
                          "\"/><Retiree entrance=\"-1\" type=\"" + GetParam().type +
                          "\"/></Wave></Level></S>";
  SpawnTable table;
  std::string error;
  // An unknown kind drops its entry without failing the read, and the wave stays, which the [0][0]
  // lookups below depend on.
  ASSERT_TRUE(ReadSpawnTable(Bytes(xml), table, error));
  const std::size_t expected = GetParam().kept ? 1u : 0u;
  EXPECT_EQ(table.doors[0][0].entries.size(), expected);
  EXPECT_EQ(table.spawnPoints[0][0].entries.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpawnTableKindTest,
                         ::testing::Values(KindCase{"Waddler", "1", true}, KindCase{"Walker", "2", true},
                                           KindCase{"Wheeler", "3", true}, KindCase{"Zero", "0", false},
                                           KindCase{"Four", "4", false}, KindCase{"Negative", "-1", false},
                                           KindCase{"NotANumber", "abc", false},
                                           KindCase{"Huge", "99999999999", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A table that cannot be read leaves both halves empty.
struct BadCase {
  const char* name;
  std::string text;
  // True if the read must return false and set an error. Empty text and a lone declaration
  // succeed, yet give no levels.
  bool refused;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class SpawnTableBadTextTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(SpawnTableBadTextTest, LeavesTheTableEmpty) {
  SpawnTable table;
  // Three stale levels beforehand show that the reader clears what the table held, even when it
  // fails.
  table.doors.resize(3);
  std::string error;
  EXPECT_EQ(ReadSpawnTable(Bytes(GetParam().text), table, error), !GetParam().refused);
  EXPECT_EQ(error.empty(), !GetParam().refused);
  EXPECT_TRUE(table.doors.empty());
  EXPECT_TRUE(table.spawnPoints.empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, SpawnTableBadTextTest,
                         ::testing::Values(BadCase{"Empty", "", false},
                                           BadCase{"Unclosed", "<S><Level><Wave>", true},
                                           BadCase{"Cut", "<S><Level><Wa", true},
                                           BadCase{"Mismatched", "<S><Level></Wave></S>", true},
                                           BadCase{"DeclarationOnly", "<?xml version=\"1.0\"?>", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing table is no damaged one: no box, but a line on standard error, since the
// level select then lists no wave to play.
TEST(SpawnTable, AMissingFileIsEmptyAndADamagedOneSaysSo) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Bin");
  // The table's path starts with "../", so it resolves from Bin to the resources folder beside it.
  const ScopedWorkingDir cwd(dir.Path() / "Bin");
  plat::ClearRecordedMessageBoxes();
  ClearNotedUnusableFiles();
  SpawnTable missing = LoadSpawnTable(kSpawnTablePath);
  EXPECT_TRUE(missing.doors.empty());
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_EQ(NotedUnusableFiles(),
            std::vector<std::string>{"quillmere: ../resources/scripts/Spawn.xml: no such "
                                     "file; no wave can be played"});
  ClearNotedUnusableFiles();
  dir.Write("resources/scripts/Spawn.xml", "<S><Level><Wave></S>");
  SpawnTable damaged = LoadSpawnTable(kSpawnTablePath);
  EXPECT_TRUE(damaged.doors.empty());
  EXPECT_TRUE(damaged.spawnPoints.empty());
  // The boxes were not cleared after the first load, which recorded none, so this one comes from
  // the damaged file.
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].caption, "Error");
  plat::ClearRecordedMessageBoxes();
}

} // namespace
} // namespace quill::test
