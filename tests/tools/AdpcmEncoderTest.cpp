// The ADPCM encoder against blocks worked out by hand, and against a decoder written
// here from the block layout and its rounding, ((2 x magnitude + 1) x step) / 8: what
// the encoder writes is what that decoder inverts.
#include "tools/media/AdpcmEncoder.h"
#include "sound/sources/adpcm/AdpcmTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct DecodedBlock {
  std::vector<int16_t> samples; // 64
  uint8_t index = 0;            // after the block
};

DecodedBlock DecodeChannelBlock(const uint8_t* block) {
  static constexpr int32_t kIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  DecodedBlock out;
  int32_t predictor = static_cast<int16_t>(block[0] | block[1] << 8);
  int32_t index = std::min<int32_t>(block[2], 88);
  out.samples.push_back(static_cast<int16_t>(predictor));
  for (int frame = 1; frame < 64; ++frame) {
    const uint8_t byte = block[4 + (frame - 1) / 2];
    const int32_t code = frame % 2 == 1 ? byte & 0xF : byte >> 4;
    const int32_t step = SND::kAdpcmStepTable[static_cast<size_t>(index)];
    int32_t difference = ((code & 7) * 2 + 1) * step / 8;
    if ((code & 8) != 0) {
      difference = -difference;
    }
    predictor = std::clamp(predictor + difference, -32768, 32767);
    out.samples.push_back(static_cast<int16_t>(predictor));
    if (frame < 63) {
      index = std::clamp(index + kIndexChange[code & 7], 0, 88);
    }
  }
  out.index = static_cast<uint8_t>(index);
  return out;
}

// A channel block as the decoder reads it, with the frames it decodes to worked out
// by hand, step by step, from the step table.
struct HandBlock {
  const char* name;
  std::vector<uint8_t> block;   // 36 bytes
  std::vector<int16_t> leading; // its first frames
  uint8_t indexAfter;           // after code 62 (code 63 leaves it)
};

void PrintTo(const HandBlock& c, std::ostream* os) {
  *os << c.name;
}

std::vector<uint8_t> Block(std::initializer_list<uint8_t> head) {
  std::vector<uint8_t> block(head);
  block.resize(36, 0);
  return block;
}

const HandBlock kHandBlocks[] = {
    // Step 7 rounds code 0 to no change at all: silence stays silence at index 0.
    {"Silence", Block({0x00, 0x00, 0, 0}), std::vector<int16_t>(64, 0), 0},
    // From 0 at index 0: code 7 +105/8 = 13 (index 8, step 16); 7 +240/8 = 43 (16, 34);
    // F -510/8 = -20 (24, 73); F -1095/8 = -156 (32, 157); F -2355/8 = -450 (40, 337);
    // F -5055/8 = -1081 (48, 724); F -10860/8 = -2438 (56, 1552); F -23280/8 = -5348
    // (64, 3327); F -49905/8 = -11586 (72, 7132); F -106980/8 = -24958 (80, 15289);
    // 7 +229335/8 = 3708 (88, 32767); C -294903/8 = -33154, clamped to -32768, index
    // 90 clamped to 88; 8 -4095 stays clamped (87, 29794); then code 0: +3724 = -29044
    // (86, 27086); +3385 = -25659 (85). Of codes A to F and C to F, which all reach the
    // clamp at frames 12 and 13, the encoder takes the smallest. 49 codes of 0 from
    // index 87 leave it at 38.
    {"SignsAndClamps",
     Block({0x00, 0x00, 0, 0, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xC7, 0x08}),
     {0, 13, 43, -20, -156, -450, -1081, -2438, -5348, -11586, -24958, 3708, -32768, -32768, -29044, -25659},
     38},
    // From 1000 at index 88: 9 -98301/8 = -11287 (87, 29794); 4 +268146/8 = 22231,
    // index 89 clamped to 88; 0 +4095 = 26326 (87); +3724 = 30050 (86); +3385 clamped to
    // 32767 (85). 60 codes of 0 from index 88 leave it at 28.
    {"FromTheTopIndex", Block({0xE8, 0x03, 88, 0, 0x49}), {1000, -11287, 22231, 26326, 30050, 32767}, 28},
};

class AdpcmHandBlocks : public ::testing::TestWithParam<HandBlock> {};

TEST_P(AdpcmHandBlocks, TheDecoderGivesTheHandValues) {
  const HandBlock& c = GetParam();
  const DecodedBlock decoded = DecodeChannelBlock(c.block.data());
  ASSERT_EQ(decoded.samples.size(), 64u);
  for (size_t i = 0; i < c.leading.size(); ++i) {
    EXPECT_EQ(decoded.samples[i], c.leading[i]) << "frame " << i;
  }
  EXPECT_EQ(decoded.index, c.indexAfter);
}

TEST_P(AdpcmHandBlocks, TheEncoderWritesTheBlockBack) {
  const HandBlock& c = GetParam();
  const DecodedBlock decoded = DecodeChannelBlock(c.block.data());
  std::vector<uint8_t> block(36, 0xAA);
  const uint8_t after = tools::EncodeAdpcmChannelBlock(decoded.samples.data(), 1, c.block[2], block.data());
  EXPECT_EQ(block, c.block);
  EXPECT_EQ(after, c.indexAfter);
}

INSTANTIATE_TEST_SUITE_P(Blocks, AdpcmHandBlocks, ::testing::ValuesIn(kHandBlocks),
                         [](const ::testing::TestParamInfo<HandBlock>& info) {
                           return std::string(info.param.name);
                         });

TEST(AdpcmEncoder, AStepIndexPastTheTableIsWrittenAsTheLast) {
  const std::vector<int16_t> silence(64, 0);
  std::vector<uint8_t> block(36);
  tools::EncodeAdpcmChannelBlock(silence.data(), 1, 200, block.data());
  EXPECT_EQ(block[2], SND::kAdpcmMaxStepIndex);
}

// A stereo signal of a tone and some noise, kept clear of the 16-bit limits.
std::vector<int16_t> Signal(size_t frames) {
  std::vector<int16_t> out(frames * 2);
  uint32_t noise = 12345;
  for (size_t i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double jitter = static_cast<double>(noise >> 16) / 65536.0 - 0.5;
    out[2 * i] = static_cast<int16_t>(12000 * std::sin(static_cast<double>(i) * 0.05) + 800 * jitter);
    out[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(static_cast<double>(i) * 0.011 + 1.0));
  }
  return out;
}

std::vector<int16_t> DecodeStereo(const std::vector<uint8_t>& blocks,
                                  std::vector<uint8_t>* indices = nullptr) {
  std::vector<int16_t> out;
  for (size_t at = 0; at + 72 <= blocks.size(); at += 72) {
    const DecodedBlock left = DecodeChannelBlock(&blocks[at]);
    const DecodedBlock right = DecodeChannelBlock(&blocks[at + 36]);
    for (size_t i = 0; i < 64; ++i) {
      out.push_back(left.samples[i]);
      out.push_back(right.samples[i]);
    }
    if (indices != nullptr) {
      indices->push_back(left.index);
      indices->push_back(right.index);
    }
  }
  return out;
}

TEST(AdpcmEncoder, RoundTripsThroughTheDecoderInWholeBlocks) {
  const std::vector<int16_t> input = Signal(1000);
  const std::vector<uint8_t> blocks = tools::EncodeAdpcm(input, 2);
  ASSERT_EQ(blocks.size(), 16u * 72u) << "1000 frames fill 16 blocks of 64";
  std::vector<uint8_t> indices;
  const std::vector<int16_t> output = DecodeStereo(blocks, &indices);
  ASSERT_EQ(output.size(), 1024u * 2u);
  double signal = 0.0;
  double noise = 0.0;
  for (size_t i = 0; i < output.size(); ++i) {
    const double x = i < input.size() ? input[i] : 0.0; // the last block is filled out with silence
    signal += x * x;
    noise += (output[i] - x) * (output[i] - x);
  }
  EXPECT_GT(10.0 * std::log10(signal / noise), 30.0);
  // Each channel's next block starts where the decoder's step index left off.
  EXPECT_EQ(blocks[2], 0);
  EXPECT_EQ(blocks[36 + 2], 0);
  for (size_t b = 1; b < 16; ++b) {
    EXPECT_EQ(blocks[b * 72 + 2], indices[(b - 1) * 2]) << "left, block " << b;
    EXPECT_EQ(blocks[b * 72 + 36 + 2], indices[(b - 1) * 2 + 1]) << "right, block " << b;
  }
}

// What the decoder gives, every sample reachable by exactly one code, encodes back to
// the same blocks.
TEST(AdpcmEncoder, TheDecodersOutputEncodesToTheSameBlocks) {
  const std::vector<uint8_t> blocks = tools::EncodeAdpcm(Signal(640), 2);
  EXPECT_EQ(tools::EncodeAdpcm(DecodeStereo(blocks), 2), blocks);
}

TEST(AdpcmEncoder, NothingToEncodeIsNoBlock) {
  EXPECT_TRUE(tools::EncodeAdpcm({}, 2).empty());
  const std::vector<int16_t> frames(128, 0);
  EXPECT_TRUE(tools::EncodeAdpcm(frames, 0).empty());
}

} // namespace
