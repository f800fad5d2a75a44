// The repack tool's reader of the reference set-up header, fed hostile codebooks: a
// file given to the tool is outside data, so every count it reads must be checked
// against the bits the header still holds before anything is sized from it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sound/sources/vorbis/VorbisBitReader.h"
#include "tools/vorbis/BitWriter.h"
#include "tools/vorbis/VorbisHeaderParser.h"

namespace {

// A set-up header whose only codebook gives every entry one length and has a lookup of
// `lookupType` with value bits of 4 but no values, followed by the smallest valid rest
// of a header (one floor, residue, mapping and mode).
std::vector<uint8_t> OneBookHeader(uint32_t dimensions, uint32_t entries, uint32_t lookupType) {
  tools::BitWriter w;
  w.Write(5, 8);
  for (const char c : std::string("vorbis")) {
    w.Write(static_cast<uint8_t>(c), 8);
  }
  w.Write(0, 8); // one book
  w.Write(0x564342, 24);
  w.Write(dimensions, 16);
  w.Write(entries, 24);
  w.Write(1, 1); // ordered lengths: all entries at length 1 (not a valid code, but read as given)
  w.Write(0, 5);
  w.Write(entries, SND::VorbisIlog(entries));
  w.Write(lookupType, 4);
  if (lookupType != 0) {
    w.Write(0, 32);
    w.Write(0, 32);
    w.Write(3, 4);
    w.Write(0, 1);
  }
  for (const auto& [value, bits] : std::vector<std::pair<uint32_t, uint32_t>>{
           {0, 6}, {0, 16},                                                    // one time-domain entry
           {0, 6}, {1, 16}, {0, 5},  {0, 2},  {0, 4},                          // floor 1 without partitions
           {0, 6}, {1, 16}, {0, 24}, {0, 24}, {0, 24}, {0, 6}, {0, 8}, {0, 4}, // residue 1
           {0, 6}, {0, 16}, {0, 4},  {0, 24},                                  // mapping 0
           {0, 6}, {0, 1},  {0, 16}, {0, 16}, {0, 8},  {1, 1}}) {              // mode, framing bit
    w.Write(value, bits);
  }
  return w.Bytes();
}

TEST(VorbisHeaderParser, LookupCountsBeyondThePacketAreRefused) {
  struct Case {
    const char* what;
    uint32_t dimensions;
    uint32_t entries;
    uint32_t lookupType;
  };
  const Case cases[] = {
      // 2^17 entries of 2^15 values: the count of 2^32 must not wrap to an empty list.
      {"type 2 count wrapping to zero", 1u << 15, 1u << 17, 2},
      // Billions of values: sizing a list from the count alone would exhaust memory.
      {"type 2 count in the billions", 65535, (1u << 24) - 1, 2},
      {"type 1 count above the packet", 1, (1u << 24) - 1, 1},
  };
  {
    // The same header with a book without a lookup is read whole.
    tools::VorbisSetupHeader setup;
    std::string error;
    EXPECT_TRUE(tools::ParseVorbisSetupHeader(OneBookHeader(1, 1, 0), 1, setup, error)) << error;
  }
  for (const Case& c : cases) {
    tools::VorbisSetupHeader setup;
    std::string error;
    EXPECT_FALSE(
        tools::ParseVorbisSetupHeader(OneBookHeader(c.dimensions, c.entries, c.lookupType), 1, setup, error))
        << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// An ordered length list may only count up to 32 bits: a codeword of 256 bits must
// not wrap to a length of 0 and be taken for an unused entry.
TEST(VorbisHeaderParser, OrderedLengthsBeyondThirtyTwoBitsAreRefused) {
  tools::BitWriter w;
  w.Write(5, 8);
  for (const char c : std::string("vorbis")) {
    w.Write(static_cast<uint8_t>(c), 8);
  }
  w.Write(0, 8);
  w.Write(0x564342, 24);
  w.Write(1, 16); // one dimension
  w.Write(1, 24); // one entry
  w.Write(1, 1);  // ordered, from length 32
  w.Write(31, 5);
  for (int length = 32; length < 256; ++length) {
    w.Write(0, 1); // no entry of this length
  }
  w.Write(1, 1); // the entry, at length 256
  w.Write(0, 4);
  std::vector<uint8_t> header = w.Bytes();
  header.resize(header.size() + 64, 0);
  tools::VorbisSetupHeader setup;
  std::string error;
  EXPECT_FALSE(tools::ParseVorbisSetupHeader(header, 1, setup, error));
  EXPECT_NE(error.find("codebook"), std::string::npos) << error;
}

} // namespace
