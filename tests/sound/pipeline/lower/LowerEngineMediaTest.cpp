// What the lower engine's output holds, sample for sample, for media of every codec, a
// 5.1 medium folded onto a stereo output, and buses with and without a mix of their own
// (one running the delay effect): the expected samples are worked out from the media
// the writers made, the decoders' frames, and the gains the mixers ramp. And on which
// speakers Vorbis media of three to six channels are heard on a 5.1 output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LowerEngineFixture.h"
#include "sound/core/math/SndMath.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/sources/adpcm/AdpcmDecoder.h"
#include "support/sound/SourceMedia.h"
#include "tools/media/AdpcmEncoder.h"
#include "tools/sound/SndEffectParamBlocks.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisDecodeHarness.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

using quill::test::kBufferFrames;
using quill::test::kSound;

constexpr float kSampleScale = 1.0f / 32768.0f;

// The gain a mixer applies at frame i of a buffer ramping from `start` by `step` a frame:
// eight frames at a time, the eight gains advancing together by eight steps.
float RampGain(float start, float step, uint32_t i) {
  float gain = start + step * static_cast<float>(i % 8);
  const float advance = 8.0f * step;
  for (uint32_t n = 0; n < i / 8; ++n) {
    gain += advance;
  }
  return gain;
}

// A voice fades in across the buffer it starts in, then plays at its full gain.
float FadeIn(uint32_t buffer, uint32_t i, float gain = 1.0f) {
  return buffer == 0 ? RampGain(0.0f, gain * (1.0f / kBufferFrames), i) : gain;
}

class LowerEngineMedia : public quill::test::LowerEngineFixture {
protected:
  // Renders `buffers` buffers of one play of the sound and gives them back; a buffer the
  // engine passed as silence comes back as zeroes.
  std::vector<std::vector<float>> PlayFor(quill::tools::SndTestSound& sound, uint32_t buffers) {
    SndPlaybackParams params = Request();
    EXPECT_EQ(upper->Play(sound, &source, params), SND_Success);
    for (uint32_t i = 0; i < buffers; ++i) {
      Wake();
    }
    std::vector<std::vector<float>> out;
    const uint32_t channels = static_cast<uint32_t>(__builtin_popcount(capture.ChannelMask()));
    for (const quill::test::SndCapturedBlock& block : capture.Blocks()) {
      out.push_back(block.silence ? std::vector<float>(channels * kBufferFrames, 0.0f) : block.samples);
    }
    EXPECT_EQ(out.size(), buffers);
    return out;
  }
};

// ---- codecs ------------------------------------------------------------------------

// A stereo signal with something different in every sample, inside 16 bits.
std::vector<int16_t> Signal(uint32_t frames) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    samples[2 * i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(i * 0.031)));
    samples[2 * i + 1] = static_cast<int16_t>(std::lround(9000.0 * std::sin(i * 0.0173 + 1.0)));
  }
  return samples;
}

struct CodecMedia {
  std::vector<uint8_t> image;
  std::vector<int16_t> frames;    // what the engine's decoder makes of it, interleaved
  std::vector<int16_t> reference; // what a reference decoder makes of it; empty for none
};

CodecMedia Adpcm(uint32_t frames) {
  tools::SampleMedia media;
  media.channels = 2;
  media.rate = 48000;
  media.samples = Signal(frames);
  CodecMedia out;
  out.image = tools::WriteAdpcmMedia(media);
  const std::vector<uint8_t> blocks = tools::EncodeAdpcm(media.samples, 2);
  const uint32_t blockBytes = 72;
  const uint32_t count = static_cast<uint32_t>(blocks.size() / blockBytes);
  out.frames.resize(static_cast<size_t>(count) * 64 * 2);
  // The last block, filled out with silence, plays whole.
  SND::DecodeAdpcmBlocks(blocks.data(), out.frames.data(), count, blockBytes, 2);
  return out;
}

CodecMedia Vorbis(uint32_t frames) {
  const tools::VorbisRepacked& repacked = quill::test::EncodedVorbis(2, 48000, frames);
  CodecMedia out;
  out.image = tools::WriteVorbisMedia(repacked.media);
  out.frames = quill::test::DecodedVorbis(repacked.media);
  tools::ReferenceVorbisDecoder reference;
  std::string error;
  EXPECT_TRUE(reference.Open(repacked.headers, error)) << error;
  for (const tools::OggPacket& packet : repacked.audio) {
    reference.DecodePacket(packet, out.reference);
  }
  out.reference.resize(std::min(out.reference.size(), out.frames.size()));
  return out;
}

struct CodecCase {
  const char* name;
  uint32_t codecID;
  CodecMedia (*make)(uint32_t frames);
};

class LowerEngineCodec : public LowerEngineMedia, public ::testing::WithParamInterface<CodecCase> {};

// The decoder's frames at the voice's gains, then silence; the reference decoder's within
// the two least significant bits its decoder is held to.
TEST_P(LowerEngineCodec, IsHeardAsItsDecodersFramesAtTheVoicesGains) {
  const CodecCase& c = GetParam();
  constexpr uint32_t kFrames = 2500;
  const CodecMedia media = c.make(kFrames);
  ASSERT_GE(media.frames.size(), size_t{kFrames} * 2);
  ASSERT_EQ(Start(), SND_Success);
  UseMedia(media.image, c.codecID);
  const uint32_t mediaFrames = static_cast<uint32_t>(media.frames.size() / 2);
  const uint32_t buffers = mediaFrames / kBufferFrames + 2;
  const auto out = PlayFor(*Sound(kSound), buffers);
  ASSERT_EQ(out.size(), buffers);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u) << "the voice ended with its media";
  int32_t worst = 0;
  for (uint32_t b = 0; b < buffers; ++b) {
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
      const uint32_t frame = b * kBufferFrames + i;
      for (uint32_t ch = 0; ch < 2; ++ch) {
        const float heard = out[b][2 * i + ch];
        if (frame >= mediaFrames) {
          ASSERT_EQ(heard, 0.0f) << "buffer " << b << " frame " << i << " after the media";
          continue;
        }
        const size_t at = size_t{frame} * 2 + ch;
        const float gain = FadeIn(b, i);
        ASSERT_EQ(heard, static_cast<float>(media.frames[at]) * kSampleScale * gain)
            << "buffer " << b << " frame " << i << " channel " << ch;
        if (at < media.reference.size() && b > 0) {
          worst = std::max(
              worst, std::abs(static_cast<int32_t>(std::lround(heard * 32768.0f)) - media.reference[at]));
        }
      }
    }
  }
  EXPECT_LE(worst, 2) << "against the reference decoder";
  RecordProperty("reference_max_error", worst);
}

INSTANTIATE_TEST_SUITE_P(Codecs, LowerEngineCodec,
                         ::testing::Values(CodecCase{"Adpcm", 2, &Adpcm}, CodecCase{"Vorbis", 4, &Vorbis}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- 5.1 on stereo -----------------------------------------------------------------

// A 5.1 medium on a stereo output: front left and right stay on their side, the centre
// and each rear channel reach a side at half power, the LFE is dropped.
TEST_F(LowerEngineMedia, FiveOneMediaFoldOntoAStereoOutput) {
  // Interleaved in the media's order: front left, front right, centre, LFE, rear left, rear right.
  const int16_t values[6] = {16384, 8192, 4096, 12000, 2048, 1024};
  tools::SampleMedia media;
  media.channels = 6;
  media.rate = 48000;
  for (uint32_t i = 0; i < 3 * kBufferFrames; ++i) {
    media.samples.insert(media.samples.end(), std::begin(values), std::end(values));
  }
  capture.SetChannelMask(0x3);
  ASSERT_EQ(Start(), SND_Success);
  UseMedia(tools::WritePcmMedia(media));
  const auto out = PlayFor(*Sound(kSound), 3);
  ASSERT_EQ(out.size(), 3u);
  const float fl = values[0] * kSampleScale;
  const float fr = values[1] * kSampleScale;
  const float ce = values[2] * kSampleScale;
  const float rl = values[4] * kSampleScale;
  const float rr = values[5] * kSampleScale;
  const float half = std::sqrt(0.5f);
  for (uint32_t b = 0; b < 3; ++b) {
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
      // Each input channel is added in turn, at its own ramp.
      const float left = (fl * FadeIn(b, i) + ce * FadeIn(b, i, half)) + rl * FadeIn(b, i, half);
      const float right = (fr * FadeIn(b, i) + ce * FadeIn(b, i, half)) + rr * FadeIn(b, i, half);
      ASSERT_EQ(out[b][2 * i], left) << "buffer " << b << " frame " << i;
      ASSERT_EQ(out[b][2 * i + 1], right) << "buffer " << b << " frame " << i;
    }
  }
}

// ---- buses ---------------------------------------------------------------------------

constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kShareSet = 300;
constexpr uint32_t kDelayFrames = 750; // 1/64 s at 48 kHz

// A bus of the hierarchy under the master bus whose effects the test gives it.
class EffectBus final : public CSndBus {
public:
  explicit EffectBus(SndUniqueID id) : CSndBus(id) {}
  void OwnEffects() { m_flagsB |= kSndNodeFxOverrideParent; }
};

struct BusCase {
  const char* name;
  float busDb;
  bool delay; // the bus runs the delay effect: a mix of its own
};

class LowerEngineBus : public LowerEngineMedia, public ::testing::WithParamInterface<BusCase> {
protected:
  void TearDown() override {
    Stop();
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
      (*it)->Release();
    }
    LowerEngineMedia::TearDown();
  }

  EffectBus* MakeBus(const BusCase& c) {
    auto* const bus = SndNew<EffectBus>(g_DefaultPoolId, kBus);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*bus);
    owned_.push_back(bus);
    bus->SetParent(master);
    bus->SetBusVolume(c.busDb);
    if (c.delay) {
      EXPECT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, SND::kDelayPluginId,
                                               &SND::CreateDelayFX, &SND::CreateDelayFXParams),
                SND_Success);
      CSndFxShareSet* const fx = CSndFxShareSet::Create(kShareSet);
      owned_.insert(owned_.begin(), fx);
      SND::ISndPluginParam* const params = SND::CreateDelayFXParams(CSndFxBase::ParamAllocator());
      quill::tools::DelayBlock block;
      block.delayTime = 1.0f / 64.0f;
      const std::vector<uint8_t> bytes = block.Write();
      EXPECT_EQ(params->Init(CSndFxBase::ParamAllocator(), bytes.data(), static_cast<uint32_t>(bytes.size())),
                SND_Success);
      fx->SetFX(SND::kDelayPluginId << 16 | SndPluginTypeEffect, params);
      bus->OwnEffects();
      EXPECT_EQ(bus->SetFX(0, kShareSet, true), SND_Success);
    }
    return bus;
  }

private:
  std::vector<CSndIndexable*> owned_;
};

// A bus's volume is heard once: on the voice when the bus mixes nothing of its own, after
// its effect when it does. The delay adds, at half wet, the voice of 750 frames before.
TEST_P(LowerEngineBus, IsHeardOnceAfterItsEffect) {
  const BusCase& c = GetParam();
  ASSERT_EQ(Start(), SND_Success);
  MakeBus(c);
  UseMedia(quill::test::DcMedia(48000, 2, 16384));
  quill::tools::SndNodeBaseDesc desc;
  desc.outputBusID = kBus;
  constexpr uint32_t kBuffers = 3;
  const auto out = PlayFor(*Sound(kSound, desc), kBuffers);
  ASSERT_EQ(out.size(), kBuffers);
  const float bus = SndMath::dBToLin(c.busDb);
  // The voice at the delay's input (or straight in the mix): 0.5 at the voice's gains.
  auto voice = [&](int64_t frame) -> float {
    if (frame < 0) {
      return 0.0f;
    }
    const uint32_t b = static_cast<uint32_t>(frame / kBufferFrames);
    const uint32_t i = static_cast<uint32_t>(frame % kBufferFrames);
    return 0.5f * FadeIn(b, i, c.delay ? 1.0f : bus);
  };
  for (uint32_t b = 0; b < kBuffers; ++b) {
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
      const int64_t frame = int64_t{b} * kBufferFrames + i;
      float expected = voice(frame);
      if (c.delay) {
        // Half the voice, half the delay line, at output level 1; then the bus's gain.
        expected = (0.5f * voice(frame) + 0.5f * voice(frame - kDelayFrames)) * bus;
      }
      ASSERT_EQ(out[b][2 * i], expected) << "buffer " << b << " frame " << i;
      ASSERT_EQ(out[b][2 * i + 1], expected) << "buffer " << b << " frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Buses, LowerEngineBus,
                         ::testing::Values(BusCase{"PlainAtMinus6dB", -6.0f, false},
                                           BusCase{"DelayAt0dB", 0.0f, true},
                                           BusCase{"DelayAtMinus6dB", -6.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---- Vorbis of more than two channels ------------------------------------------------

namespace {

struct VorbisLayoutCase {
  const char* name;
  uint16_t channels;
  uint32_t channelMask;
  uint32_t rate;
  uint16_t channel;
};

void PrintTo(const VorbisLayoutCase& c, std::ostream* os) {
  *os << c.name << " channel " << c.channel;
}

class LowerEngineVorbisLayout : public LowerEngineMedia,
                                public ::testing::WithParamInterface<VorbisLayoutCase> {};

// Vorbis media of three to six channels, the encoder fed them in the engine's order for
// their mask (the standard order, the LFE fourth), with a tone on one channel alone: on
// a 5.1 output the tone is heard on that channel's speaker and nowhere else.
TEST_P(LowerEngineVorbisLayout, EachChannelIsHeardOnItsSpeakerAlone) {
  const VorbisLayoutCase& c = GetParam();
  constexpr uint32_t kFrames = 4 * kBufferFrames;
  std::vector<float> signal(size_t{kFrames} * c.channels, 0.0f);
  for (uint32_t i = 0; i < kFrames; ++i) {
    signal[size_t{i} * c.channels + c.channel] = 0.5f * static_cast<float>(std::sin(i * 0.03));
  }
  std::vector<uint8_t> ogg;
  std::string error;
  ASSERT_TRUE(tools::EncodeOggVorbis(signal, c.channels, c.rate, 0.4f, ogg, error)) << error;
  tools::VorbisRepacked repacked;
  ASSERT_TRUE(tools::RepackOggVorbisInLayout(ogg, c.channelMask, repacked, error)) << error;
  // The output's speakers are the mask's bits in order: the channel's own bit names its speaker.
  uint32_t speaker = 0;
  for (uint32_t seen = 0;; ++speaker) {
    if ((c.channelMask >> speaker & 1u) != 0 && seen++ == c.channel) {
      break;
    }
  }
  capture.SetChannelMask(0x3F);
  ASSERT_EQ(Start(), SND_Success);
  UseMedia(tools::WriteVorbisMedia(repacked.media), 4);
  const auto out = PlayFor(*Sound(kSound), 3);
  ASSERT_EQ(out.size(), 3u);
  float peak[6] = {};
  for (uint32_t i = 0; i < kBufferFrames; ++i) {
    for (uint32_t s = 0; s < 6; ++s) {
      peak[s] = std::max(peak[s], std::abs(out[2][6 * i + s]));
    }
  }
  for (uint32_t s = 0; s < 6; ++s) {
    if (s == speaker) {
      EXPECT_GT(peak[s], 0.4f) << "speaker " << s << " of the channel is not heard";
    } else {
      EXPECT_LT(peak[s], 1e-4f) << "speaker " << s << " hears the channel of speaker " << speaker;
    }
  }
}

std::vector<VorbisLayoutCase> VorbisLayoutCases() {
  const VorbisLayoutCase layouts[] = {{"Three", 3, 0x7, 48000, 0},
                                      {"Quad", 4, 0x33, 48000, 0},
                                      {"Five", 5, 0x37, 48000, 0},
                                      {"FiveOne", 6, 0x3F, 32000, 0}};
  std::vector<VorbisLayoutCase> cases;
  for (const VorbisLayoutCase& layout : layouts) {
    for (uint16_t k = 0; k < layout.channels; ++k) {
      VorbisLayoutCase c = layout;
      c.channel = k;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LowerEngineVorbisLayout, ::testing::ValuesIn(VorbisLayoutCases()),
                         [](const auto& info) {
                           return std::string(info.param.name) + "_" + std::to_string(info.param.channel);
                         });

} // namespace
