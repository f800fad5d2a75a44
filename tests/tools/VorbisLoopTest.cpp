// The loop fields the repack tool fills: a voice that plays the packets between the
// loop offsets, with the loop's extras dropped, gets exactly the frames of the loop
// region of a straight decode, at a rate with two block sizes and at one with one.
#include "support/RiffChunks.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisMediaDecode.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// For each pair of a stream and a loop case, sets the loop on a copy of a cached repacked stream,
// decodes one pass of it and compares the samples with the same frames cut from a straight decode.
// Both ends of a loop are frame numbers that belong to it. The cases place those ends relative to
// packet ends, summed from the packets' frame counts, so they test the same positions whatever the
// block sizes. A last test checks that a refused region changes nothing.
struct Stream {
  const char* name;
  int32_t channels;
  uint32_t rate;
  float quality;
};

void PrintTo(const Stream& s, std::ostream* os) {
  *os << s.name;
}

const Stream kStreams[] = {
    {"Stereo44100", 2, 44100, 0.4f}, {"Mono8000", 1, 8000, 0.0f}, // one block size
};

// Entries are keyed by name alone, so two streams with different settings must not share one.
// References into a std::map stay valid as entries are added, but a caller that sets a loop has to
// copy the entry first.
const tools::VorbisRepacked& Repacked(const Stream& s) {
  static std::map<std::string, tools::VorbisRepacked> cache;
  auto it = cache.find(s.name);
  if (it == cache.end()) {
    std::vector<uint8_t> ogg;
    std::string error;
    EXPECT_TRUE(tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(s.rate, s.channels, s.rate, 9), s.channels,
                                       s.rate, s.quality, ogg, error))
        << error;
    tools::VorbisRepacked r;
    EXPECT_TRUE(tools::RepackOggVorbis(ogg, r, error)) << error;
    it = cache.emplace(s.name, std::move(r)).first;
  }
  return it->second;
}

// The span only borrows its samples, so they are copied during the callback. They are interleaved:
// the result holds frames times channels values. The frame count is left unchecked here, as the
// caller compares the size with the region.
std::vector<int16_t> Decode(const tools::VorbisMedia& media, const tools::VorbisRegion& region) {
  std::vector<int16_t> out;
  uint64_t frames = 0;
  std::string error;
  EXPECT_TRUE(tools::DecodeVorbisRegion(
      media, region,
      [&](std::span<const int16_t> s) {
        out.insert(out.end(), s.begin(), s.end());
        return true;
      },
      frames, error))
      << error;
  return out;
}

std::vector<int16_t> Straight(const tools::VorbisMedia& media) {
  std::vector<int16_t> out;
  uint64_t frames = 0;
  std::string error;
  EXPECT_TRUE(tools::DecodeVorbisMedia(
      media,
      [&](std::span<const int16_t> s) {
        out.insert(out.end(), s.begin(), s.end());
        return true;
      },
      frames, error))
      << error;
  // Every region within the media can be cut from this decode only if it has all the frames.
  EXPECT_EQ(frames, media.vorb.totalFrames);
  return out;
}

// The frame at which packet k's output ends in a straight decode (packet 0 gives none).
uint32_t Ending(const tools::VorbisRepacked& r, size_t k) {
  uint32_t frames = 0;
  // Packet k itself is counted. With packet frames of 0, 576 and 1024, Ending(r, 2) is 1600:
  // packet 2 ends with frame 1599, and frame 1600 is the first of packet 3.
  for (size_t j = 0; j <= k; ++j) {
    frames += r.packetFrames[j];
  }
  return frames;
}

struct LoopCase {
  const char* name;
  // The lambdas return std::nullopt or a bare MediaLoop; std::function converts either to the
  // optional, which a plain function pointer would not.
  std::function<std::optional<tools::MediaLoop>(const tools::VorbisRepacked&)> region;
  std::function<void(const tools::VorbisRepacked&)> check; // of the fields, beyond the frames
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << c.name;
}

const LoopCase kLoops[] = {
    {"WholeMedia", [](const tools::VorbisRepacked&) { return std::nullopt; },
     [](const tools::VorbisRepacked& r) {
       const tools::VorbisMediaFields& v = r.media.vorb;
       EXPECT_FALSE(r.media.cues.loop.has_value()) << "no \"smpl\" for the whole media";
       // The offsets leave out the seek table, which takes four bytes an entry. The set-up packet
       // comes first with two bytes before it, so a set-up of 300 bytes puts the first audio
       // packet at 302.
       EXPECT_EQ(v.loopStartPacketOffset, 2 + r.media.setupPacket.size()) << "the first audio packet";
       EXPECT_EQ(v.loopEndPacketOffset, tools::WriteVorbisData(r.media).size() - r.media.seekTable.size() * 4)
           << "the end of the data";
       EXPECT_EQ(v.loopBeginExtra, 0);
       EXPECT_EQ(v.loopEndExtra, v.lastGranuleExtra);
     }},
    {"BeginExtra100",
     [](const tools::VorbisRepacked& r) {
       // Ending(r, 7) is the first frame of packet 8, so the loop starts 100 frames into that
       // packet's output, and those 100 are what a pass must drop.
       return tools::MediaLoop{Ending(r, 7) + 100, Ending(r, 20) + 5};
     },
     [](const tools::VorbisRepacked& r) { EXPECT_EQ(r.media.vorb.loopBeginExtra, 100); }},
    {"OnPacketBoundaries",
     [](const tools::VorbisRepacked& r) {
       // From the first frame of packet 5 to the last of packet 12: whole packets, so neither side
       // has frames to drop.
       return tools::MediaLoop{Ending(r, 4), Ending(r, 12) - 1};
     },
     [](const tools::VorbisRepacked& r) {
       EXPECT_EQ(r.media.vorb.loopBeginExtra, 0);
       EXPECT_EQ(r.media.vorb.loopEndExtra, 0);
     }},
    {"FromTheStart",
     [](const tools::VorbisRepacked& r) {
       return tools::MediaLoop{0, Ending(r, 9) + 17};
     },
     [](const tools::VorbisRepacked& r) {
       EXPECT_EQ(r.media.vorb.loopStartPacketOffset, 2 + r.media.setupPacket.size());
       // The region's last frame is the 18th of packet 10, since offsets 0 to 17 belong to it. If
       // that packet gave 1024 frames, 1006 would be dropped.
       EXPECT_EQ(r.media.vorb.loopEndExtra, r.packetFrames[10] - 18);
     }},
    {"ToTheEnd",
     [](const tools::VorbisRepacked& r) {
       return tools::MediaLoop{Ending(r, 5) + 3, r.media.vorb.totalFrames - 1};
     },
     [](const tools::VorbisRepacked& r) {
       // A loop that ends with the media drops just what the end trim of the media drops.
       EXPECT_EQ(r.media.vorb.loopEndExtra, r.media.vorb.lastGranuleExtra);
     }},
    {"OneFrame",
     [](const tools::VorbisRepacked& r) {
       // Equal ends make a region of one frame, the shortest there is.
       return tools::MediaLoop{Ending(r, 6) + 30, Ending(r, 6) + 30};
     },
     nullptr},
    {"InsideOnePacket",
     [](const tools::VorbisRepacked& r) {
       // From the second frame of packet 9 to its last but one, so frames are dropped on both
       // sides of the same packet.
       return tools::MediaLoop{Ending(r, 8) + 1, Ending(r, 9) - 2};
     },
     [](const tools::VorbisRepacked& r) {
       // Packet 8 primes, packet 9 is the loop.
       const tools::VorbisMediaFields& v = r.media.vorb;
       // The 4 is two bytes before each of the two packets: sizes of 120 and 90 give a distance of
       // 214.
       EXPECT_EQ(v.loopEndPacketOffset - v.loopStartPacketOffset,
                 r.media.packets[8].size() + r.media.packets[9].size() + 4);
     }},
};

class VorbisLoopRegion : public ::testing::TestWithParam<std::tuple<Stream, LoopCase>> {};

TEST_P(VorbisLoopRegion, APassGivesTheRegionOfAStraightDecode) {
  const auto& [stream, c] = GetParam();
  // This has to be a copy, because SetVorbisLoop writes into it and the cached stream serves the
  // other cases.
  tools::VorbisRepacked r = Repacked(stream);
  // Decoded before the loop is set, so the reference cannot depend on the loop fields under test.
  const std::vector<int16_t> straight = Straight(r.media);
  const std::optional<tools::MediaLoop> loop = c.region(r);
  std::string error;
  ASSERT_TRUE(tools::SetVorbisLoop(r, loop, error)) << error;
  const tools::MediaLoop region = loop.value_or(tools::MediaLoop{0, r.media.vorb.totalFrames - 1});
  // The tools:: is needed: inside this test the bare name means the fixture class.
  const std::vector<int16_t> pass = Decode(r.media, tools::VorbisLoopRegion(r.media));
  const auto channels = static_cast<size_t>(stream.channels);
  // Frames become sample positions by the channel count, and end + 1 turns the inclusive end into
  // an iterator's. In stereo, frames 100 to 199 are samples 200 up to but not including 400.
  const std::vector<int16_t> expected(straight.begin() + static_cast<std::ptrdiff_t>(region.start * channels),
                                      straight.begin() +
                                          static_cast<std::ptrdiff_t>((region.end + 1) * channels));
  ASSERT_EQ(pass.size(), expected.size());
  EXPECT_TRUE(pass == expected) << "the frames differ from a straight decode's";
  // A case given nullptr has an empty function, and calling that would throw.
  if (c.check) {
    c.check(r);
  }
  if (loop) {
    const std::vector<quill::test::RiffChunk> chunks =
        quill::test::ReadRiffChunks(tools::WriteVorbisMedia(r.media));
    // The order is asserted first because chunks[1] is read below as the "smpl" chunk. In its
    // payload the first loop record follows 36 bytes of header, and its start and end come after
    // two 4-byte fields, at 44 and 48.
    ASSERT_EQ(quill::test::ChunkOrder(chunks), "fmt  smpl vorb data");
    EXPECT_EQ(quill::test::U32At(chunks[1].payload, 44), region.start);
    EXPECT_EQ(quill::test::U32At(chunks[1].payload, 48), region.end);
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, VorbisLoopRegion,
                         ::testing::Combine(::testing::ValuesIn(kStreams), ::testing::ValuesIn(kLoops)),
                         [](const ::testing::TestParamInfo<std::tuple<Stream, LoopCase>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST(VorbisLoopRegionRefused, OutsideTheMediaOrBackwards) {
  tools::VorbisRepacked r = Repacked(kStreams[0]);
  const uint32_t total = r.media.vorb.totalFrames;
  const tools::VorbisMediaFields before = r.media.vorb;
  std::string error;
  // Frames are numbered from 0, so the last valid end is total - 1 and total is the nearest value
  // that must be refused.
  EXPECT_FALSE(tools::SetVorbisLoop(r, tools::MediaLoop{0, total}, error));
  EXPECT_EQ(error, "the loop region 0 to " + std::to_string(total) + " does not lie within the media's " +
                       std::to_string(total) + " frames");
  // One frame less than the equal ends that OneFrame accepts.
  EXPECT_FALSE(tools::SetVorbisLoop(r, tools::MediaLoop{500, 499}, error));
  EXPECT_EQ(error, "the loop region 500 to 499 ends before it starts");
  // Checked after both refusals, so neither may have left a partly set loop.
  EXPECT_EQ(r.media.vorb.loopStartPacketOffset, before.loopStartPacketOffset) << "nothing changed";
  EXPECT_EQ(r.media.vorb.loopEndPacketOffset, before.loopEndPacketOffset);
  EXPECT_FALSE(r.media.cues.loop.has_value());
}

} // namespace
