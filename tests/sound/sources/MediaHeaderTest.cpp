// Media headers are outside data: every medium, well-formed or faulty, goes through the
// header reader of the source that plays it, and each gets its result.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/ByteWriter.h"
#include "sound/sources/adpcm/CSndSrcBankADPCM.h"
#include "sound/sources/base/SndMediaHeader.h"
#include "sound/sources/pcm/CSndSrcBankPCM.h"
#include "sound/sources/vorbis/source/CSndSrcBankVorbis.h"
#include "support/RiffChunks.h"
#include "support/sound/SourceMedia.h"
#include "support/sound/SourceTestSupport.h"
#include "tools/vorbis/VorbisContainerWriter.h"

namespace {

using quill::test::FmtBytes;
using quill::test::MediaChunk;
using quill::test::PatchU16;
using quill::test::PatchU32;
using quill::test::RiffImage;
using quill::test::SmplBytes;
using quill::test::VorbOffset;

// Builds media images in memory, well-formed and damaged, and checks the result a source or the
// header reader gives for each. The builders make a good PCM, ADPCM or Vorbis image, and the cases
// damage one by changing its chunks, patching fields at known offsets or cutting and adding bytes.
// The table pairs each image with a codec, a loop count and the result expected of StartStream,
// and one parameterised test runs them all through the bank source of that codec. The tests at the
// end call ParseMediaHeader directly, to see the fields and markers it hands back.
enum class Codec { Pcm, Adpcm, Vorbis };

constexpr uint32_t kFrames = 256;

// Two bytes a sample: the default 256 frames of two channels give 1024 bytes.
std::vector<uint8_t> PcmData(uint32_t frames = kFrames, uint16_t channels = 2) {
  std::vector<uint8_t> bytes(size_t{frames} * channels * 2);
  const std::vector<int16_t> samples = quill::test::CountingSamples(frames, channels);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> PcmFmt() {
  // The fields agree with each other: a block align of 4 is two channels of two bytes. The faulty
  // formats further down each depart from this.
  return FmtBytes(tools::kPcmFormatTag, 2, 48000, 4, 16, kSndMaskStereo);
}

// The extra chunks go between "fmt " and "data", so the reader meets them after the format is
// known and before the samples.
std::vector<uint8_t> Pcm(std::vector<MediaChunk> before = {}) {
  std::vector<MediaChunk> chunks{{"fmt ", PcmFmt()}};
  chunks.insert(chunks.end(), before.begin(), before.end());
  chunks.push_back({"data", PcmData()});
  return RiffImage(chunks);
}

std::vector<uint8_t> Adpcm(std::optional<tools::MediaLoop> loop = std::nullopt) {
  tools::SampleMedia media;
  media.channels = 2;
  media.rate = 48000;
  // 256 frames are four whole ADPCM blocks of 64, at 36 bytes a channel 288 bytes of data in all.
  media.samples = quill::test::CountingSamples(kFrames, 2);
  media.cues.loop = loop;
  return tools::WriteAdpcmMedia(media);
}

// The count written and the points that follow are set apart so that they can disagree. A point
// takes 24 bytes, so CueBytes(3, 1) claims 4 + 72 bytes and holds 28.
std::vector<uint8_t> CueBytes(uint32_t count, uint32_t points) {
  plat::ByteWriter w;
  w.U32(count);
  for (uint32_t i = 0; i < points; ++i) {
    w.U32(i + 1).U32(i * 10).FixedString("data", 4).U32(0).U32(0).U32(i * 10);
  }
  return w.Data();
}

std::vector<uint8_t> Vorbis() {
  return tools::WriteVorbisMedia(quill::test::EncodedVorbis(1, 48000, 6000).media);
}

// The Vorbis image with one field of "vorb" changed.
std::vector<uint8_t> VorbisPatched(size_t field, uint32_t value, bool wide = true) {
  std::vector<uint8_t> image = Vorbis();
  const size_t vorb = VorbOffset(image);
  // The field is a byte offset from where VorbOffset points, the same base VorbField reads from.
  if (wide) {
    PatchU32(image, vorb + field, value);
  } else {
    PatchU16(image, vorb + field, static_cast<uint16_t>(value));
  }
  return image;
}

// The Vorbis image with one chunk's payload replaced (the "data" chunk stays last).
std::vector<uint8_t> VorbisWithChunk(const std::string& id, std::vector<uint8_t> payload, bool drop = false) {
  std::vector<MediaChunk> chunks;
  for (const quill::test::RiffChunk& chunk : quill::test::ReadRiffChunks(Vorbis())) {
    if (chunk.id == id) {
      // Dropping differs from an empty payload, which would still leave the chunk's ID and a size
      // of 0 in the image.
      if (!drop) {
        chunks.push_back({chunk.id, payload});
      }
    } else {
      chunks.push_back({chunk.id, chunk.payload});
    }
  }
  return RiffImage(chunks);
}

// Reads a field of the untouched image, so that a case can set one field relative to another:
// LoopStartPacketAfterItsEnd writes field 8 plus 2 into field 4, whatever packet offsets the
// encoder gave.
uint32_t VorbField(size_t field) {
  const std::vector<uint8_t> image = Vorbis();
  const size_t at = VorbOffset(image) + field;
  // Little-endian. The top byte is widened to unsigned first, as a byte of 128 or more shifted by
  // 24 would not fit a signed int.
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | uint32_t{image[at + 3]} << 24;
}

struct HeaderCase {
  // Becomes part of the test's name, so gtest needs it unique and made of letters, digits or
  // underscores.
  const char* name;
  Codec codec;
  // A function rather than the bytes, so that an image is built when its test runs and not while
  // the table is initialised.
  std::function<std::vector<uint8_t>()> media;
  // 1 plays straight through, 0 loops for ever. The cases about a faulty loop use 0 or 3, so that
  // the loop is really wanted.
  uint16_t loopCount;
  SNDRESULT expected;
};

// gtest finds this by argument lookup and prints the case's name on a failure instead of the raw
// bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

// Offsets in the patches count 12 bytes of RIFF header and 8 of chunk header, so the body of a
// leading "fmt " chunk starts at byte 20 and its block align, 12 bytes in, is at 32.
const HeaderCase kCases[] = {
    {"Pcm", Codec::Pcm, [] { return Pcm(); }, 1, SND_Success},
    {"PcmLooped", Codec::Pcm,
     [] {
       return Pcm({{"smpl", SmplBytes(10, 99)}});
     },
     3, SND_Success},
    {"Adpcm", Codec::Adpcm, [] { return Adpcm(); }, 1, SND_Success},
    {"AdpcmLooped", Codec::Adpcm,
     [] {
       // Frames 64 to 191 are exactly the second and third blocks, so rounding leaves this loop as
       // it is.
       return Adpcm(tools::MediaLoop{64, 191});
     },
     3, SND_Success},
    {"Vorbis", Codec::Vorbis, [] { return Vorbis(); }, 1, SND_Success},
    {"VorbisLooped", Codec::Vorbis, [] { return Vorbis(); }, 0, SND_Success},
    // Chunk layouts the reader takes.
    {"UnknownChunkOfOddSizeWithItsPad", Codec::Pcm,
     [] {
       return Pcm({{"junk", {1, 2, 3}}});
     },
     1, SND_Success},
    {"OddChunkWithoutPad", Codec::Pcm,
     [] {
       // A writer that leaves the pad out: the next chunk follows at once.
       std::vector<uint8_t> image = Pcm({{"junk", {1, 2, 3}}});
       // RIFF header, "fmt " header and body, "junk" header and its three bytes: the pad is byte
       // 55.
       const size_t pad = 12 + 8 + 24 + 8 + 3;
       image.erase(image.begin() + static_cast<std::ptrdiff_t>(pad));
       // The RIFF size counts everything after its own first 8 bytes, so it has to shrink with the
       // erased pad; otherwise the image would have a second fault.
       PatchU32(image, 4, static_cast<uint32_t>(image.size() - 8));
       return image;
     },
     1, SND_Success},
    {"MarkersWithLabels", Codec::Pcm,
     [] {
       tools::SampleMedia media;
       media.channels = 2;
       media.rate = 48000;
       media.samples = quill::test::CountingSamples(kFrames, 2);
       media.cues.markers = {{1, 0, "start"}, {2, 100, ""}};
       return tools::WritePcmMedia(media);
     },
     1, SND_Success},
    // Faulty headers.
    {"CueCountBeyondItsChunk", Codec::Pcm,
     [] {
       return Pcm({{"cue ", CueBytes(3, 1)}});
     },
     1, SND_BadMediaHeader},
    {"CueBeforeFmt", Codec::Pcm,
     [] {
       // The chunks are good in themselves; only their order is refused, as the format has to come
       // before the cues.
       return RiffImage({{"cue ", CueBytes(1, 1)}, {"fmt ", PcmFmt()}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"LablUnderFourBytes", Codec::Pcm,
     [] {
       plat::ByteWriter list;
       // The label's size is 2, less than the four bytes of marker ID that a "labl" chunk begins
       // with.
       list.FixedString("adtl", 4).FixedString("labl", 4).U32(2).U16(1);
       return Pcm({{"cue ", CueBytes(1, 1)}, {"LIST", list.Data()}});
     },
     1, SND_BadMediaHeader},
    {"SmplShorterThanItsLoopCount", Codec::Pcm,
     [] {
       // A "smpl" chunk has its loop count at byte 28, which 20 bytes do not reach.
       return Pcm({{"smpl", std::vector<uint8_t>(20, 0)}});
     },
     1, SND_BadMediaHeader},
    {"SmplShorterThanItsLoop", Codec::Pcm,
     [] {
       std::vector<uint8_t> smpl = SmplBytes(10, 99);
       // The fixed part takes 36 bytes and a loop 24, so 40 bytes reach the loop count but cut the
       // loop off after four bytes.
       smpl.resize(40);
       return Pcm({{"smpl", smpl}});
     },
     1, SND_BadMediaHeader},
    {"FmtShorterThanItsFields", Codec::Pcm,
     [] {
       std::vector<uint8_t> fmt = PcmFmt();
       // 16 bytes end after the bits per sample, so the channel mask at byte 20 of the body is
       // missing.
       fmt.resize(16);
       return RiffImage({{"fmt ", fmt}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"LoopEndBeyondTheData", Codec::Pcm,
     [] {
       // A loop end names the last frame played, so with 256 frames 255 is the highest that fits
       // and 256 is one too far.
       return Pcm({{"smpl", SmplBytes(10, kFrames)}});
     },
     3, SND_BadMediaHeader},
    {"LoopStartBeyondTheData", Codec::Pcm,
     [] {
       return Pcm({{"smpl", SmplBytes(kFrames + 5, kFrames + 9)}});
     },
     3, SND_BadMediaHeader},
    {"LoopEndBeforeItsStart", Codec::Pcm,
     [] {
       return Pcm({{"smpl", SmplBytes(100, 50)}});
     },
     3, SND_BadMediaHeader},
    {"AdpcmLoopBeyondTheData", Codec::Adpcm,
     [] {
       return Adpcm(tools::MediaLoop{64, 4 * kFrames});
     },
     3, SND_BadMediaHeader},
    {"AdpcmLoopWithinOneBlock", Codec::Adpcm,
     [] {
       // Rounding to blocks takes the start down to 64 and the end down to 63, the last whole
       // block ending at or before frame 100. The end then comes before the start and no loop is
       // left.
       return Adpcm(tools::MediaLoop{70, 100});
     },
     3, SND_BadMediaHeader},
    {"DataPastTheMedia", Codec::Pcm,
     [] {
       std::vector<uint8_t> image = Pcm();
       // The "data" chunk still claims 1024 bytes, but only 1014 are there.
       image.resize(image.size() - 10);
       return image;
     },
     1, SND_BadMediaHeader},
    {"AdpcmDataPastTheMedia", Codec::Adpcm,
     [] {
       std::vector<uint8_t> image = Adpcm();
       image.resize(image.size() - 1);
       return image;
     },
     1, SND_BadMediaHeader},
    {"BytesAfterTheData", Codec::Pcm,
     [] {
       std::vector<uint8_t> image = Pcm();
       // The chunks themselves are intact here, and the result is SND_Fail instead of
       // SND_BadMediaHeader: the samples have to be the last thing in the medium.
       image.insert(image.end(), 4, 0);
       return image;
     },
     1, SND_Fail},
    {"AdpcmBytesAfterTheData", Codec::Adpcm,
     [] {
       std::vector<uint8_t> image = Adpcm();
       image.insert(image.end(), 2, 0);
       return image;
     },
     1, SND_Fail},
    {"NoDataChunk", Codec::Pcm,
     [] {
       return RiffImage({{"fmt ", PcmFmt()}});
     },
     1, SND_BadMediaHeader},
    {"NotRiff", Codec::Pcm,
     [] {
       std::vector<uint8_t> image = Pcm();
       // "RIFX" marks the big-endian form of the container, which is refused like any other ID.
       image[3] = 'X';
       return image;
     },
     1, SND_BadMediaHeader},
    {"ShorterThanTheRiffHeader", Codec::Pcm, [] { return std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0}; }, 1,
     SND_BadMediaHeader},
    // Formats the sources cannot play.
    {"RateZero", Codec::Pcm,
     [] {
       return RiffImage({{"fmt ", FmtBytes(tools::kPcmFormatTag, 2, 0, 4, 16, 3)}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"PcmBlockAlignZero", Codec::Pcm,
     [] {
       return RiffImage({{"fmt ", FmtBytes(tools::kPcmFormatTag, 2, 48000, 0, 16, 3)}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"PcmBlockAlignNotTwoBytesAChannel", Codec::Pcm,
     [] {
       // Two channels of two bytes need 4; 6 would be a whole number of samples but not a frame.
       return RiffImage({{"fmt ", FmtBytes(tools::kPcmFormatTag, 2, 48000, 6, 16, 3)}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"PcmOfEightBits", Codec::Pcm,
     [] {
       return RiffImage({{"fmt ", FmtBytes(tools::kPcmFormatTag, 2, 48000, 4, 8, 3)}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"ChannelsOtherThanTheMasks", Codec::Pcm,
     [] {
       // Mask 4 has one bit set, against two channels.
       return RiffImage({{"fmt ", FmtBytes(tools::kPcmFormatTag, 2, 48000, 4, 16, 4)}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"SevenChannels", Codec::Pcm,
     [] {
       // Block align 14 and the seven bits of mask 0x7F both fit seven channels, so the channel
       // count alone is left to refuse.
       return RiffImage(
           {{"fmt ", FmtBytes(tools::kPcmFormatTag, 7, 48000, 14, 16, 0x7F)}, {"data", PcmData(kFrames, 7)}});
     },
     1, SND_BadMediaHeader},
    {"WrongTagForPcm", Codec::Pcm,
     [] {
       // 1 is the ordinary PCM tag of WAVE files; the source takes only the engine's own tag.
       return RiffImage({{"fmt ", FmtBytes(1, 2, 48000, 4, 16, 3)}, {"data", PcmData()}});
     },
     1, SND_BadMediaHeader},
    {"AdpcmBlockAlignBelowABlockAChannel", Codec::Adpcm,
     [] {
       std::vector<uint8_t> image = Adpcm();
       // 36 bytes are the block of one channel, and two channels need 72.
       PatchU16(image, 12 + 8 + 12, 36);
       return image;
     },
     1, SND_BadMediaHeader},
    {"AdpcmOfChannelsOtherThanTheMasks", Codec::Adpcm,
     [] {
       std::vector<uint8_t> image = Adpcm();
       PatchU32(image, 12 + 8 + 20, kSndMaskMono);
       return image;
     },
     1, SND_BadMediaHeader},
    {"VorbisWithoutVorb", Codec::Vorbis, [] { return VorbisWithChunk("vorb", {}, true); }, 1,
     SND_BadMediaHeader},
    {"VorbShorterThanItsFields", Codec::Vorbis,
     [] {
       for (const quill::test::RiffChunk& chunk : quill::test::ReadRiffChunks(Vorbis())) {
         if (chunk.id == "vorb") {
           return VorbisWithChunk("vorb",
                                  std::vector<uint8_t>(chunk.payload.begin(), chunk.payload.begin() + 40));
         }
       }
       // Reached only if the writer's image has no "vorb" chunk at all.
       return std::vector<uint8_t>{};
     },
     1, SND_BadMediaHeader},
    {"VorbisWrongTag", Codec::Vorbis,
     [] {
       std::vector<uint8_t> image = Vorbis();
       PatchU16(image, 12 + 8, tools::kPcmFormatTag);
       return image;
     },
     1, SND_BadMediaHeader},
    {"SeekTableBeyondTheData", Codec::Vorbis, [] { return VorbisPatched(16, 0x100000); }, 1,
     SND_BadMediaHeader},
    {"FirstPacketBeyondTheData", Codec::Vorbis, [] { return VorbisPatched(20, 0x100000); }, 1,
     SND_BadMediaHeader},
    {"FirstPacketInsideTheSetupPacket", Codec::Vorbis, [] { return VorbisPatched(20, VorbField(16) + 4); }, 1,
     SND_BadMediaHeader},
    {"LoopEndPacketBeyondTheData", Codec::Vorbis, [] { return VorbisPatched(8, 0x100000); }, 0,
     SND_BadMediaHeader},
    {"LoopStartPacketAfterItsEnd", Codec::Vorbis, [] { return VorbisPatched(4, VorbField(8) + 2); }, 0,
     SND_BadMediaHeader},
    {"LoopStartPacketBeforeTheFirst", Codec::Vorbis, [] { return VorbisPatched(4, 0); }, 0,
     SND_BadMediaHeader},
    {"VorbisRateZero", Codec::Vorbis,
     [] {
       std::vector<uint8_t> image = Vorbis();
       PatchU32(image, 12 + 8 + 4, 0);
       return image;
     },
     1, SND_BadMediaHeader},
};

class MediaHeader : public quill::test::SourceTest, public ::testing::WithParamInterface<HeaderCase> {};

// The caller owns the source, which works on the instance passed in, so the instance has to
// outlive it.
std::unique_ptr<CSndVPLSrcNode> MakeBankSource(Codec codec, CSndPlaybackInstance* instance) {
  switch (codec) {
  case Codec::Pcm:
    return std::make_unique<CSndSrcBankPCM>(instance);
  case Codec::Adpcm:
    return std::make_unique<CSndSrcBankADPCM>(instance);
  case Codec::Vorbis:
    return std::make_unique<CSndSrcBankVorbis>(instance);
  }
  // Reached only for a value outside the enum, since every codec returns above.
  return nullptr;
}

TEST_P(MediaHeader, GivesItsResult) {
  const HeaderCase& c = GetParam();
  const std::vector<uint8_t> media = c.media();
  instance.UseMedia(media);
  instance.loopCount = c.loopCount;
  std::unique_ptr<CSndVPLSrcNode> source = MakeBankSource(c.codec, &instance);
  EXPECT_EQ(source->StartStream(), c.expected);
  if (c.expected == SND_Success) {
    // A start that succeeds tells the instance its format exactly once.
    EXPECT_EQ(instance.formatsPublished, 1);
  }
  // Runs after failed starts too, so stopping has to cope with a stream that never got going.
  source->StopStream();
}

INSTANTIATE_TEST_SUITE_P(Media, MediaHeader, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

class MediaHeaderReader : public quill::test::SourceTest {};

TEST_F(MediaHeaderReader, LabelsTheMarkersOfTheCueChunkAndIgnoresUnknownLabels) {
  plat::ByteWriter list;
  list.FixedString("adtl", 4);
  // The size covers the four-byte marker ID and the text with its terminator: "start" takes 6.
  list.FixedString("labl", 4).U32(4 + 6).U32(1).CString("start");
  // No cue point has ID 9, so this label belongs to no marker and must not fail the parse.
  list.FixedString("labl", 4).U32(4 + 4).U32(9).CString("odd");
  // 4 + 3 is an odd size, so a pad byte follows that the size does not count.
  list.FixedString("labl", 4).U32(4 + 3).U32(7).CString("go").U8(0);
  const std::vector<uint8_t> image =
      Pcm({{"cue ",
            [] {
              plat::ByteWriter w;
              w.U32(3);
              for (const auto& [id, position] : {std::pair{1u, 0u}, {2u, 500u}, {7u, 900u}}) {
                w.U32(id).U32(position).FixedString("data", 4).U32(0).U32(0).U32(position);
              }
              return w.Data();
            }()},
           {"LIST", list.Data()}});
  SndMediaHeader header;
  // Set before the parse, as it asks the reader to collect the markers.
  header.wantsMarkers = true;
  ASSERT_EQ(ParseMediaHeader(image.data(), static_cast<uint32_t>(image.size()), header), SND_Success);
  ASSERT_EQ(header.markers.count, 3u);
  EXPECT_EQ(header.markers.markers[0].identifier, 1u);
  EXPECT_EQ(header.markers.markers[1].position, 500u);
  EXPECT_STREQ(header.markers.markers[0].label, "start");
  // Marker 2 has no "labl" chunk, and its label stays null instead of becoming an empty string.
  EXPECT_EQ(header.markers.markers[1].label, nullptr);
  EXPECT_STREQ(header.markers.markers[2].label, "go");
  // The markers are left with the caller, who has to release them.
  header.markers.Free();
}

TEST_F(MediaHeaderReader, WithoutMediaIsAnInvalidParameter) {
  SndMediaHeader header;
  const uint8_t byte = 0;
  EXPECT_EQ(ParseMediaHeader(nullptr, 10, header), SND_InvalidParameter);
  EXPECT_EQ(ParseMediaHeader(&byte, 0, header), SND_InvalidParameter);
}

TEST_F(MediaHeaderReader, AFirstStreamBufferMayEndInsideTheData) {
  std::vector<uint8_t> image = Pcm();
  // 52 bytes: RIFF header, "fmt " header and body, and the header of "data".
  const uint32_t header = 12 + 8 + 24 + 8;
  SndMediaHeader read;
  // Only 10 of the 1024 data bytes are passed. The reader has to accept that for streamed media,
  // so refusing data that runs past a bank medium cannot be done by making this call stricter.
  ASSERT_EQ(ParseMediaHeader(image.data(), header + 10, read), SND_Success);
  EXPECT_EQ(read.dataOffset, header);
  // The size is the one the chunk states, not the part of it that is in the buffer.
  EXPECT_EQ(read.dataSize, kFrames * 4);
}

} // namespace
