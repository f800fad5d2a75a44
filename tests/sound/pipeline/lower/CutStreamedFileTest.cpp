// Media files streamed through the I/O thread that are shorter than their headers say,
// heard end to end: the bank from the bank writer loaded by the running bank manager,
// the media from the media writers, cut, read through the slow file hook. A looped play
// of a cut file, a few times or for ever, plays the bytes the file holds and ends there,
// as a single play of it does, whether the cut falls inside the loop (the stream then
// wraps at the file's end, short of the loop's) or before the loop starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/sound/SourceMedia.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndSoundItems.h"
#include "tools/vorbis/VorbisContainerWriter.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 760;
constexpr SndUniqueID kOnce = 7610;
constexpr SndUniqueID kLooped = 7620;
constexpr uint32_t kOnceFile = 7611;
constexpr uint32_t kLoopedFile = 7621;
constexpr uint32_t kFrames = 24000;
constexpr ::tools::MediaLoop kLoop{14000, 21999};
// The stream's first transfer under the hook's device: the loop lies past it, so that the
// stream has bytes left to wrap to.
constexpr size_t kFirstTransfer = 0x4000;
// Far more than a single play of the whole media takes.
constexpr int kMostWakes = 80;

enum class Codec { Pcm, Adpcm, Vorbis };
// Where the file ends: inside the loop, at the start of a frame, block or packet or a
// byte into one; or inside one before the loop.
enum class Cut { InsideTheLoop, InsideTheLoopInsideAUnit, BeforeTheLoop };

// The written media and where its loop lies in the file, as byte offsets, with where
// each of its frames (PCM), blocks (ADPCM) or packets (Vorbis) starts.
struct CutMedia {
  std::vector<uint8_t> image;
  uint32_t codecID = 0;
  size_t loopStart = 0;
  size_t loopEnd = 0; // one past the loop's last byte
  std::vector<size_t> units;

  // The first start of a frame, block or packet at or after `offset`.
  size_t UnitFrom(size_t offset) const { return *std::lower_bound(units.begin(), units.end(), offset); }
};

// Where the "data" chunk's payload starts.
size_t DataStart(const std::vector<uint8_t>& image) {
  for (size_t at = 12; at + 8 <= image.size();) {
    uint32_t size = 0;
    std::memcpy(&size, image.data() + at + 4, 4);
    if (std::memcmp(image.data() + at, "data", 4) == 0) {
      return at + 8;
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no \"data\" chunk";
  return 0;
}

CutMedia MediaOf(Codec codec) {
  CutMedia out;
  if (codec == Codec::Vorbis) {
    // At a quality whose loop lies past the stream's first transfer.
    const ::tools::VorbisRepacked looped =
        quill::test::WithLoop(quill::test::EncodedVorbis(2, 48000, kFrames, 1.0f), kLoop);
    const ::tools::VorbisMedia& media = looped.media;
    out.image = ::tools::WriteVorbisMedia(media);
    out.codecID = SND::kVorbisCodecId;
    // The seek table, then the set-up packet and the audio packets, each after its size.
    const size_t table = DataStart(out.image) + media.seekTable.size() * 4;
    out.loopStart = table + media.vorb.loopStartPacketOffset;
    out.loopEnd = table + media.vorb.loopEndPacketOffset;
    size_t at = table + 2 + media.setupPacket.size();
    for (const std::vector<uint8_t>& packet : media.packets) {
      out.units.push_back(at);
      at += 2 + packet.size();
    }
    out.units.push_back(at);
    return out;
  }
  ::tools::SampleMedia media = quill::test::CountingMedia(kFrames, 2);
  media.cues.loop = kLoop;
  // Stereo frames of 4 bytes, or blocks of 64 frames of 36 bytes a channel.
  const bool pcm = codec == Codec::Pcm;
  out.image = pcm ? ::tools::WritePcmMedia(media) : ::tools::WriteAdpcmMedia(media);
  out.codecID = pcm ? 1 : 2;
  const size_t unitFrames = pcm ? 1 : 64;
  const size_t unitBytes = pcm ? 4 : 72;
  const size_t data = DataStart(out.image);
  out.loopStart = data + kLoop.start / unitFrames * unitBytes;
  out.loopEnd = data + (kLoop.end + 1) / unitFrames * unitBytes;
  for (size_t at = data; at <= out.image.size(); at += unitBytes) {
    out.units.push_back(at);
  }
  return out;
}

// A bank of two sounds of the same media in two files: one plays once, the other loops.
std::vector<uint8_t> CutBank(uint32_t codecID, int16_t loops) {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  std::vector<qt::SndBankItemDesc> items;
  for (const auto& [soundID, fileID, count] :
       {std::tuple{kOnce, kOnceFile, int16_t{1}}, std::tuple{kLooped, kLoopedFile, loops}}) {
    qt::SndSoundDesc sound;
    sound.source.pluginKey = qt::PluginKey(codecID, 0, kSndPluginTypeCodec);
    sound.source.streamType = kSndStreamTypeFile;
    sound.source.sourceID = fileID;
    sound.source.fileID = fileID;
    sound.loopCount = count;
    items.push_back(qt::SoundItem(soundID, sound));
  }
  writer.Hierarchy(items);
  return writer.Bytes();
}

struct CutCase {
  const char* name;
  Codec codec;
  int16_t loops; // 0: for ever
  Cut cut;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

// What a play left in the output: the samples of every buffer it was heard in, and
// whether its voice and instance went.
struct Heard {
  std::vector<float> samples;
  bool ended = false;
};

class CutStreamedFile : public quill::test::BankPlayTest, public ::testing::WithParamInterface<CutCase> {
protected:
  void SetUp() override {
    BankPlayTest::SetUp();
    UseSlowFiles();
    // The codecs the sound manager registers; the lower engine's end forgets them.
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      ASSERT_EQ(CSndEffectsMgr::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                              codec.pBankFactory),
                SND_Success);
    }
  }

  // Wakes, each after the I/O thread has had a moment to ask for what the last one
  // needs, with every read of the files completed, until the play has gone or the
  // wakes run out. Buffers the voice skipped while its reads were late are silence.
  Heard PlayToTheEnd(SndUniqueID soundID, SndPlayingID playingID) {
    capture.ClearRecords();
    Play(soundID, playingID);
    Heard heard;
    for (int wake = 0; wake < kMostWakes && !heard.ended; ++wake) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      hook.CompleteFile(kOnceFile);
      hook.CompleteFile(kLoopedFile);
      Wake();
      heard.ended = CSndLEngine::Get().GetNumPlayingVoices() == 0 &&
                    CSndLEngine::Get().GetNumWaitingVoices() == 0 && upper->GetNumActive() == 0;
    }
    for (const quill::test::SndCapturedBlock& block : capture.Blocks()) {
      // The bus passes on a buffer of zeros after a voice has gone.
      if (!block.silence &&
          std::any_of(block.samples.begin(), block.samples.end(), [](float s) { return s != 0.0f; })) {
        heard.samples.insert(heard.samples.end(), block.samples.begin(), block.samples.end());
      }
    }
    return heard;
  }
};

// A stream wraps a loop at the file's end when the loop's end lies past it, and gives
// the loop's first bytes next: taken for the bytes after the cut, they were heard on,
// for ever when the play loops for ever.
TEST_P(CutStreamedFile, ALoopedPlayHearsWhatTheFileHoldsThenEndsAsASinglePlayDoes) {
  const CutCase& c = GetParam();
  const CutMedia media = MediaOf(c.codec);
  ASSERT_LT(media.loopStart, media.loopEnd);
  size_t cut = 0;
  if (c.cut == Cut::BeforeTheLoop) {
    cut = media.UnitFrom(media.loopStart - (media.loopEnd - media.loopStart) / 4) + 1;
    ASSERT_LT(cut, media.loopStart);
  } else {
    cut = media.UnitFrom((media.loopStart + media.loopEnd) / 2) + (c.cut == Cut::InsideTheLoop ? 0 : 1);
    ASSERT_GT(cut, std::max(media.loopStart, kFirstTransfer));
    ASSERT_LT(cut, media.loopEnd);
  }
  ASSERT_LT(cut, media.image.size());
  const std::vector<uint8_t> file(media.image.begin(),
                                  media.image.begin() + static_cast<std::ptrdiff_t>(cut));
  hook.AddFile(kOnceFile, file);
  hook.AddFile(kLoopedFile, file);
  LoadImage(CutBank(media.codecID, c.loops), kBank);

  const Heard once = PlayToTheEnd(kOnce, 1);
  ASSERT_TRUE(once.ended) << "a single play of the cut file never ended";
  ASSERT_FALSE(once.samples.empty()) << "a single play of the cut file was never heard";
  // The media's frames run on to the loop and past it: a play that ended at the cut
  // heard fewer than the header promises.
  ASSERT_LT(once.samples.size(), 2u * kFrames);

  const Heard looped = PlayToTheEnd(kLooped, 2);
  EXPECT_TRUE(looped.ended) << "the looped play of the cut file played on";
  size_t same = 0;
  while (same < once.samples.size() && same < looped.samples.size() &&
         once.samples[same] == looped.samples[same]) {
    ++same;
  }
  EXPECT_EQ(looped.samples.size(), once.samples.size())
      << "frames heard, the single play's against the looped";
  EXPECT_EQ(same, once.samples.size()) << "the looped play was heard otherwise from frame " << same / 2;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CutStreamedFile,
    ::testing::Values(CutCase{"PcmLoopedThreeTimesCutInsideTheLoop", Codec::Pcm, 3, Cut::InsideTheLoop},
                      CutCase{"PcmLoopedForeverCutInsideTheLoop", Codec::Pcm, 0, Cut::InsideTheLoop},
                      CutCase{"PcmLoopedForeverCutInsideTheLoopInsideAUnit", Codec::Pcm, 0,
                              Cut::InsideTheLoopInsideAUnit},
                      CutCase{"PcmLoopedForeverCutBeforeTheLoop", Codec::Pcm, 0, Cut::BeforeTheLoop},
                      CutCase{"AdpcmLoopedThreeTimesCutInsideTheLoop", Codec::Adpcm, 3, Cut::InsideTheLoop},
                      CutCase{"AdpcmLoopedForeverCutInsideTheLoop", Codec::Adpcm, 0, Cut::InsideTheLoop},
                      CutCase{"AdpcmLoopedForeverCutInsideTheLoopInsideAUnit", Codec::Adpcm, 0,
                              Cut::InsideTheLoopInsideAUnit},
                      CutCase{"AdpcmLoopedForeverCutBeforeTheLoop", Codec::Adpcm, 0, Cut::BeforeTheLoop},
                      CutCase{"VorbisLoopedThreeTimesCutInsideTheLoop", Codec::Vorbis, 3, Cut::InsideTheLoop},
                      CutCase{"VorbisLoopedForeverCutInsideTheLoop", Codec::Vorbis, 0, Cut::InsideTheLoop},
                      CutCase{"VorbisLoopedForeverCutInsideTheLoopInsideAUnit", Codec::Vorbis, 0,
                              Cut::InsideTheLoopInsideAUnit},
                      CutCase{"VorbisLoopedForeverCutBeforeTheLoop", Codec::Vorbis, 0, Cut::BeforeTheLoop}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
