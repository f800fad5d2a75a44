#include "game/level/XmlTable.h"
#include "game/level/LevelObjectNames.h"
#include "game/spawn/SpawnTable.h"
#include "platform/system/File.h"
#include "platform/system/MessageBox.h"
#include "support/TempDir.h"
#include "tools/memory/GuardedBytes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// The game's two XML tables, each read from its place in a resource tree as the game
// reads it: what it holds (empty or not) and the boxes it showed.
enum class Table { LevelObjects, Spawn };

struct TableRead {
  bool empty = true;
  std::vector<std::string> boxes;
};

TableRead LoadTable(Table table, const std::string& text) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Bin");
  const ScopedWorkingDir cwd(dir.Path() / "Bin");
  dir.Write(table == Table::Spawn ? "resources/scripts/Spawn.xml" : "Resources/Scripts/LevelObjects.xml",
            text);
  plat::ClearRecordedMessageBoxes();
  TableRead read;
  if (table == Table::Spawn) {
    const SpawnTable spawn = LoadSpawnTable(kSpawnTablePath);
    read.empty = spawn.doors.empty() && spawn.spawnPoints.empty();
  } else {
    read.empty = LoadLevelObjectNames(kLevelObjectNamesPath).empty();
  }
  for (const plat::MessageBoxRecord& box : plat::RecordedMessageBoxes()) {
    read.boxes.push_back(box.caption + ": " + box.text);
  }
  plat::ClearRecordedMessageBoxes();
  return read;
}

std::string DamagedBox(Table table, const std::string& reason) {
  return table == Table::Spawn
             ? "Error: Spawn table \"../resources/scripts/Spawn.xml\" is damaged: " + reason
             : "Error: Level object table \"../Resources/Scripts/LevelObjects.xml\" is damaged: " + reason;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Inputs that once made the fuzz targets read past the text they gave TinyXML: both end
// inside a character whose first byte announces more bytes than are left. After a NUL
// the text ends, so the same input followed by a NUL and more markup (which TinyXML,
// once past the end, would go on reading) is refused alike.
struct CrashCase {
  const char* name;
  Table table;
  const char* file; // under fuzz/crashes/
  std::string reason;
  std::string afterNul;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

std::string CrashInput(const CrashCase& c) {
  const auto bytes = plat::ReadWholeFile(std::string(QUILL_FUZZ_CRASHES_DIR) + "/" + c.file);
  if (!bytes) {
    ADD_FAILURE() << "no crash input " << c.file;
    return {};
  }
  return std::string(bytes->begin(), bytes->end());
}

class XmlTableCrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(XmlTableCrashTest, IsRefusedWithTheReadersMessage) {
  const CrashCase& c = GetParam();
  const std::string input = CrashInput(c);
  ASSERT_FALSE(input.empty());
  for (const std::string& text : {input, input + '\0' + c.afterNul}) {
    const TableRead read = LoadTable(c.table, text);
    EXPECT_TRUE(read.empty);
    EXPECT_EQ(read.boxes, std::vector<std::string>{DamagedBox(c.table, c.reason)}) << text.size() << " bytes";
  }
}

// TinyXML is a library of the system, which no sanitizer watches: the text it is handed
// lies right before a page that faults when touched, so that a step past the text is
// seen, whatever lies after the block in the heap.
TEST_P(XmlTableCrashTest, TinyXmlReadsNothingPastTheTextItIsHanded) {
  const CrashCase& c = GetParam();
  const std::string input = CrashInput(c);
  ASSERT_FALSE(input.empty());
  const std::string text = XmlTableText(Bytes(input));
  tools::GuardedBytes guarded(text.size());
  TiXmlDocument document;
  document.Parse(guarded.Place(text));
  EXPECT_TRUE(document.Error());
  EXPECT_EQ(std::string(document.ErrorDesc()) + " (line " + std::to_string(document.ErrorRow()) + ")",
            c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    FoundByFuzzing, XmlTableCrashTest,
    ::testing::Values(CrashCase{"LevelObjectsEndingInsideACharacter", Table::LevelObjects,
                                "fuzz_level_object_names/crash-efd3f36bd0b9d390e274c4a2ea4ee0093cf83d39",
                                "Error reading Element value. (line 0)", "xx</ot></object>"},
                      CrashCase{"SpawnTableEndingInsideACharacter", Table::Spawn,
                                "fuzz_spawn_table/crash-e18f660c6df22b69c3dc87c3a07e8b026791d4cf",
                                "Error reading Element value. (line 0)", "</Level>"}),
    [](const auto& info) { return std::string(info.param.name); });

// TinyXML reads each element inside the one around it by a call of its own, so tens of
// thousands of nested elements run the stack out: a table of more elements than the
// limit is refused, nested or not, with the line its first element past the limit
// starts on. A table as deep as the limit allows is read.
struct SizeCase {
  const char* name;
  Table table;
  std::string text;
  std::optional<std::string> reason; // refused for it
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    text += "<a>";
  }
  for (int i = 0; i < depth; ++i) {
    text += "</a>";
  }
  return text;
}

std::string FlatLevelObjects(int objects) {
  std::string text = "<LevelObjects>\n";
  for (int i = 0; i < objects; ++i) {
    text += "<object>Props/Prop.meb</object>\n";
  }
  return text + "</LevelObjects>\n";
}

class XmlTableSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(XmlTableSizeTest, ATableOfMoreElementsThanTheLimitIsRefused) {
  const SizeCase& c = GetParam();
  const TableRead read = LoadTable(c.table, c.text);
  if (c.reason) {
    EXPECT_TRUE(read.empty);
    EXPECT_EQ(read.boxes, std::vector<std::string>{DamagedBox(c.table, *c.reason)});
  } else {
    EXPECT_TRUE(read.boxes.empty()) << read.boxes.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Elements, XmlTableSizeTest,
    ::testing::Values(
        SizeCase{"LevelObjectsNestedToTheLimit", Table::LevelObjects, Nested(kMaxXmlTableElements),
                 std::nullopt},
        SizeCase{"SpawnTableNestedToTheLimit", Table::Spawn, Nested(kMaxXmlTableElements), std::nullopt},
        SizeCase{"LevelObjectsNestedFarPastTheLimit", Table::LevelObjects, Nested(100000),
                 "Error: more than 10000 elements. (line 1)"},
        SizeCase{"SpawnTableNestedFarPastTheLimit", Table::Spawn, Nested(100000),
                 "Error: more than 10000 elements. (line 1)"},
        SizeCase{"LevelObjectsOneObjectPastTheLimit", Table::LevelObjects,
                 FlatLevelObjects(kMaxXmlTableElements), "Error: more than 10000 elements. (line 10001)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
