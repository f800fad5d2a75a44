// The package header reader against packages written by the fixture writer, whole and
// spoiled in each way a reader must catch.
#include "sound/core/streaming/SndFilePackageFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tools/streaming/SndFilePackageWriter.h"

namespace {

using quill::tools::PatternBytes;
using quill::tools::SndPackageFile;

// Three sounds and one bank, listed out of order so that the writer has to sort them. ID 10
// appears in two languages with different sizes, which lets a look-up show which entry it found.
// The offsets in the spoiling test depend on this list: adding a bank would move the sound table.
std::vector<uint8_t> Package() {
  return quill::tools::WriteFilePackage({{30, 0, false, PatternBytes(0, 100)},
                                         {10, 2, false, PatternBytes(0, 5000)},
                                         {10, 0, false, PatternBytes(0, 10)},
                                         {77, 0, true, PatternBytes(0, 1)}},
                                        512);
}

// Reads in the two steps the format asks for: the prefix gives the layout, the layout gives the
// size of the tables and of the entry storage. `entries` belongs to the caller and should outlive
// the look-ups made through both tables.
SNDRESULT Read(const std::vector<uint8_t>& bytes, std::vector<SndFilePackageEntry>& entries,
               SndFilePackageTable& banks, SndFilePackageTable& sounds) {
  SndPackageLayout layout;
  // Shortened for packages smaller than a prefix, so that the truncated case reaches the reader
  // without a span past the vector's end.
  const size_t prefixSize = std::min<size_t>(bytes.size(), kSndPackagePrefixSize);
  const SNDRESULT prefix =
      SndReadPackagePrefix(std::span<const uint8_t>(bytes.data(), prefixSize), bytes.size(), layout);
  // Stopping here also protects the second span, whose length comes from the layout: it stays
  // inside `bytes` only because sizes past the end are refused with the prefix.
  if (prefix != SND_Success) {
    return prefix;
  }
  entries.assign(layout.MaxEntries(), {});
  return SndReadPackageTables(
      std::span<const uint8_t>(bytes.data() + kSndPackagePrefixSize, layout.TablesSize()), layout,
      bytes.size(), entries.data(), banks, sounds);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  std::memcpy(bytes.data() + at, &v, 4);
}

TEST(FilePackageFormat, SortedTablesAreFoundByIdAndLanguage) {
  const std::vector<uint8_t> bytes = Package();
  std::vector<SndFilePackageEntry> entries;
  SndFilePackageTable banks;
  SndFilePackageTable sounds;
  ASSERT_EQ(Read(bytes, entries, banks, sounds), SND_Success);
  ASSERT_EQ(banks.count, 1u);
  ASSERT_EQ(sounds.count, 3u);
  const SndFilePackageEntry* e = sounds.Find(10, 2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->fileSize, 5000u);
  EXPECT_EQ(e->blockSize, 512u);
  EXPECT_EQ(sounds.Find(10, 0)->fileSize, 10u);
  // No fallback: a language the ID lacks gives null, even though the ID exists in languages 0 and
  // 2.
  EXPECT_EQ(sounds.Find(10, 1), nullptr);
  EXPECT_EQ(sounds.Find(77, 0), nullptr) << "a bank is in the bank table only";
  EXPECT_NE(banks.Find(77, 0), nullptr);
  // Each file's bytes are where its entry says.
  const SndFilePackageEntry* big = sounds.Find(10, 2);
  const std::vector<uint8_t> want = PatternBytes(0, 5000);
  EXPECT_TRUE(
      std::equal(want.begin(), want.end(), bytes.begin() + uint64_t{big->startBlock} * big->blockSize));
}

TEST(FilePackageFormat, SpoiledHeadersAreRefused) {
  // Offsets: prefix 20; bank table at 20 (count, one entry); sound table at 48.
  const std::vector<uint8_t> good = Package();
  // An entry takes 24 bytes, so the sound table is 4 + 3 × 24 = 76 bytes long and only a count of
  // 3 fits it; 4 would need 100 bytes and 2 only 52. Writes from offset 52 on hit its first entry.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } const cases[] = {
      {"truncated in the prefix", [](auto& b) { b.resize(12); }},
      {"truncated in the tables", [](auto& b) { b.resize(60); }},
      {"wrong tag", [](auto& b) { b[0] = 'X'; }},
      {"wrong version", [](auto& b) { PutU32(b, 8, 2); }},
      {"header size disagrees", [](auto& b) { PutU32(b, 4, 999); }},
      {"table sizes past the end", [](auto& b) { PutU32(b, 16, 0x7FFFFFF0); }},
      {"count larger than its table", [](auto& b) { PutU32(b, 48, 4); }},
      {"count smaller than its table", [](auto& b) { PutU32(b, 48, 2); }},
      {"huge count", [](auto& b) { PutU32(b, 48, 0xFFFFFFFF); }},
      {"entries out of order", [](auto& b) { PutU32(b, 52, 50); }},
      {"block size 0", [](auto& b) { PutU32(b, 56, 0); }},
      {"block size not a power of two", [](auto& b) { PutU32(b, 56, 500); }},
      {"file inside the header", [](auto& b) { PutU32(b, 68, 0); }},
      {"file past the package's end", [](auto& b) { PutU32(b, 60, 0x10000); }},
      {"start block past the end", [](auto& b) { PutU32(b, 68, 0xFFFFFFFF); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    std::vector<SndFilePackageEntry> entries;
    SndFilePackageTable banks;
    SndFilePackageTable sounds;
    EXPECT_EQ(Read(bytes, entries, banks, sounds), SND_BadMediaHeader) << c.what;
    // A refused package must leave the table empty, even when the fault lies in one of that
    // table's own entries.
    EXPECT_EQ(sounds.count, 0u) << c.what;
  }
}

} // namespace
