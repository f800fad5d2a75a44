// The RIFF/WAVE media writer, read back by a reader of its own: the "fmt " fields of
// each codec, markers and labels, the loop, odd chunks padded, "data" last; the Vorbis
// container writes its markers and loop the same way.
#include "tools/media/WaveMediaWriter.h"
#include "support/RiffChunks.h"
#include "tools/media/AdpcmEncoder.h"
#include "tools/media/RiffWriter.h"
#include "tools/vorbis/VorbisContainerWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quill::test::ChunkOrder;
using quill::test::ReadRiffChunks;
using quill::test::RiffChunk;
using quill::test::U16At;
using quill::test::U32At;

// Builds small sample media, writes them with the PCM, ADPCM and Vorbis writers, and compares the
// parsed chunks with numbers worked out by hand. Ramp supplies the samples and Cues the markers
// and loop; ReadRiffChunks splits an image into a flat list, in which a LIST is followed by its
// children. ChunkOrder fixes the sequence first, then the tests look at payloads by index or
// through Find. ExpectCues is shared by the three writers, which is how they are held to the same
// cue layout. The last test drives RiffWriter directly for padding and list sizes.
const RiffChunk* Find(const std::vector<RiffChunk>& chunks, const std::string& id, size_t nth = 0) {
  for (const RiffChunk& c : chunks) {
    // The count goes down only on a matching id, because && skips the decrement otherwise: with
    // nth 1 the first match leaves 0 and the second is returned. The pointer refers into the
    // caller's vector and lasts no longer than it does.
    if (c.id == id && nth-- == 0) {
      return &c;
    }
  }
  return nullptr;
}

// Samples are interleaved, so i counts channels within frames. The sum is unsigned and keeps its
// low 16 bits: i = 0 gives -20000, i = 1 gives -19903, and at i = 544 the value 32768 wraps to
// -32768. A mask of 0 leaves the choice of speakers to the writer.
tools::SampleMedia Ramp(uint16_t channels, uint32_t rate, uint32_t frames, uint32_t mask = 0) {
  tools::SampleMedia media;
  media.channels = channels;
  media.rate = rate;
  media.channelMask = mask;
  for (uint32_t i = 0; i < frames * channels; ++i) {
    media.samples.push_back(static_cast<int16_t>(i * 97 - 20000));
  }
  return media;
}

// Spells out the byte order without the writer's help: -20000 is 0xB1E0 and becomes E0 B1.
std::vector<uint8_t> LittleEndian(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  for (const int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(s & 0xFF));
    bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return bytes;
}

struct FormatCase {
  const char* name;
  // A function, so the samples are made when the case runs and not when the table is built.
  std::function<tools::SampleMedia()> media;
  bool adpcm;
  uint16_t tag;
  uint32_t averageBytesPerSecond;
  uint16_t blockAlign;
  // The mask expected in the image, which differs from the media's own when that is 0.
  uint32_t channelMask;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

// For PCM the byte rate is rate x channels x 2, as in 48000 x 6 x 2 = 576000. For ADPCM a block
// takes 36 bytes a channel and stands for 64 frames, so four channels at 32000 Hz give 32000 x 144
// / 64 = 72000; a fraction is dropped. PcmMaskGiven shows that a mask of 0x1 survives where mono
// would otherwise get 0x4.
const FormatCase kFormats[] = {
    {"PcmMono", [] { return Ramp(1, 22050, 100); }, false, 0xFFFE, 44100, 2, 0x4},
    {"PcmStereo", [] { return Ramp(2, 48000, 101); }, false, 0xFFFE, 192000, 4, 0x3},
    {"Pcm51", [] { return Ramp(6, 48000, 10); }, false, 0xFFFE, 576000, 12, 0x3F},
    {"PcmMaskGiven", [] { return Ramp(1, 8000, 10, 0x1); }, false, 0xFFFE, 16000, 2, 0x1},
    // 44100 x 72 / 64 = 49612.5 bytes a second.
    {"AdpcmStereo", [] { return Ramp(2, 44100, 100); }, true, 2, 49612, 72, 0x3},
    {"AdpcmQuad", [] { return Ramp(4, 32000, 64); }, true, 2, 72000, 144, 0x33},
};

class WaveMediaFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WaveMediaFormat, FmtAndDataHoldTheMedia) {
  const FormatCase& c = GetParam();
  const tools::SampleMedia media = c.media();
  const std::vector<uint8_t> image = c.adpcm ? tools::WriteAdpcmMedia(media) : tools::WritePcmMedia(media);
  const std::vector<RiffChunk> chunks = ReadRiffChunks(image);
  // Asserted first, because the payloads are then taken by index. The two spaces are the one
  // inside the id "fmt " and the separator.
  ASSERT_EQ(ChunkOrder(chunks), "fmt  data");
  const std::vector<uint8_t>& fmt = chunks[0].payload;
  ASSERT_EQ(fmt.size(), 24u);
  EXPECT_EQ(U16At(fmt, 0), c.tag);
  EXPECT_EQ(U16At(fmt, 2), media.channels);
  EXPECT_EQ(U32At(fmt, 4), media.rate);
  EXPECT_EQ(U32At(fmt, 8), c.averageBytesPerSecond);
  EXPECT_EQ(U16At(fmt, 12), c.blockAlign);
  // PCM: the bits of its frames; ADPCM: the 4 bits of a code, as other ADPCM writers put.
  const uint16_t bits = c.adpcm ? 4 : 16;
  EXPECT_EQ(U16At(fmt, 14), bits);
  // The 6 bytes are the 2 at offset 18 and the 4 of the channel mask at offset 20, which end the
  // 24-byte payload.
  EXPECT_EQ(U16At(fmt, 16), 6) << "the bytes after the size";
  EXPECT_EQ(U16At(fmt, 18), bits);
  EXPECT_EQ(U32At(fmt, 20), c.channelMask);
  // The ADPCM side uses the tool's own encoder, so it checks that the codes are carried unchanged,
  // not that they are right.
  const std::vector<uint8_t> data =
      c.adpcm ? tools::EncodeAdpcm(media.samples, media.channels) : LittleEndian(media.samples);
  EXPECT_EQ(chunks[1].payload, data);
  if (c.adpcm) {
    EXPECT_EQ(data.size() % c.blockAlign, 0u) << "whole blocks";
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, WaveMediaFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

// The identifiers skip from 2 to 7, so a writer that numbered markers by position would fail. The
// middle marker has no label.
tools::MediaCues Cues() {
  tools::MediaCues cues;
  cues.markers = {{1, 0, "start"}, {2, 500, ""}, {7, 900, "go"}};
  cues.loop = tools::MediaLoop{100, 899};
  return cues;
}

// A failed ASSERT leaves only this helper; the calling test carries on.
void ExpectCues(const std::vector<RiffChunk>& chunks, uint32_t rate) {
  const RiffChunk* cue = Find(chunks, "cue ");
  ASSERT_NE(cue, nullptr);
  ASSERT_EQ(cue->payload.size(), 4u + 3u * 24u);
  EXPECT_EQ(U32At(cue->payload, 0), 3u);
  const uint32_t ids[] = {1, 2, 7};
  const uint32_t positions[] = {0, 500, 900};
  for (size_t i = 0; i < 3; ++i) {
    // Entries of 24 bytes follow the 4-byte count, so they start at 4, 28 and 52.
    const size_t at = 4 + i * 24;
    EXPECT_EQ(U32At(cue->payload, at), ids[i]) << i;
    EXPECT_EQ(U32At(cue->payload, at + 4), positions[i]) << i;
    EXPECT_EQ(std::string(cue->payload.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                          cue->payload.begin() + static_cast<std::ptrdiff_t>(at) + 12),
              "data");
    EXPECT_EQ(U32At(cue->payload, at + 20), positions[i]) << "the sample offset, " << i;
  }
  // A label is its marker's identifier and its text with the NUL; "go" makes an odd
  // chunk, padded.
  const RiffChunk* start = Find(chunks, "labl", 0);
  const RiffChunk* go = Find(chunks, "labl", 1);
  ASSERT_NE(start, nullptr);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(start->list, "adtl");
  EXPECT_EQ(start->payload, (std::vector<uint8_t>{1, 0, 0, 0, 's', 't', 'a', 'r', 't', 0}));
  EXPECT_EQ(go->payload, (std::vector<uint8_t>{7, 0, 0, 0, 'g', 'o', 0}));
  EXPECT_EQ(Find(chunks, "labl", 2), nullptr) << "no label for a marker without one";
  const RiffChunk* smpl = Find(chunks, "smpl");
  ASSERT_NE(smpl, nullptr);
  ASSERT_EQ(smpl->payload.size(), 36u + 24u);
  // Rounded to the nearest: 1e9 / 44100 is 22675.7, which gives 22676.
  EXPECT_EQ(U32At(smpl->payload, 8), static_cast<uint32_t>(1e9 / rate + 0.5)) << "the sample period in ns";
  EXPECT_EQ(U32At(smpl->payload, 12), 60u) << "the unity note";
  EXPECT_EQ(U32At(smpl->payload, 28), 1u) << "one loop";
  // The loop entry starts after the 36 fixed bytes and holds its start 8 bytes in, at 44, and its
  // end at 48. Both frames are written as given, with no one added to the end.
  EXPECT_EQ(U32At(smpl->payload, 44), 100u);
  EXPECT_EQ(U32At(smpl->payload, 48), 899u);
}

TEST(WaveMediaCues, MarkersLabelsAndTheLoopComeBetweenFmtAndData) {
  tools::SampleMedia media = Ramp(2, 44100, 1000);
  media.cues = Cues();
  for (const bool adpcm : {false, true}) {
    const std::vector<uint8_t> image = adpcm ? tools::WriteAdpcmMedia(media) : tools::WritePcmMedia(media);
    const std::vector<RiffChunk> chunks = ReadRiffChunks(image);
    EXPECT_EQ(ChunkOrder(chunks), "fmt  cue  LIST:adtl labl labl smpl data") << adpcm;
    ExpectCues(chunks, 44100);
  }
}

TEST(WaveMediaCues, MarkersWithoutLabelsHaveNoList) {
  tools::SampleMedia media = Ramp(1, 8000, 10);
  // One marker with an empty label must drop the whole LIST, not leave an empty one.
  media.cues.markers = {{3, 4, ""}};
  EXPECT_EQ(ChunkOrder(ReadRiffChunks(tools::WritePcmMedia(media))), "fmt  cue  data");
  media.cues.markers.clear();
  // With the markers cleared, the loop alone must bring "smpl" and no "cue ".
  media.cues.loop = tools::MediaLoop{0, 9};
  EXPECT_EQ(ChunkOrder(ReadRiffChunks(tools::WritePcmMedia(media))), "fmt  smpl data");
}

TEST(WaveMediaCues, TheVorbisContainerWritesThemTheSameWay) {
  tools::VorbisMedia media;
  media.channels = 2;
  media.rate = 44100;
  media.channelMask = 0x3;
  // Arbitrary bytes are enough for the packets, since the image is only split into chunks here and
  // not decoded.
  media.setupPacket = {1, 2, 3};
  media.packets = {{4, 5}};
  media.cues = Cues();
  const std::vector<RiffChunk> chunks = ReadRiffChunks(tools::WriteVorbisMedia(media));
  EXPECT_EQ(ChunkOrder(chunks), "fmt  cue  LIST:adtl labl labl smpl vorb data");
  ExpectCues(chunks, 44100);
  EXPECT_EQ(U16At(chunks[0].payload, 0), tools::kVorbisFormatTag);
}

TEST(RiffWriter, PadsOddChunksAndSizesListsWithTheirPads) {
  tools::RiffWriter riff;
  const uint8_t three[] = {1, 2, 3};
  riff.Chunk("odd ", three);
  // The span takes two of the three bytes, so the list holds one child that needs a pad and one
  // that does not.
  riff.BeginList("INFO").Chunk("ICMT", three).Chunk("IART", std::span<const uint8_t>(three, 2));
  // Left open: Finish closes it.
  const std::vector<uint8_t> image = riff.Finish();
  const std::vector<RiffChunk> chunks = ReadRiffChunks(image);
  EXPECT_EQ(ChunkOrder(chunks), "odd  LIST:INFO ICMT IART");
  EXPECT_EQ(chunks[0].payload, (std::vector<uint8_t>{1, 2, 3}));
  // The list: its type, 8 + 3 + 1 pad, 8 + 2.
  EXPECT_EQ(chunks[1].payload.size(), 4u + 12u + 10u);
  // The RIFF header is 12, "odd " takes 8 + 3 + 1 = 12, and the list has its 8-byte header before
  // 26 bytes of content: 58 in all.
  EXPECT_EQ(image.size(), 12u + 12u + 8u + 26u);
}

} // namespace
