// The Vorbis sources against the engine's decoder run straight through the same media:
// every rate the encoder makes, loops, seeks, packets split between stream buffers,
// shared and colliding set-ups, a cut last packet, and a voice through the resampler.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "sound/pipeline/CSndResampler.h"
#include "sound/sources/vorbis/CSndVorbisSetupCache.h"
#include "sound/sources/vorbis/VorbisContainer.h"
#include "sound/sources/vorbis/source/CSndSrcBankVorbis.h"
#include "sound/sources/vorbis/source/CSndSrcFileVorbis.h"
#include "support/RiffChunks.h"
#include "support/sound/KernelTestSupport.h"
#include "support/sound/SourceMedia.h"
#include "support/sound/SourceTestSupport.h"
#include "tools/vorbis/VorbisContainerWriter.h"

namespace {

using quill::test::DecodedVorbis;
using quill::test::EncodedVorbis;
using quill::test::FrameSpan;
using quill::test::Joined;
using quill::test::Pull;
using quill::test::Pulled;
using quill::test::Ready;
using quill::test::WithLoop;

constexpr uint32_t kFileId = 63;

enum class Where { Bank, File };

const char* NameOf(Where where) {
  return where == Where::Bank ? "Bank" : "File";
}

void PrintTo(Where where, std::ostream* os) {
  *os << NameOf(where);
}

// Where a source of either kind plays a medium from: memory, or a file of the hook.
class VorbisVoices : public quill::test::StreamedSourceTest {
protected:
  void SetUp() override {
    StreamedSourceTest::SetUp();
    UseDevice(kGranularity);
  }
  void TearDown() override {
    sources_.clear();
    EXPECT_EQ(SND::CSndVorbisSetupCache::Count(), 0u) << "every set-up goes with its last voice";
    StreamedSourceTest::TearDown();
  }

  // A started source of the image on its own instance.
  CSndVPLSrcNode& Start(Where where, const std::vector<uint8_t>& image, uint16_t loops = 1,
                        SNDRESULT expected = SND_Success) {
    images_.push_back(std::make_unique<std::vector<uint8_t>>(image));
    instances_.push_back(std::make_unique<quill::test::FakeSourceInstance>());
    quill::test::FakeSourceInstance& voice = *instances_.back();
    voice = instance;
    voice.loopCount = loops;
    voice.SetCodec(4);
    if (where == Where::Bank) {
      voice.UseMedia(*images_.back());
      sources_.push_back(std::make_unique<CSndSrcBankVorbis>(&voice));
    } else {
      const uint32_t id = kFileId + static_cast<uint32_t>(images_.size());
      fake.AddFile(id, *images_.back());
      voice.UseFile(id);
      if ((instance.source.flags & kSndSourceFlagPrefetch) != 0) {
        voice.source.flags |= kSndSourceFlagPrefetch;
        voice.source.media = instance.source.media;
        voice.source.size = instance.source.size;
      }
      sources_.push_back(std::make_unique<CSndSrcFileVorbis>(&voice));
    }
    EXPECT_EQ(Ready(*sources_.back()), expected);
    return *sources_.back();
  }
  quill::test::FakeSourceInstance& Voice() { return *instances_.back(); }
  void Destroy(CSndVPLSrcNode& source) {
    std::erase_if(sources_, [&](const auto& s) { return s.get() == &source; });
  }

  static constexpr uint32_t kGranularity = 16381;

private:
  std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
  std::vector<std::unique_ptr<quill::test::FakeSourceInstance>> instances_;
  std::vector<std::unique_ptr<CSndVPLSrcNode>> sources_;
};

struct RateCase {
  Where where;
  uint32_t rate;
  int32_t channels;
};

void PrintTo(const RateCase& c, std::ostream* os) {
  *os << NameOf(c.where) << " " << c.rate << " Hz " << c.channels << " ch";
}

class VorbisAtEveryRate : public VorbisVoices, public ::testing::WithParamInterface<RateCase> {};

TEST_P(VorbisAtEveryRate, GivesExactlyTheDecodersFrames) {
  const RateCase& c = GetParam();
  const tools::VorbisRepacked& r = EncodedVorbis(c.channels, c.rate, c.rate * 3 / 4);
  ASSERT_LT(2u * r.media.vorb.largestPacket, kGranularity);
  const std::vector<int16_t> straight = DecodedVorbis(r.media);
  CSndVPLSrcNode& source = Start(c.where, tools::WriteVorbisMedia(r.media));
  EXPECT_EQ(Voice().format.sampleRate, c.rate);
  EXPECT_EQ(Voice().format.NumChannels(), static_cast<uint32_t>(c.channels));
  const Pulled pulled = Pull(source, static_cast<uint32_t>(c.channels));
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.Frames(static_cast<uint32_t>(c.channels)), r.media.vorb.totalFrames);
  EXPECT_TRUE(pulled.samples == straight);
}

std::vector<RateCase> RateCases() {
  std::vector<RateCase> cases;
  for (const Where where : {Where::Bank, Where::File}) {
    for (const uint32_t rate : {8000u, 22050u, 48000u, 96000u}) {
      for (const int32_t channels : {1, 2}) {
        cases.push_back({where, rate, channels});
      }
    }
    // Larger packets of more channels: quad, and 5.1 at a rate the engine's books cover.
    cases.push_back({where, 48000, 4});
    cases.push_back({where, 22050, 6});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, VorbisAtEveryRate, ::testing::ValuesIn(RateCases()),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::string(NameOf(info.param.where)) + std::to_string(info.param.rate) +
                                  "Hz" +
                                  (info.param.channels == 1   ? "Mono"
                                   : info.param.channels == 2 ? "Stereo"
                                                              : std::to_string(info.param.channels) + "Ch");
                         });

class VorbisEitherSource : public VorbisVoices, public ::testing::WithParamInterface<Where> {
protected:
  // Stereo at 48 kHz, about 0.9 s.
  static const tools::VorbisRepacked& Media() { return EncodedVorbis(2, 48000, 44000); }
};

TEST_P(VorbisEitherSource, LoopCountThreePlaysTheLoopTwiceMore) {
  const tools::VorbisRepacked looped = WithLoop(Media(), tools::MediaLoop{5000, 30000});
  const std::vector<int16_t> straight = DecodedVorbis(looped.media);
  CSndVPLSrcNode& source = Start(GetParam(), tools::WriteVorbisMedia(looped.media), 3);
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  const uint32_t total = looped.media.vorb.totalFrames;
  EXPECT_TRUE(pulled.samples == Joined({FrameSpan(straight, 2, 0, 30000), FrameSpan(straight, 2, 5000, 30000),
                                        FrameSpan(straight, 2, 5000, total - 1)}));
}

TEST_P(VorbisEitherSource, ALoopBeginExtraOfAHundredDropsTheLoopPacketsFirstHundredFrames) {
  // The loop starts 100 frames into the frames of a long packet: the voice lands on the
  // packet before, which only primes the decoder, and drops the first 100 frames after it.
  const std::vector<uint32_t>& frames = Media().packetFrames;
  uint64_t ending = 0;
  size_t j = 0;
  for (; j + 1 < frames.size(); ++j) {
    ending += frames[j];
    if (ending > 10000 && frames[j + 1] > 200) {
      break;
    }
  }
  const auto loopStart = static_cast<uint32_t>(ending + 100);
  const tools::VorbisRepacked looped = WithLoop(Media(), tools::MediaLoop{loopStart, 40000});
  ASSERT_EQ(looped.media.vorb.loopBeginExtra, 100);
  const std::vector<int16_t> straight = DecodedVorbis(looped.media);
  CSndVPLSrcNode& source = Start(GetParam(), tools::WriteVorbisMedia(looped.media), 2);
  const Pulled pulled = Pull(source, 2);
  EXPECT_TRUE(pulled.samples ==
              Joined({FrameSpan(straight, 2, 0, 40000),
                      FrameSpan(straight, 2, loopStart, looped.media.vorb.totalFrames - 1)}));
}

TEST_P(VorbisEitherSource, LoopingForeverKeepsPlayingTheLoop) {
  const tools::VorbisRepacked looped = WithLoop(Media(), tools::MediaLoop{2000, 9999});
  const std::vector<int16_t> straight = DecodedVorbis(looped.media);
  CSndVPLSrcNode& source = Start(GetParam(), tools::WriteVorbisMedia(looped.media), 0);
  const Pulled pulled = Pull(source, 2, 1024, 10000 + 8000 * 4);
  EXPECT_EQ(pulled.last, SND_DataReady);
  std::vector<int16_t> expected = FrameSpan(straight, 2, 0, 9999);
  for (int pass = 0; pass < 5; ++pass) {
    const std::vector<int16_t> loop = FrameSpan(straight, 2, 2000, 9999);
    expected.insert(expected.end(), loop.begin(), loop.end());
  }
  expected.resize(pulled.samples.size());
  EXPECT_TRUE(pulled.samples == expected);
  EXPECT_EQ(source.GetDuration(), 0.0);
}

TEST_P(VorbisEitherSource, ALoopThatYieldsNoFrameEndsThePlay) {
  // A loop of one packet, which only primes the decoder after each jump: looping for ever
  // would hand out empty buffers for ever.
  tools::VorbisRepacked looped = WithLoop(Media(), tools::MediaLoop{5000, 30000});
  std::vector<uint8_t> image = tools::WriteVorbisMedia(looped.media);
  const size_t vorb = quill::test::VorbOffset(image);
  const uint32_t loopStart = looped.media.vorb.loopStartPacketOffset;
  size_t at = 2 + looped.media.setupPacket.size();
  size_t k = 0;
  while (at < loopStart) {
    at += 2 + looped.media.packets[k++].size();
  }
  quill::test::PatchU32(image, vorb + 8, static_cast<uint32_t>(at + 2 + looped.media.packets[k].size()));
  CSndVPLSrcNode& source = Start(GetParam(), image, 0);
  const Pulled pulled = Pull(source, 2, 1024, 1u << 20);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
}

TEST_P(VorbisEitherSource, ASeekStartsAtThePacketBeforeAndSkipsToTheFrame) {
  const std::vector<int16_t> straight = DecodedVorbis(Media().media);
  instance.SeekTo(12345);
  CSndVPLSrcNode& source = Start(GetParam(), tools::WriteVorbisMedia(Media().media));
  EXPECT_EQ(Voice().seekFlags, 0);
  EXPECT_EQ(Voice().seekPosition, 0u) << "the source skips the frames itself";
  const Pulled pulled = Pull(source, 2);
  EXPECT_TRUE(pulled.samples == FrameSpan(straight, 2, 12345, Media().media.vorb.totalFrames - 1));
}

TEST_P(VorbisEitherSource, AVirtualVoiceResumesFromItsElapsedTime) {
  const std::vector<int16_t> straight = DecodedVorbis(Media().media);
  instance.virtualBehavior = kSndVirtualSend;
  instance.resumeBehavior = kSndResumeFromElapsed;
  CSndVPLSrcNode& source = Start(GetParam(), tools::WriteVorbisMedia(Media().media));
  Pulled played = Pull(source, 2, 1000, 3000);
  source.VirtualOn(kSndResumeFromElapsed);
  uint32_t frames = 7000;
  EXPECT_EQ(source.TimeSkip(frames), SND_DataReady);
  EXPECT_EQ(source.VirtualOff(kSndResumeFromElapsed, false), SND_Success);
  const Pulled rest = Pull(source, 2);
  EXPECT_EQ(rest.last, SND_NoMoreData);
  EXPECT_TRUE(played.samples == FrameSpan(straight, 2, 0, 2999));
  // Resumed at the packet before the position reached, whose frames up to it are skipped.
  EXPECT_TRUE(rest.samples == FrameSpan(straight, 2, 10000, Media().media.vorb.totalFrames - 1));
}

TEST_P(VorbisEitherSource, ACutLastPacketEndsThePlayAfterTheLastWholePacket) {
  // The last packet keeps its size but loses its last bytes, though the "data" chunk
  // ends where they do: no further bytes will ever come.
  const tools::VorbisMedia& media = Media().media;
  std::vector<uint8_t> data = tools::WriteVorbisData(media);
  data.resize(data.size() - media.packets.back().size() / 2);
  std::vector<quill::test::MediaChunk> chunks;
  for (const quill::test::RiffChunk& chunk : quill::test::ReadRiffChunks(tools::WriteVorbisMedia(media))) {
    chunks.push_back({chunk.id, chunk.id == "data" ? data : chunk.payload});
    if (chunk.id == "vorb") {
      // The pass, the whole media, ends where the bytes do.
      std::vector<uint8_t>& vorb = chunks.back().second;
      quill::test::PatchU32(vorb, 8, static_cast<uint32_t>(data.size() - media.seekTable.size() * 4));
    }
  }
  const uint64_t whole =
      std::accumulate(Media().packetFrames.begin(), Media().packetFrames.end() - 1, uint64_t{0});
  const std::vector<int16_t> straight = DecodedVorbis(media);
  CSndVPLSrcNode& source = Start(GetParam(), quill::test::RiffImage(chunks));
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_TRUE(pulled.samples == FrameSpan(straight, 2, 0, whole - 1));
}

TEST_P(VorbisEitherSource, PacketsDamagedMidWayEndThePlayWithinTheMedia) {
  // Outside media damaged in the middle: a packet's size frame that lies, or its bytes
  // overwritten. The voice may play noise there, but it ends (or fails) within the
  // frames the media holds, reading nothing outside it.
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& data, size_t packetAt, size_t packetSize);
  } const damages[] = {
      {"size past every packet", [](auto& d, size_t at, size_t) { quill::test::PatchU16(d, at, 0xFFFF); }},
      {"size 0", [](auto& d, size_t at, size_t) { quill::test::PatchU16(d, at, 0); }},
      {"size of one byte", [](auto& d, size_t at, size_t) { quill::test::PatchU16(d, at, 1); }},
      {"bytes all ones",
       [](auto& d, size_t at, size_t size) { std::fill_n(d.begin() + at + 2, size, uint8_t{0xFF}); }},
      {"the rest all zeros",
       [](auto& d, size_t at, size_t) { std::fill(d.begin() + at, d.end(), uint8_t{0}); }},
  };
  const tools::VorbisMedia& media = Media().media;
  const std::vector<uint8_t> intact = tools::WriteVorbisData(media);
  // The packet in the middle, after its 16-bit size.
  size_t at = media.seekTable.size() * 4 + media.vorb.firstAudioPacketOffset;
  const size_t middle = media.packets.size() / 2;
  for (size_t i = 0; i < middle; ++i) {
    at += 2 + media.packets[i].size();
  }
  for (const Damage& damage : damages) {
    std::vector<uint8_t> data = intact;
    damage.apply(data, at, media.packets[middle].size());
    std::vector<quill::test::MediaChunk> chunks;
    for (const quill::test::RiffChunk& chunk : quill::test::ReadRiffChunks(tools::WriteVorbisMedia(media))) {
      chunks.push_back({chunk.id, chunk.id == "data" ? data : chunk.payload});
    }
    CSndVPLSrcNode& source = Start(GetParam(), quill::test::RiffImage(chunks));
    const Pulled pulled = Pull(source, 2, 1024, 4u * media.vorb.totalFrames);
    EXPECT_TRUE(pulled.last == SND_NoMoreData || pulled.last == SND_Fail)
        << damage.what << ": " << pulled.last;
    EXPECT_LE(pulled.Frames(2), media.vorb.totalFrames) << damage.what;
    Destroy(source);
  }
}

TEST_P(VorbisEitherSource, TwoVoicesOfOneSetupShareItAndTheLastFreesIt) {
  const std::vector<uint8_t> image = tools::WriteVorbisMedia(Media().media);
  CSndVPLSrcNode& first = Start(GetParam(), image);
  EXPECT_EQ(SND::CSndVorbisSetupCache::Count(), 1u);
  CSndVPLSrcNode& second = Start(GetParam(), image);
  EXPECT_EQ(SND::CSndVorbisSetupCache::Count(), 1u) << "decoded once";
  const std::vector<int16_t> straight = DecodedVorbis(Media().media);
  EXPECT_TRUE(Pull(first, 2).samples == straight);
  Destroy(first);
  EXPECT_EQ(SND::CSndVorbisSetupCache::Count(), 1u);
  EXPECT_TRUE(Pull(second, 2).samples == straight);
  Destroy(second);
  EXPECT_EQ(SND::CSndVorbisSetupCache::Count(), 0u);
}

// Voices decode through the wider quick tables the cache adds beside the arena, which
// go with the set-up.
TEST_F(VorbisVoices, TheSharedSetupsBooksTakeTheirWidestQuickTables) {
  const tools::VorbisMedia& media = EncodedVorbis(2, 48000, 44000).media;
  const std::vector<uint8_t> image = tools::WriteVorbisMedia(media);
  const SND::VorbisContainerInfo info =
      SND::VorbisContainerInfo::Read(image.data() + quill::test::VorbOffset(image));
  SND::VorbisSharedSetup* shared = SND::CSndVorbisSetupCache::Acquire(
      info, 2, media.setupPacket.data(), static_cast<uint32_t>(media.setupPacket.size()));
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared->wideTables, nullptr) << "no book needed a wider table";
  for (int32_t i = 0; i < shared->setup->codebookCount; ++i) {
    const SND::VorbisCodebook& book = shared->setup->codebooks[i];
    EXPECT_EQ(book.quickBits, std::min(SND::kVorbisQuickBits, book.longestLength)) << "book " << i;
  }
  SND::CSndVorbisSetupCache::Release(shared);
}

TEST_P(VorbisEitherSource, AnotherSetupUnderTheSameKeyIsNotShared) {
  const tools::VorbisRepacked& mono = EncodedVorbis(1, 48000, 20000, 0.6f);
  std::vector<uint8_t> monoImage = tools::WriteVorbisMedia(mono.media);
  // The stereo media's key on the mono media's different set-up.
  quill::test::PatchU32(monoImage, quill::test::VorbOffset(monoImage) + 36, Media().media.vorb.setupKey);
  CSndVPLSrcNode& stereo = Start(GetParam(), tools::WriteVorbisMedia(Media().media));
  CSndVPLSrcNode& other = Start(GetParam(), monoImage);
  EXPECT_EQ(SND::CSndVorbisSetupCache::Count(), 2u);
  EXPECT_TRUE(Pull(other, 1).samples == DecodedVorbis(mono.media));
  EXPECT_TRUE(Pull(stereo, 2).samples == DecodedVorbis(Media().media));
}

TEST_P(VorbisEitherSource, AMissingSeekTableFailsOnlyAVoiceThatMustSeek) {
  tools::VorbisMedia media = Media().media;
  media.seekTable.clear();
  const std::vector<uint8_t> image = tools::WriteVorbisMedia(media);
  Start(GetParam(), image);
  instance.virtualBehavior = kSndVirtualSend;
  instance.resumeBehavior = kSndResumeFromElapsed;
  Start(GetParam(), image, 1, SND_Fail);
}

TEST_P(VorbisEitherSource, ASeekTableEntryLeadingOutsideThePacketsFailsTheSeek) {
  tools::VorbisMedia media = Media().media;
  media.seekTable[3].bytes = 0xFFFF;
  media.seekTable[4].bytes = 0xFFFF;
  const uint32_t beyond = media.seekTable[0].frames + media.seekTable[1].frames + media.seekTable[2].frames +
                          media.seekTable[3].frames + media.seekTable[4].frames;
  const std::vector<uint8_t> image = tools::WriteVorbisMedia(media);
  instance.SeekTo(beyond);
  Start(GetParam(), image, 1, SND_Fail);
  instance.SeekTo(media.seekTable[0].frames + 10);
  CSndVPLSrcNode& early = Start(GetParam(), image);
  EXPECT_TRUE(Pull(early, 2).samples == FrameSpan(DecodedVorbis(Media().media), 2,
                                                  media.seekTable[0].frames + 10,
                                                  media.vorb.totalFrames - 1));
}

// A packet of no bytes carries no audio, and the reference decoder passes over it: the
// voice plays on with the packets around it, as if it were not there.
TEST_P(VorbisEitherSource, APacketOfNoBytesIsPassedOver) {
  tools::VorbisMedia media = Media().media;
  media.packets.insert(media.packets.begin() + 10, std::vector<uint8_t>{});
  CSndVPLSrcNode& source = Start(GetParam(), tools::WriteVorbisMedia(media));
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_EQ(pulled.Frames(2), Media().media.vorb.totalFrames);
  EXPECT_TRUE(pulled.samples == DecodedVorbis(Media().media));
}

// A "smpl" loop that ends past the media's frames fails a voice that loops, as PCM and
// ADPCM media do: while virtual such a voice ran on past the media's end towards the
// loop's (for hours, for a loop end far past), came back from there to a seek that
// fails, and its duration counted frames that are not there. A voice that does not
// loop plays the media whole.
TEST_P(VorbisEitherSource, ALoopEndingPastTheMediaFailsOnlyAVoiceThatLoops) {
  const tools::VorbisRepacked looped = WithLoop(Media(), tools::MediaLoop{5000, 30000});
  std::vector<uint8_t> image = tools::WriteVorbisMedia(looped.media);
  const auto smpl = std::search(image.begin(), image.end(), std::begin("smpl"), std::end("smpl") - 1);
  ASSERT_NE(smpl, image.end());
  // The first loop record's end, 48 bytes into the chunk's payload.
  quill::test::PatchU32(image, static_cast<size_t>(smpl - image.begin()) + 8 + 48,
                        looped.media.vorb.totalFrames + 500);
  Start(GetParam(), image, 2, SND_BadMediaHeader);
  CSndVPLSrcNode& once = Start(GetParam(), image, 1);
  EXPECT_TRUE(Pull(once, 2).samples == DecodedVorbis(looped.media));
}

// Media whose "vorb" says they hold no frames: a virtual voice of them ends at its first
// skip. Their last frame, counted one before the first, lay a whole 32-bit count of
// frames away, and the bank source's virtual voice skipped on towards it for a day.
TEST_P(VorbisEitherSource, MediaOfNoFramesEndAVirtualVoiceAtItsFirstSkip) {
  std::vector<uint8_t> image = tools::WriteVorbisMedia(Media().media);
  quill::test::PatchU32(image, quill::test::VorbOffset(image), 0);
  CSndVPLSrcNode& source = Start(GetParam(), image);
  source.VirtualOn(kSndResumeFromElapsed);
  uint32_t frames = 1024;
  EXPECT_EQ(source.TimeSkip(frames), SND_NoMoreData);
  EXPECT_EQ(frames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, VorbisEitherSource, ::testing::Values(Where::Bank, Where::File),
                         [](const ::testing::TestParamInfo<Where>& info) { return NameOf(info.param); });

// A seek table may leave many packets between its entries; here it keeps its first
// entry only, and the frame asked for lies over 100000 frames past it. A start offset,
// and a virtual voice that comes back at its elapsed time, go on from that frame: not
// from 65535 frames past the entry, nor from the entry itself.
struct SparseSeekCase {
  const char* name;
  Where where;
  bool virtualResume; // else a start offset
};

void PrintTo(const SparseSeekCase& c, std::ostream* os) {
  *os << c.name;
}

class VorbisSparseSeekTable : public VorbisVoices, public ::testing::WithParamInterface<SparseSeekCase> {};

TEST_P(VorbisSparseSeekTable, LandsOnTheFrameAskedFor) {
  const SparseSeekCase& c = GetParam();
  constexpr uint32_t kFrame = 120000;
  const tools::VorbisRepacked& r = EncodedVorbis(1, 48000, 150000);
  tools::VorbisMedia media = r.media;
  media.seekTable.resize(1);
  ASSERT_GT(kFrame - media.seekTable[0].frames, 0xFFFFu);
  const std::vector<int16_t> straight = DecodedVorbis(r.media);
  const std::vector<uint8_t> image = tools::WriteVorbisMedia(media);
  std::vector<int16_t> heard;
  if (c.virtualResume) {
    instance.virtualBehavior = kSndVirtualSend;
    instance.resumeBehavior = kSndResumeFromElapsed;
    CSndVPLSrcNode& source = Start(c.where, image);
    heard = Pull(source, 1, 1000, 3000).samples;
    source.VirtualOn(kSndResumeFromElapsed);
    uint32_t frames = kFrame - 3000;
    ASSERT_EQ(source.TimeSkip(frames), SND_DataReady);
    ASSERT_EQ(source.VirtualOff(kSndResumeFromElapsed, false), SND_Success);
    ASSERT_TRUE(heard == FrameSpan(straight, 1, 0, 2999));
    heard = Pull(source, 1).samples;
  } else {
    instance.SeekTo(kFrame);
    heard = Pull(Start(c.where, image), 1).samples;
  }
  EXPECT_EQ(heard.size(), r.media.vorb.totalFrames - kFrame);
  EXPECT_TRUE(heard == FrameSpan(straight, 1, kFrame, r.media.vorb.totalFrames - 1));
}

INSTANTIATE_TEST_SUITE_P(Seeks, VorbisSparseSeekTable,
                         ::testing::Values(SparseSeekCase{"BankStartOffset", Where::Bank, false},
                                           SparseSeekCase{"FileStartOffset", Where::File, false},
                                           SparseSeekCase{"BankVirtualResume", Where::Bank, true},
                                           SparseSeekCase{"FileVirtualResume", Where::File, true}),
                         [](const ::testing::TestParamInfo<SparseSeekCase>& info) {
                           return std::string(info.param.name);
                         });

class VorbisFile : public VorbisVoices {};

TEST_F(VorbisFile, APacketSplitBetweenStreamBuffersIsDecodedWhole) {
  // Stream buffers a little over two of the largest packets: most packets straddle two.
  const tools::VorbisRepacked& r = EncodedVorbis(2, 44100, 40000, 0.9f);
  UseDevice(2u * r.media.vorb.largestPacket + 7);
  CSndVPLSrcNode& source = Start(Where::File, tools::WriteVorbisMedia(r.media));
  const Pulled pulled = Pull(source, 2);
  EXPECT_EQ(pulled.last, SND_NoMoreData);
  EXPECT_TRUE(pulled.samples == DecodedVorbis(r.media));
}

TEST_F(VorbisFile, TheHeadersMayComeFromTheBanksPrefetchedBytesAndTheStream) {
  const tools::VorbisRepacked& r = EncodedVorbis(2, 48000, 44000);
  const std::vector<uint8_t> image = tools::WriteVorbisMedia(r.media);
  // The prefetch ends inside the set-up packet.
  const std::vector<uint8_t> prefetch(image.begin(), image.begin() + 300);
  instance.source.media = prefetch.data();
  instance.source.size = static_cast<uint32_t>(prefetch.size());
  instance.source.flags = kSndSourceFlagPrefetch;
  CSndVPLSrcNode& source = Start(Where::File, image);
  EXPECT_TRUE(Pull(source, 2).samples == DecodedVorbis(r.media));
}

class VorbisThroughTheResampler : public VorbisVoices {};

// Runs the frames through a resampler to 48 kHz, buffer by buffer as given.
std::vector<float> Resample(const SndAudioFormat& format, const std::vector<int16_t>& samples,
                            const std::vector<uint32_t>& chunks) {
  CSndResampler resampler;
  EXPECT_EQ(resampler.Init(format, 48000), SND_Success);
  resampler.SetPitch(0.0f);
  TestBuffer out(format.ChannelMask(), 1024);
  out.buffer.validFrames = 0;
  std::vector<float> produced;
  size_t at = 0;
  for (const uint32_t frames : chunks) {
    SndAudioBuffer in;
    in.data = const_cast<int16_t*>(samples.data() + at);
    in.channelMask = format.ChannelMask();
    in.maxFrames = static_cast<uint16_t>(frames);
    in.validFrames = static_cast<uint16_t>(frames);
    at += frames;
    for (int guard = 0; in.validFrames > 0 && guard < 100; ++guard) {
      if (resampler.Execute(&in, &out.buffer) == SND_DataReady) {
        produced.insert(produced.end(), out.Channel(0), out.Channel(0) + 1024);
        out.buffer.validFrames = 0;
        resampler.outputOffset = 0;
      }
    }
  }
  return produced;
}

TEST_F(VorbisThroughTheResampler, AVoiceOf22050HzMonoComesOutAt48000Hz) {
  const tools::VorbisRepacked& r = EncodedVorbis(1, 22050, 22050);
  CSndVPLSrcNode& source = Start(Where::Bank, tools::WriteVorbisMedia(r.media));
  const SndAudioFormat format = Voice().format;
  ASSERT_EQ(CSndResampler::ValidateFormat(format), SND_Success);
  const Pulled pulled = Pull(source, 1);
  const std::vector<float> voice = Resample(format, pulled.samples, pulled.bufferFrames);
  // The decoder's frames in buffers of another size come out the same.
  const std::vector<int16_t> straight = DecodedVorbis(r.media);
  std::vector<uint32_t> chunks(straight.size() / 700, 700);
  chunks.push_back(static_cast<uint32_t>(straight.size() % 700));
  EXPECT_TRUE(voice == Resample(format, straight, chunks));
  EXPECT_NEAR(static_cast<double>(voice.size()), r.media.vorb.totalFrames * 48000.0 / 22050, 1024.0);
}

} // namespace
