// Set-up refusals and the packed codebook format, on hand-written packets.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "sound/sources/vorbis/VorbisCodebookTable.h"
#include "sound/sources/vorbis/VorbisSetup.h"
#include "tools/vorbis/BitWriter.h"
#include "tools/vorbis/VorbisCodebookPacker.h"

namespace {

using SND::kVorbisSetupRefused;

// The smallest set-up: one codebook, one floor without partitions, one empty residue,
// one mapping and one mode. Each hook may replace a section to break it.
struct SetupRecipe {
  uint32_t bookId = 0;
  uint32_t bookCount = 1; // every book the same
  // One classification whose cascade and stage books follow.
  std::function<void(tools::BitWriter&)> cascade = [](tools::BitWriter& w) {
    w.Write(0, 3); // no stage
    w.Write(0, 1);
  };
  std::function<void(tools::BitWriter&)> floor = [](tools::BitWriter& w) {
    w.Write(0, 5); // partitions
    w.Write(0, 2); // multiplier 1
    w.Write(8, 4); // range bits
  };
  std::function<void(tools::BitWriter&)> mapping = [](tools::BitWriter& w) {
    w.Write(0, 1); // one submap
    w.Write(0, 1); // no coupling
    w.Write(0, 2);
    w.Write(0, 8);
    w.Write(0, 8); // floor 0
    w.Write(0, 8); // residue 0
  };
  uint32_t modeMapping = 0;
};

// A floor of one partition whose class has one dimension and no subclasses, the stored
// subclass book `storedBook` (the book plus one; 0 for none), and one post at `x`.
std::function<void(tools::BitWriter&)> OnePostFloor(uint32_t storedBook, uint32_t x) {
  return [storedBook, x](tools::BitWriter& w) {
    w.Write(1, 5); // partitions
    w.Write(0, 4); // the partition's class
    w.Write(0, 3); // one dimension
    w.Write(0, 2); // no subclasses
    w.Write(storedBook, 8);
    w.Write(0, 2); // multiplier 1
    w.Write(8, 4); // range bits
    w.Write(x, 8);
  };
}

// One classification whose cascade has the first stage only, on book `book`.
std::function<void(tools::BitWriter&)> OneStageCascade(uint32_t book) {
  return [book](tools::BitWriter& w) {
    w.Write(1, 3);
    w.Write(0, 1);
    w.Write(book, 8);
  };
}

std::vector<uint8_t> BuildSetup(const SetupRecipe& recipe) {
  tools::BitWriter w;
  w.Write(recipe.bookCount - 1, 8);
  for (uint32_t i = 0; i < recipe.bookCount; ++i) {
    w.Write(recipe.bookId, 10);
  }
  w.Write(0, 6); // one floor
  recipe.floor(w);
  w.Write(0, 6); // one residue
  w.Write(1, 2);
  w.Write(0, 24);
  w.Write(0, 24);
  w.Write(0, 24);
  w.Write(0, 6);
  w.Write(0, 8);
  recipe.cascade(w);
  w.Write(0, 6); // one mapping
  recipe.mapping(w);
  w.Write(0, 6); // one mode
  w.Write(0, 1);
  w.Write(recipe.modeMapping, 8);
  return w.Bytes();
}

int32_t Unpack(const std::vector<uint8_t>& packet, int32_t channels = 1, uint32_t arenaBytes = 1u << 20) {
  std::vector<uint64_t> memory(arenaBytes / 8 + 1);
  SND::VorbisArena arena;
  arena.Init(memory.data(), arenaBytes);
  SND::VorbisCodecSetup* setup = nullptr;
  if (SND::VorbisSetupInit(setup, arena, 8, 11) != 0) {
    return -1;
  }
  return SND::VorbisUnpackSetup(*setup, channels, packet.data(), static_cast<uint32_t>(packet.size()), arena);
}

TEST(VorbisSetup, TableHoldsTheEncodersBooks) {
  EXPECT_GT(SND::VorbisCodebookCount(), 300u);
  EXPECT_LE(SND::VorbisCodebookCount(), 1024u);
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_TRUE(SND::VorbisGetPackedCodebook(SND::VorbisCodebookCount() - 1, data, size));
  EXPECT_FALSE(SND::VorbisGetPackedCodebook(SND::VorbisCodebookCount(), data, size));
  // Every book of the table unpacks: a set-up naming one the decoder refused could
  // never play.
  std::vector<uint64_t> memory(1u << 16);
  for (uint32_t id = 0; id < SND::VorbisCodebookCount(); ++id) {
    ASSERT_TRUE(SND::VorbisGetPackedCodebook(id, data, size));
    SND::VorbisArena arena;
    arena.Init(memory.data(), static_cast<uint32_t>(memory.size() * sizeof(uint64_t)));
    SND::VorbisCodebook book;
    EXPECT_TRUE(SND::VorbisUnpackCodebook(book, data, size, arena)) << "book " << id;
  }
}

TEST(VorbisSetup, SmallestPacketIsAccepted) {
  EXPECT_EQ(Unpack(BuildSetup({})), 0);
  SetupRecipe allBooks;
  allBooks.bookCount = 256;
  allBooks.cascade = OneStageCascade(254);
  EXPECT_EQ(Unpack(BuildSetup(allBooks)), 0) << "256 books, a stage on book 254";
}

TEST(VorbisSetup, MalformedPacketsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(SetupRecipe&)> change;
  };
  const Case cases[] = {
      {"book id without a book", [](SetupRecipe& s) { s.bookId = SND::VorbisCodebookCount(); }},
      {"mode names the mapping count", [](SetupRecipe& s) { s.modeMapping = 1; }},
      // With all 256 books a stage book of 255 would read as "no book" and silently
      // drop that stage's residue.
      {"stage book 255 among 256 books",
       [](SetupRecipe& s) {
         s.bookCount = 256;
         s.cascade = OneStageCascade(255);
       }},
      {"two posts at one x", [](SetupRecipe& s) { s.floor = OnePostFloor(0, 0); }}, // x = 0 again
      {"more posts than the tables hold",
       [](SetupRecipe& s) {
         s.floor = [](tools::BitWriter& w) {
           w.Write(31, 5);
           for (int i = 0; i < 31; ++i) {
             w.Write(0, 4);
           }
           w.Write(7, 3); // 8 dimensions: 248 posts
           w.Write(0, 2);
           w.Write(0, 8);
           w.Write(0, 2);
           w.Write(12, 4);
           for (int i = 0; i < 248; ++i) {
             w.Write(static_cast<uint32_t>(i + 1), 12);
           }
         };
       }},
      {"subclass book outside the books",
       [](SetupRecipe& s) { s.floor = OnePostFloor(2, 5); }}, // book 1 of 1
      {"coupling a channel with itself",
       [](SetupRecipe& s) {
         s.mapping = [](tools::BitWriter& w) {
           w.Write(0, 1);
           w.Write(1, 1);
           w.Write(0, 8);
           w.Write(1, 1);
           w.Write(1, 1);
           w.Write(0, 2);
           w.Write(0, 24);
         };
       }},
  };
  for (const Case& c : cases) {
    SetupRecipe recipe;
    c.change(recipe);
    EXPECT_EQ(Unpack(BuildSetup(recipe), 2), kVorbisSetupRefused) << c.name;
  }
  std::vector<uint8_t> cut = BuildSetup({});
  cut.pop_back();
  EXPECT_EQ(Unpack(cut), kVorbisSetupRefused) << "truncated packet";
}

TEST(VorbisSetup, SubclassBookZeroMeansNoBook) {
  SetupRecipe recipe;
  recipe.floor = OnePostFloor(0, 5); // stored 0: no book
  EXPECT_EQ(Unpack(BuildSetup(recipe)), 0);
}

TEST(VorbisSetup, BlockSizesOutsideTheWindowsAreRefused) {
  struct Case {
    uint8_t log2Short;
    uint8_t log2Long;
    int32_t expected;
  };
  const Case cases[] = {{8, 11, 0},
                        {12, 12, 0},
                        {6, 11, kVorbisSetupRefused},
                        {7, 11, kVorbisSetupRefused},
                        {8, 13, kVorbisSetupRefused},
                        {11, 8, kVorbisSetupRefused},
                        {200, 200, kVorbisSetupRefused}};
  for (const Case& c : cases) {
    uint64_t memory[64];
    SND::VorbisArena arena;
    arena.Init(memory, sizeof memory);
    SND::VorbisCodecSetup* setup = nullptr;
    EXPECT_EQ(SND::VorbisSetupInit(setup, arena, c.log2Short, c.log2Long), c.expected)
        << int(c.log2Short) << "/" << int(c.log2Long);
  }
}

TEST(VorbisSetup, ArenaTooSmallIsRefusedNotOverrun) {
  const std::vector<uint8_t> packet = BuildSetup({});
  // Find the exact size, then one step less must be refused.
  uint32_t exact = 0;
  for (uint32_t bytes = 8; bytes < 1u << 20; bytes += 8) {
    if (Unpack(packet, 1, bytes) == 0) {
      exact = bytes;
      break;
    }
  }
  ASSERT_GT(exact, 0u);
  EXPECT_EQ(Unpack(packet, 1, exact - 8), kVorbisSetupRefused);
}

// Packed codebooks, through the packer the table is made with.
SND::VorbisCodebook UnpackBook(const tools::VorbisBookRecord& record, std::vector<uint64_t>& memory) {
  std::vector<uint8_t> packed;
  std::string error;
  EXPECT_TRUE(tools::PackVorbisCodebook(record, packed, error)) << error;
  memory.assign(8192, 0);
  SND::VorbisArena arena;
  arena.Init(memory.data(), static_cast<uint32_t>(memory.size() * 8));
  SND::VorbisCodebook book;
  EXPECT_TRUE(SND::VorbisUnpackCodebook(book, packed.data(), static_cast<uint32_t>(packed.size()), arena));
  return book;
}

TEST(VorbisCodebook, SparseBookOfTwoOneBitEntries) {
  tools::VorbisBookRecord record;
  record.dimensions = 1;
  record.entries = 4;
  record.lengths = {0, 1, 0, 1};
  std::vector<uint64_t> memory;
  const SND::VorbisCodebook book = UnpackBook(record, memory);
  const uint8_t bits = 0b10; // first read 0, then 1
  SND::VorbisBitReader r;
  r.Init(&bits, 1);
  EXPECT_EQ(SND::VorbisDecodeScalar(book, r), 1);
  EXPECT_EQ(SND::VorbisDecodeScalar(book, r), 3);
  EXPECT_EQ(r.bitPos, 2u);
}

// Codewords longer than a book's quick table go on down the tree; codewords missing
// from an incomplete code, or cut by the end of the packet, fail on either path.
struct CodewordCase {
  const char* name;
  std::vector<uint8_t> lengths;
  const char* bits; // in reading order
  std::vector<int32_t> expected;
};

TEST(VorbisCodebook, CodewordsDecodeOnBothSidesOfTheQuickTable) {
  // Lengths 1..12, 12: entry k < 12 reads as k ones and a zero, entry 12 as twelve ones.
  const std::vector<uint8_t> ladder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12};
  const CodewordCase cases[] = {
      {"long_and_short",
       ladder,
       "111111111111"
       "0"
       "11111110"
       "111111111110"
       "111110",
       {12, 0, 7, 11, 5}},
      {"missing_past_the_table",
       {1, 2, 12},
       "10"
       "110000000000"
       "110001",
       {1, 2, -1}},
      {"cut_inside_the_table", ladder, "0111111111111111", {0, 12, -1}},
      {"cut_past_the_table", ladder, "11111111", {-1}},
  };
  // Each case on the book's own table and on the wider one the set-up cache gives it.
  for (const CodewordCase& c : cases) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (wide ? " wide" : " own"));
      tools::VorbisBookRecord record;
      record.dimensions = 1;
      record.entries = static_cast<uint32_t>(c.lengths.size());
      record.lengths = c.lengths;
      std::vector<uint64_t> memory;
      SND::VorbisCodebook book = UnpackBook(record, memory);
      const int32_t ownBits = book.quickBits;
      std::vector<uint32_t> wideTable(SND::VorbisWideTableBytes(book) / sizeof(uint32_t));
      ASSERT_FALSE(wideTable.empty()) << "the case must have a wider table to take";
      if (wide) {
        SND::VorbisWidenQuickTable(book, wideTable.data());
        ASSERT_EQ(book.quickBits, SND::kVorbisQuickBits);
        ASSERT_GT(book.quickBits, ownBits);
      }
      ASSERT_LT(book.quickBits, book.longestLength) << "the case must reach past the quick table";
      tools::BitWriter w;
      for (const char* b = c.bits; *b != 0; ++b) {
        w.Write(*b == '1' ? 1u : 0u, 1);
      }
      const std::vector<uint8_t> bytes = w.Bytes();
      SND::VorbisBitReader r;
      r.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
      std::vector<int32_t> decoded;
      for (size_t i = 0; i < c.expected.size(); ++i) {
        decoded.push_back(SND::VorbisDecodeScalar(book, r));
      }
      EXPECT_EQ(decoded, c.expected);
    }
  }
}

TEST(VorbisCodebook, OverFullCodeIsRefused) {
  tools::VorbisBookRecord record;
  record.dimensions = 1;
  record.entries = 3;
  record.lengths = {1, 1, 1};
  std::vector<uint8_t> packed;
  std::string error;
  ASSERT_TRUE(tools::PackVorbisCodebook(record, packed, error));
  uint64_t memory[64];
  SND::VorbisArena arena;
  arena.Init(memory, sizeof memory);
  SND::VorbisCodebook book;
  EXPECT_FALSE(SND::VorbisUnpackCodebook(book, packed.data(), static_cast<uint32_t>(packed.size()), arena));
}

// The three ways a vector book keeps its values: packed in the leaf and worked out in
// the set-up, packed in the leaf and worked out per vector (values too wide for a
// table), and offsets into the multiplicand list.
TEST(VorbisCodebook, VectorValuesInFixedPoint) {
  constexpr uint32_t kOne = (788u << 21) | 1u; // 1.0 in the packed float form
  constexpr uint32_t kMinusOne = 0x80000000u | kOne;
  struct Case {
    const char* name;
    uint32_t dimensions;
    uint32_t entries;
    uint32_t length; // every codeword: the entry number in this many bits
    uint32_t minimum;
    uint32_t valueBits;
    std::vector<uint32_t> multiplicands;
    SND::VorbisDecodeKind kind;
    bool valuesWorkedOut;
    uint8_t codeword; // bits in reading order from bit 0
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      // Entry 5 = codeword 0101: 5 % 3 = 2 -> -1 + 2, 5 / 3 = 1 -> -1 + 1.
      {"packed values",
       2,
       9,
       4,
       kMinusOne,
       2,
       {0, 1, 2},
       SND::VorbisDecodeKind::PackedValues,
       true,
       0x0A,
       {256, 0}},
      // Entry 2 = codeword 10: multiplicand 1000.
      {"wide packed values",
       1,
       4,
       2,
       0,
       12,
       {0, 100, 1000, 4095},
       SND::VorbisDecodeKind::PackedValues,
       false,
       0x01,
       {1000 * 256}},
      // Four dimensions of 8-bit values overflow a leaf: entry 6 = 0110 picks
      // multiplicands 0, 1, 1, 0 of {3, 5}.
      {"column offsets",
       4,
       16,
       4,
       0,
       8,
       {3, 5},
       SND::VorbisDecodeKind::PackedOffsets,
       true,
       0x06,
       {3 * 256, 5 * 256, 5 * 256, 3 * 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::VorbisBookRecord record;
    record.dimensions = c.dimensions;
    record.entries = c.entries;
    record.lengths.assign(c.entries, static_cast<uint8_t>(c.length));
    record.lookupType = 1;
    record.minimum = c.minimum;
    record.delta = kOne;
    record.valueBits = c.valueBits;
    record.multiplicands = c.multiplicands;
    std::vector<uint64_t> memory;
    const SND::VorbisCodebook book = UnpackBook(record, memory);
    EXPECT_EQ(book.decodeKind, c.kind);
    EXPECT_EQ(book.residueValues != nullptr, c.valuesWorkedOut);
    SND::VorbisBitReader r;
    r.Init(&c.codeword, 1);
    EXPECT_EQ(SND::VorbisDecodeScalar(book, r), -1) << "a vector book is no scalar book";
    std::vector<int32_t> values(c.dimensions);
    ASSERT_TRUE(SND::VorbisDecodeVector(book, r, -8, values.data()));
    EXPECT_EQ(values, c.expected);
    EXPECT_EQ(r.bitPos, c.length);
  }
}

// Every used entry of a vector book decodes to its own lattice point, entry e taking
// multiplicand (e / count^j) % count in dimension j: after unused entries, past the last
// whole lattice (more entries than count^dimensions), and in a book with more packed
// values than the set-up works out beforehand. Every used codeword has one length, so
// the k-th used entry's codeword is k.
TEST(VorbisCodebook, EveryEntryDecodesToItsLatticePoint) {
  constexpr uint32_t kOne = (788u << 21) | 1u; // 1.0 in the packed float form
  std::vector<uint32_t> manyValues(300);
  for (uint32_t i = 0; i < manyValues.size(); ++i) {
    manyValues[i] = (i * 37 + 11) % 512;
  }
  struct Case {
    const char* name;
    uint32_t dimensions;
    uint32_t entries;
    uint32_t valueBits;
    std::vector<uint32_t> multiplicands;
    std::vector<uint32_t> unused;
    SND::VorbisDecodeKind kind;
  };
  const Case cases[] = {
      {"whole lattice", 2, 9, 2, {2, 0, 3}, {}, SND::VorbisDecodeKind::PackedValues},
      {"unused entries", 2, 9, 2, {2, 0, 3}, {0, 4, 5, 8}, SND::VorbisDecodeKind::PackedValues},
      {"past the lattice", 2, 11, 2, {2, 0, 3}, {3}, SND::VorbisDecodeKind::PackedValues},
      {"more values than worked out", 1, 300, 9, manyValues, {7, 256, 257}, SND::VorbisDecodeKind::PackedValues},
      {"column offsets", 4, 16, 8, {3, 5}, {1, 2, 9}, SND::VorbisDecodeKind::PackedOffsets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t used = c.entries - static_cast<uint32_t>(c.unused.size());
    const uint32_t length = static_cast<uint32_t>(std::bit_width(used - 1));
    tools::VorbisBookRecord record;
    record.dimensions = c.dimensions;
    record.entries = c.entries;
    record.lengths.assign(c.entries, static_cast<uint8_t>(length));
    for (const uint32_t e : c.unused) {
      record.lengths[e] = 0;
    }
    record.lookupType = 1;
    record.minimum = 0;
    record.delta = kOne;
    record.valueBits = c.valueBits;
    record.multiplicands = c.multiplicands;
    std::vector<uint64_t> memory;
    const SND::VorbisCodebook book = UnpackBook(record, memory);
    ASSERT_EQ(book.decodeKind, c.kind);
    const uint32_t count = static_cast<uint32_t>(c.multiplicands.size());
    uint32_t codeword = 0;
    for (uint32_t e = 0; e < c.entries; ++e) {
      if (record.lengths[e] == 0) {
        continue;
      }
      tools::BitWriter w;
      for (uint32_t b = length; b > 0; --b) {
        w.Write((codeword >> (b - 1)) & 1u, 1);
      }
      w.Write(0, 8);
      ++codeword;
      SND::VorbisBitReader r;
      r.Init(w.Bytes().data(), static_cast<int32_t>(w.Bytes().size()));
      std::vector<int32_t> values(c.dimensions);
      ASSERT_TRUE(SND::VorbisDecodeVector(book, r, -8, values.data())) << "entry " << e;
      std::vector<int32_t> expected;
      uint32_t rest = e;
      for (uint32_t j = 0; j < c.dimensions; ++j) {
        expected.push_back(static_cast<int32_t>(c.multiplicands[rest % count]) * 256);
        rest /= count;
      }
      EXPECT_EQ(values, expected) << "entry " << e;
    }
  }
}

} // namespace
