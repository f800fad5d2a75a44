// The decode tool's reader of the engine's Vorbis media: what the repack tool writes
// reads back field by field, and a damaged image is refused with its reason.
#include "tools/vorbis/VorbisMediaReader.h"
#include "platform/system/ByteWriter.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Encodes a short mono signal and repacks it once, then keeps the result in a function-local
// static that the tests share by const reference. The tests turn that media into an image with
// WriteVorbisMedia and hand it to ReadVorbisMedia whole, cut short, or made from a damaged copy.
// Two RIFF images built by hand cover a foreign format tag and an absent "fmt " chunk. A refusal
// has to return false and also leave a message in the error string.
const tools::VorbisMedia& Media() {
  static const tools::VorbisMedia media = [] {
    std::vector<uint8_t> ogg;
    std::string error;
    EXPECT_TRUE(
        tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(12000, 1, 44100, 2), 1, 44100, 0.1f, ogg, error))
        << error;
    tools::VorbisRepacked r;
    EXPECT_TRUE(tools::RepackOggVorbis(ogg, r, error)) << error;
    return r.media;
  }();
  return media;
}

TEST(VorbisMediaReader, ReadsBackWhatTheRepackToolWrites) {
  const tools::VorbisMedia& written = Media();
  tools::VorbisMedia read;
  std::string error;
  ASSERT_TRUE(tools::ReadVorbisMedia(tools::WriteVorbisMedia(written), read, error)) << error;
  EXPECT_EQ(read.channels, written.channels);
  EXPECT_EQ(read.rate, written.rate);
  EXPECT_EQ(read.averageBytesPerSecond, written.averageBytesPerSecond);
  EXPECT_EQ(read.channelMask, written.channelMask);
  EXPECT_EQ(read.vorb.totalFrames, written.vorb.totalFrames);
  EXPECT_EQ(read.vorb.largestPacket, written.vorb.largestPacket);
  EXPECT_EQ(read.vorb.lastGranuleExtra, written.vorb.lastGranuleExtra);
  EXPECT_EQ(read.vorb.arenaSize, written.vorb.arenaSize);
  EXPECT_EQ(read.vorb.setupKey, written.vorb.setupKey);
  EXPECT_EQ(read.vorb.log2Short, written.vorb.log2Short);
  EXPECT_EQ(read.vorb.log2Long, written.vorb.log2Long);
  // The sizes must agree before the loop, which indexes both tables by the length of the one read.
  ASSERT_EQ(read.seekTable.size(), written.seekTable.size());
  for (size_t i = 0; i < read.seekTable.size(); ++i) {
    EXPECT_EQ(read.seekTable[i].frames, written.seekTable[i].frames) << i;
    EXPECT_EQ(read.seekTable[i].bytes, written.seekTable[i].bytes) << i;
  }
  EXPECT_EQ(read.setupPacket, written.setupPacket);
  EXPECT_EQ(read.packets, written.packets);
}

TEST(VorbisMediaReader, RefusesEveryCutOfTheImage) {
  const std::vector<uint8_t> image = tools::WriteVorbisMedia(Media());
  // Sizes run from 0 to one byte short of the image; the whole image is the round-trip test's
  // case. The media and the error are made anew for each cut, so a message left by an earlier one
  // cannot satisfy the check.
  for (size_t size = 0; size < image.size(); ++size) {
    tools::VorbisMedia read;
    std::string error;
    EXPECT_FALSE(tools::ReadVorbisMedia(std::span(image.data(), size), read, error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
}

// A change to the media before it is written, and the reason the reader must give.
struct DamageCase {
  // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::function<void(tools::VorbisMedia&)> change;
  // Compared whole, so a change of wording in the reader fails the case.
  std::string error;
};

// gtest finds this by argument-dependent lookup and shows the case's name instead of its raw
// bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class VorbisMediaReaderDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(VorbisMediaReaderDamage, RefusesWithItsReason) {
  // A copy, because the change must not reach the media the other tests share.
  tools::VorbisMedia media = Media();
  GetParam().change(media);
  tools::VorbisMedia read;
  std::string error;
  EXPECT_FALSE(tools::ReadVorbisMedia(tools::WriteVorbisMedia(media), read, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, VorbisMediaReaderDamage,
    ::testing::Values(
        DamageCase{"NoChannels", [](tools::VorbisMedia& m) { m.channels = 0; }, "a channel count of 0"},
        DamageCase{"NineChannels", [](tools::VorbisMedia& m) { m.channels = 9; }, "a channel count of 9"},
        DamageCase{"NoRate", [](tools::VorbisMedia& m) { m.rate = 0; }, "a sample rate of 0"},
        DamageCase{"HugeArena", [](tools::VorbisMedia& m) { m.vorb.arenaSize = 0xFFFFFFFFu; },
                   "a decoder arena of 4294967295 bytes"},
        DamageCase{"ShortBlockAboveLong",
                   [](tools::VorbisMedia& m) {
                     // Both sizes are set, so the order is wrong whatever the encoder chose: 12 is
                     // above 8.
                     m.vorb.log2Short = 12;
                     m.vorb.log2Long = 8;
                   },
                   "block sizes of 2^12 and 2^8 frames"},
        DamageCase{"PacketAboveTheLargest",
                   [](tools::VorbisMedia& m) {
                     // One byte under the first packet's size, so packet 0 is already too large: a
                     // packet of 50 bytes would meet a limit of 49. The expected text takes the
                     // same number from Media(), which therefore runs while gtest registers the
                     // cases, before a test body does.
                     m.vorb.largestPacket = static_cast<uint16_t>(m.packets[0].size() - 1);
                   },
                   "audio packet 0 is larger than the " + std::to_string(Media().packets[0].size() - 1) +
                       " bytes the \"vorb\" chunk allows"},
        DamageCase{"NoPacket", [](tools::VorbisMedia& m) { m.packets.clear(); },
                   "the media holds no audio packet"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(VorbisMediaReader, RefusesAnotherFormatAndMissingChunks) {
  plat::ByteWriter pcm;
  // 36 is the 4 bytes of "WAVE", the 8 of the "fmt " chunk's header and the 24 of its body.
  pcm.FixedString("RIFF", 4).U32(36).FixedString("WAVE", 4).FixedString("fmt ", 4).U32(24);
  pcm.U16(1).U16(2).U32(48000).U32(192000).U16(4).U16(16).U16(0).U16(0).U32(3);
  tools::VorbisMedia read;
  std::string error;
  // The image ends after "fmt ", so the expected text also fixes an order: the format tag is
  // judged before the absence of other chunks.
  EXPECT_FALSE(tools::ReadVorbisMedia(pcm.Data(), read, error));
  EXPECT_EQ(error, "not the engine's Vorbis media (format tag 1)");

  plat::ByteWriter empty;
  // A size of 4 covers "WAVE" alone. The error string is reused, so the reader must replace the
  // earlier message.
  empty.FixedString("RIFF", 4).U32(4).FixedString("WAVE", 4);
  EXPECT_FALSE(tools::ReadVorbisMedia(empty.Data(), read, error));
  EXPECT_EQ(error, "no \"fmt \" chunk");
}

} // namespace
