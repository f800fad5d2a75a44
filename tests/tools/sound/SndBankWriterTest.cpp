// The bank writer byte for byte against the bank layout, so that the reader's tests,
// which use the writer, do not rest on a misreading both share.
#include "tools/sound/SndBankWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/sound/SndBankItems.h"

namespace {

using namespace quill::tools;

// Spells out bank chunks as literal bytes and compares them with what SndBankWriter and its helper
// functions produce. Le32, Text and Cat build the expected side without using the writer, so an
// error in its byte order or sizes cannot cancel out. Chunks are appended in the order of the
// calls, and later calls refer to them by that index, counted from 0. Several cases ask for a
// wrong count or size on purpose and check that only that field changes while the real bytes stay.
std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// A braced part such as {8} is the single byte 8, not eight zero bytes, because a vector prefers
// its initializer-list constructor. A 32-bit field therefore has to go through Le32.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// The terminating NUL is left out, so a four-letter tag gives four bytes.
std::vector<uint8_t> Text(const char* text) {
  return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
}

TEST(SndBankWriterTest, HeaderPutsTheBankIdAtByteTwelve) {
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = 0x11223344;
  header.carried = 7;
  header.feedback = 1;
  header.extra = {0xAA};
  writer.Header(header);
  // The id follows the tag, the size and one more word, 4 bytes each, hence byte twelve. The size
  // of 17 is four words and the one extra byte.
  EXPECT_EQ(writer.Bytes(),
            Cat({Text("BKHD"), Le32(17), Le32(53), Le32(0x11223344), Le32(7), Le32(1), {0xAA}}));
  // Read as little-endian words the tags spell their letters: 42 4B 48 44 is "BKHD" and 45 4E 56
  // 53 is "ENVS".
  EXPECT_EQ(kSndTagBankHeader, 0x44484B42u);
  EXPECT_EQ(kSndTagEnvironments, 0x53564E45u);
}

TEST(SndBankWriterTest, MediaIndexAndDataPlaceEachMediumAtItsOffset) {
  // Offsets are multiples of 4. Medium 5 starts at 4 and ends at 7, so medium 6 moves up to 8 and
  // one zero byte fills the gap. The empty medium keeps an index entry with offset 0 and size 0.
  const SndMediaLayout layout = LayOutMedia({{0, {}}, {5, {1, 2, 3}, 2}, {6, {4}}}, 4);
  SndBankWriter writer;
  writer.MediaIndex(layout);
  writer.MediaData(layout);
  EXPECT_EQ(writer.Bytes(), Cat({Text("DIDX"),
                                 Le32(36),
                                 Le32(0),
                                 Le32(0),
                                 Le32(0),
                                 Le32(5),
                                 Le32(4),
                                 Le32(3),
                                 Le32(6),
                                 Le32(8),
                                 Le32(1),
                                 Text("DATA"),
                                 Le32(9),
                                 {0, 0, 0, 0, 1, 2, 3, 0, 4}}));
  // The offset is that of the chunk's tag, not its payload: 8 bytes of "DIDX" header and three
  // entries of 12.
  EXPECT_EQ(writer.ChunkOffset(1), 44u);
}

TEST(SndBankWriterTest, ItemsAreATypeByteASizeAndABody) {
  SndBankWriter writer;
  SndBankItemDesc damaged = MakeItem(SndBankItemType::Bus, 9, {1});
  // Changes only the size the item states; its real body is 5 bytes, the identifier and the 1.
  damaged.declaredSize = 100;
  // The last argument is added to the item count, so two items are declared as 4. The chunk size
  // still counts the bytes present: 4 + 25 + 10 = 39.
  writer.Hierarchy({StateItem(3, 1.0f, 0, 0, 0), damaged}, 2);
  EXPECT_EQ(writer.Bytes(), Cat({Text("HIRC"),
                                 Le32(4 + 5 + 20 + 5 + 5),
                                 Le32(4),
                                 {1},
                                 Le32(20),
                                 Le32(3),
                                 Le32(0x3F800000),
                                 Le32(0),
                                 Le32(0),
                                 Le32(0),
                                 {8},
                                 Le32(100),
                                 Le32(9),
                                 {1}}));
}

TEST(SndBankWriterTest, SettingsNamesAndTheirDamage) {
  SndBankWriter writer;
  SndGlobalSettingsDesc settings;
  settings.volumeThreshold = -1.0f;
  // The trailing 1 inflates the group's count, so 2 is written before a single entry.
  settings.stateGroups.push_back({10, 20, {{1, 2, 30}}, 1});
  settings.switchGroups.push_back({40, 50, {{2.0f, 60, 4}}});
  settings.paramDefaults.push_back({70, 0.5f});
  writer.GlobalSettings(settings);
  // The 3 does the same for the names: 4 are declared and one follows, its text preceded by a
  // length byte and without a NUL.
  writer.BankNames({{1, {{5, "ab"}}, 3}});
  // Overwrites the size of the second chunk, "STID", with 2, although its 15 bytes stay in place.
  writer.DeclareChunkSize(1, 2);
  EXPECT_EQ(writer.Bytes(), Cat({Text("STMG"),     Le32(4 + 4 + 12 + 12 + 4 + 12 + 12 + 4 + 8),
                                 Le32(0xBF800000), Le32(1),
                                 Le32(10),         Le32(20),
                                 Le32(2),          Le32(1),
                                 Le32(2),          Le32(30),
                                 Le32(1),          Le32(40),
                                 Le32(50),         Le32(1),
                                 Le32(0x40000000), Le32(60),
                                 Le32(4),          Le32(1),
                                 Le32(70),         Le32(0x3F000000),
                                 Text("STID"),     Le32(2),
                                 Le32(1),          Le32(4),
                                 Le32(5),          {2},
                                 Text("ab")}));
}

// A streamed record goes from the file id straight to the flags byte. The other one has an offset
// and a size in between, and ends with the length of its parameters and their bytes.
TEST(SndBankWriterTest, SourceRecordsCarryWhatTheirTypesRead) {
  SndSourceDesc codec;
  codec.pluginKey = PluginKey(4, 0, 1);
  codec.streamType = kSndStreamTypeFile;
  codec.sourceID = 9;
  codec.fileID = 8;
  codec.flags = 3;
  EXPECT_EQ(SourceRecord(codec), Cat({Le32(0x40001), Le32(1), Le32(9), Le32(8), {3}}))
      << "streamed: no offset";
  SndSourceDesc plugin;
  plugin.pluginKey = PluginKey(0xC8, 0, 2);
  plugin.offset = 1;
  plugin.size = 2;
  plugin.params = {7, 7};
  EXPECT_EQ(SourceRecord(plugin),
            Cat({Le32(0xC80002), Le32(0), Le32(0), Le32(0), Le32(1), Le32(2), {0}, Le32(2), {7, 7}}));
  // 0x4000, 0x10 and 3 << 24 are combined with the two true flags, which supply 0x20000000 and 1.
  EXPECT_EQ(ActionTypeWord(0x4000, 0x10, true, 3, true), 0x23004011u);
}

TEST(SndBankWriterTest, ACutKeepsTheFirstBytes) {
  const std::vector<uint8_t> bank = {1, 2, 3, 4};
  EXPECT_EQ(CutBank(bank, 2), (std::vector<uint8_t>{1, 2}));
  // A length beyond the end gives the whole bank, not an error.
  EXPECT_EQ(CutBank(bank, 9), bank);
}

} // namespace
