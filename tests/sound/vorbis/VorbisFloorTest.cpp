// Floor values beyond the end of the amplitude table: the posts are coded in up to 7
// bits for a Y range of 86 with multiplier 3, and the amplitude synthesis may wrap, so
// a packet can name a table index above 255. Such an index must draw as the table's
// last entry, never read past the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sound/sources/vorbis/VorbisCodebook.h"
#include "sound/sources/vorbis/VorbisCodebookTable.h"
#include "tools/vorbis/BitWriter.h"
#include "tools/vorbis/VorbisDecodeHarness.h"

namespace {

struct Codeword {
  uint32_t bits = 0;
  uint32_t length = 0;
};

// A book of the static table with its codewords, found by decoding every bit pattern.
struct TableBook {
  uint32_t id = 0;
  int32_t dimensions = 0;
  std::map<int32_t, Codeword> byLeaf; // leaf payload -> shortest pattern that decodes to it
};

bool FindBook(bool wantVector, uint32_t minEntries, TableBook& found) {
  std::vector<uint64_t> memory(1u << 15);
  for (uint32_t id = 0; id < SND::VorbisCodebookCount(); ++id) {
    const uint8_t* packed = nullptr;
    uint32_t size = 0;
    if (!SND::VorbisGetPackedCodebook(id, packed, size)) {
      continue;
    }
    SND::VorbisArena arena;
    arena.Init(memory.data(), static_cast<uint32_t>(memory.size() * sizeof(uint64_t)));
    SND::VorbisCodebook book;
    if (!SND::VorbisUnpackCodebook(book, packed, size, arena) || book.hasLookup != wantVector ||
        static_cast<uint32_t>(book.usedEntries) < minEntries || book.longestLength > 16) {
      continue;
    }
    found.id = id;
    found.dimensions = book.dimensions;
    for (uint32_t pattern = 0; pattern < (1u << book.longestLength); ++pattern) {
      const uint8_t bytes[4] = {static_cast<uint8_t>(pattern), static_cast<uint8_t>(pattern >> 8), 0, 0};
      SND::VorbisBitReader r;
      r.Init(bytes, 4);
      const int32_t leaf = SND::VorbisDecodeEntry(book, r);
      if (leaf >= 0 && found.byLeaf.count(leaf) == 0) {
        const uint32_t length = r.bitPos + 8 * static_cast<uint32_t>(4 - r.bytesLeft);
        found.byLeaf[leaf] = {pattern & ((1u << length) - 1), length};
      }
    }
    return true;
  }
  return false;
}

constexpr uint32_t kMultiplier = 3; // Y range 86, posts of 7 bits
constexpr uint32_t kYBits = 7;
constexpr uint32_t kLastIndexY = 85; // 85 x 3 = 255, the table's last entry
constexpr uint32_t kHalfBlock = 128; // blocks of 256 only

class VorbisFloorClamp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FindBook(false, 256, scalar_)) << "no scalar book of 256 entries in the table";
    ASSERT_TRUE(FindBook(true, 2, vector_)) << "no vector book in the table";
    // The residue's vectors: the same valid codewords whatever the floor says.
    std::mt19937 random(11);
    std::vector<Codeword> words;
    for (const auto& [leaf, word] : vector_.byLeaf) {
      words.push_back(word);
    }
    const uint32_t vectorsPerPartition =
        (8 + static_cast<uint32_t>(vector_.dimensions) - 1) / static_cast<uint32_t>(vector_.dimensions);
    for (uint32_t i = 0; i < kHalfBlock / 8 * vectorsPerPartition; ++i) {
      residueWords_.push_back(words[random() % words.size()]);
    }
  }

  // One book of each kind; one floor of one post at X 64 in a range of 128, multiplier
  // 3, whose post is coded with the scalar book; one residue of 16 partitions of 8 with
  // a single classification whose only stage uses the vector book.
  tools::VorbisMedia Media() const {
    tools::BitWriter w;
    w.Write(1, 8); // two books
    w.Write(scalar_.id, 10);
    w.Write(vector_.id, 10);
    w.Write(0, 6); // one floor
    w.Write(1, 5); // one partition
    w.Write(0, 4); // of class 0
    w.Write(0, 3); // one dimension
    w.Write(0, 2); // no subclasses
    w.Write(1, 8); // subclass book 0 (stored + 1)
    w.Write(kMultiplier - 1, 2);
    w.Write(7, 4);  // X range 128
    w.Write(64, 7); // the post's X
    w.Write(0, 6);  // one residue
    w.Write(1, 2);
    w.Write(0, 24);
    w.Write(kHalfBlock, 24);
    w.Write(8 - 1, 24);
    w.Write(0, 6); // one classification
    w.Write(0, 8); // class book: the scalar book
    w.Write(1, 3); // stage 0 only
    w.Write(0, 1);
    w.Write(1, 8); // stage 0: the vector book
    w.Write(0, 6); // one mapping
    w.Write(0, 1);
    w.Write(0, 1);
    w.Write(0, 2);
    w.Write(0, 8);
    w.Write(0, 8);
    w.Write(0, 8);
    w.Write(0, 6); // one mode
    w.Write(0, 1);
    w.Write(0, 8);
    tools::VorbisMedia media;
    media.channels = 1;
    media.setupPacket = w.Bytes();
    media.vorb.arenaSize = 1u << 18;
    media.vorb.largestPacket = 4096;
    media.vorb.log2Short = 8;
    media.vorb.log2Long = 8;
    return media;
  }

  // An audio packet with end posts y0 and y1 and the middle post coded as entry `post`
  // (0: the post draws nothing), then the same residue whatever the floor.
  std::vector<uint8_t> Packet(uint32_t y0, uint32_t y1, int32_t post) const {
    tools::BitWriter w;
    w.Write(0, 1); // mode 0
    w.Write(1, 1); // floor in use
    w.Write(y0, kYBits);
    w.Write(y1, kYBits);
    const Codeword postWord = scalar_.byLeaf.at(post);
    w.Write(postWord.bits, postWord.length);
    const Codeword classWord = scalar_.byLeaf.begin()->second; // one classification: any entry
    const uint32_t partitionsPerWord = static_cast<uint32_t>(scalar_.dimensions);
    const uint32_t vectorsPerPartition = static_cast<uint32_t>(residueWords_.size()) / (kHalfBlock / 8);
    size_t next = 0;
    for (uint32_t partition = 0; partition < kHalfBlock / 8; ++partition) {
      if (partition % partitionsPerWord == 0) {
        w.Write(classWord.bits, classWord.length);
      }
      for (uint32_t v = 0; v < vectorsPerPartition; ++v, ++next) {
        w.Write(residueWords_[next].bits, residueWords_[next].length);
      }
    }
    w.Write(0, 32);
    return w.Bytes();
  }

  // The frames of a packet decoded after itself (the first only primes the overlap).
  std::vector<int16_t> Decode(const std::vector<uint8_t>& packet) const {
    tools::EngineVorbisDecoder engine;
    std::string error;
    EXPECT_TRUE(engine.Open(Media(), error)) << error;
    std::vector<int16_t> out;
    EXPECT_EQ(engine.DecodePacket(packet, false, out), 0);
    EXPECT_EQ(engine.DecodePacket(packet, false, out), static_cast<int32_t>(kHalfBlock));
    return out;
  }

  TableBook scalar_;
  TableBook vector_;
  std::vector<Codeword> residueWords_;
};

struct ClampCase {
  const char* name;
  uint32_t y0, y1;
  int32_t post;            // beyond the table
  uint32_t lastY0, lastY1; // the same floor at the table's last entry
  int32_t lastPost;
  uint32_t belowY0, belowY1; // one step below it, which must sound different
  int32_t belowPost;
};

TEST_F(VorbisFloorClamp, IndicesBeyondTheTableDrawAsItsLastEntry) {
  // End posts coded beyond the range (127 x 3 = 381); and a middle post whose
  // synthesised value (200 over a line at 0) gives 600.
  const ClampCase cases[] = {
      {"end_posts", 127, 127, 0, kLastIndexY, kLastIndexY, 0, kLastIndexY - 1, kLastIndexY - 1, 0},
      {"middle_post", 0, 0, 200, 0, 0, static_cast<int32_t>(kLastIndexY), 0, 0,
       static_cast<int32_t>(kLastIndexY - 1)},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> beyond = Decode(Packet(c.y0, c.y1, c.post));
    const std::vector<int16_t> last = Decode(Packet(c.lastY0, c.lastY1, c.lastPost));
    const std::vector<int16_t> below = Decode(Packet(c.belowY0, c.belowY1, c.belowPost));
    ASSERT_EQ(beyond.size(), kHalfBlock);
    EXPECT_NE(last, std::vector<int16_t>(kHalfBlock, 0)) << "the residue must reach the output";
    EXPECT_EQ(beyond, last);
    EXPECT_NE(below, last) << "the floor must reach the output";
  }
}

} // namespace
