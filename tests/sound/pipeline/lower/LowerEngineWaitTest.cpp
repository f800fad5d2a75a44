// A voice whose source is not ready when it is made waits beside the mixing buses; the
// buffers it waits count against the frames its play was to be delayed by, down to a
// start at once, never wrapping round into a start that never comes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LowerEngineFixture.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/sources/pcm/CSndSrcBankPCM.h"

namespace {

using quill::test::kBufferFrames;
using quill::test::kSound;
namespace tools = ::tools;

constexpr uint32_t kLateCodec = 9;

// PCM media from memory whose header is "not there yet" at its first starts.
class LateSource final : public CSndVPLSrcNode {
public:
  static inline int s_notReady = 0; // starts still to refuse
  static inline int s_asked = 0;
  static inline int s_starveAt = -1; // the pull that finds nothing yet, -1 for none
  static inline int s_pulls = 0;

  explicit LateSource(CSndPlaybackInstance* instance) : CSndVPLSrcNode(instance), m_media(instance) {}
  static ISndSoftwareCodec* Create(CSndPlaybackInstance* instance) {
    return SndNew<LateSource>(g_LEngineDefaultPoolId, instance);
  }

  SNDRESULT StartStream() override {
    ++s_asked;
    if (s_notReady > 0) {
      --s_notReady;
      return SND_StreamHeaderNotReady;
    }
    return m_media.StartStream();
  }
  void StopStream() override { m_media.StopStream(); }
  void GetBuffer(SndVPLState& state) override {
    if (s_pulls++ == s_starveAt) {
      // A stream whose next bytes have not come yet.
      state.buffer.validFrames = 0;
      state.buffer.maxFrames = 0;
      state.result = SND_NoDataReady;
      return;
    }
    m_media.GetBuffer(state);
  }
  double GetDuration() const override { return m_media.GetDuration(); }
  SNDRESULT StopLooping() override { return m_media.StopLooping(); }
  SNDRESULT ChangeSourcePosition() override { return m_media.ChangeSourcePosition(); }
  double GetDurationOnePass() const override { return m_media.GetDurationOnePass(); }
  void ReleaseBuffer() override { m_media.ReleaseBuffer(); }
  SNDRESULT TimeSkip(uint32_t& frames) override { return m_media.TimeSkip(frames); }

private:
  CSndSrcBankPCM m_media;
};

struct WaitCase {
  const char* name;
  uint32_t offset; // frames the play was delayed by
  // Starts the source refuses. The voice's first buffer asks twice (as it is made, then
  // with its batch), every later buffer once.
  int refusals;
  uint32_t startBuffer;
  uint32_t startFrame;
};

class LowerEngineWait : public quill::test::LowerEngineFixture,
                        public ::testing::WithParamInterface<WaitCase> {};

TEST_P(LowerEngineWait, CountsAgainstTheDelayDownToAStartAtOnce) {
  const WaitCase& c = GetParam();
  ASSERT_EQ(Start(), SND_Success);
  ASSERT_EQ(CSndEffectsMgr::RegisterCodec(0, kLateCodec, &LateSource::Create, &LateSource::Create),
            SND_Success);
  LateSource::s_notReady = c.refusals;
  LateSource::s_asked = 0;
  LateSource::s_starveAt = -1;
  UseMedia(quill::test::DcMedia(48000, 2, 16384), kLateCodec);
  SndPlaybackParams params = Request();
  params.frameOffset = c.offset;
  ASSERT_EQ(upper->Play(*Sound(kSound), &source, params), SND_Success);
  constexpr uint32_t kBuffers = 4;
  for (uint32_t b = 0; b < kBuffers; ++b) {
    Wake();
    EXPECT_EQ(CSndLEngine::Get().GetNumWaitingVoices(), static_cast<int>(b) + 1 < c.refusals ? 1u : 0u)
        << "after buffer " << b;
  }
  EXPECT_EQ(LateSource::s_asked, c.refusals + 1) << "asked until ready, then no more";
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), kBuffers);
  for (uint32_t b = 0; b < kBuffers; ++b) {
    if (b < c.startBuffer) {
      EXPECT_TRUE(blocks[b].silence) << "buffer " << b << " before the start";
      continue;
    }
    ASSERT_FALSE(blocks[b].silence) << "buffer " << b;
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
      float expected = 0.5f;
      if (b == c.startBuffer) {
        expected = i < c.startFrame ? 0.0f : 0.5f * (static_cast<float>(i) * (1.0f / kBufferFrames));
      }
      ASSERT_EQ(blocks[b].samples[2 * i], expected) << "buffer " << b << " frame " << i;
      ASSERT_EQ(blocks[b].samples[2 * i + 1], expected) << "buffer " << b << " frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, LowerEngineWait,
                         ::testing::Values(WaitCase{"ReadyAtOnce", 0, 0, 0, 0},
                                           WaitCase{"ReadyWithItsBatch", 600, 1, 0, 600},
                                           WaitCase{"DelayShorterThanTheWait", 600, 2, 1, 0},
                                           WaitCase{"DelayOfExactlyTheWait", 1024, 2, 1, 0},
                                           WaitCase{"DelayLongerThanTheWait", 1536, 2, 1, 512},
                                           WaitCase{"TwoBuffersWaitedForOneOfDelay", 1000, 3, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A source that has nothing yet in the middle of its media (a stream's next bytes still
// on their way) leaves the voice silent for that buffer; the voice goes on from where it
// was and plays the rest of its media, then ends.
class LowerEngineStarve : public quill::test::LowerEngineFixture {};

TEST_F(LowerEngineStarve, ASourceWithNothingYetSilencesOneBufferAndTheVoiceGoesOn) {
  ASSERT_EQ(Start(), SND_Success);
  ASSERT_EQ(CSndEffectsMgr::RegisterCodec(0, kLateCodec, &LateSource::Create, &LateSource::Create),
            SND_Success);
  LateSource::s_notReady = 0;
  LateSource::s_pulls = 0;
  LateSource::s_starveAt = 2; // the third buffer's pull
  // A ramp across three buffers, so that a skipped or repeated frame shows.
  tools::SampleMedia media;
  media.channels = 2;
  media.rate = 48000;
  for (uint32_t i = 0; i < 3 * kBufferFrames; ++i) {
    media.samples.push_back(static_cast<int16_t>(i));
    media.samples.push_back(static_cast<int16_t>(i));
  }
  UseMedia(tools::WritePcmMedia(media), kLateCodec);
  SndPlaybackParams params = Request();
  ASSERT_EQ(upper->Play(*Sound(kSound), &source, params), SND_Success);
  for (int b = 0; b < 6; ++b) {
    Wake();
  }
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u) << "the voice ended with its media";
  const auto blocks = capture.Blocks();
  ASSERT_EQ(blocks.size(), 6u);
  // Buffers 0 and 1 hold the first 2048 frames, buffer 2 nothing, buffer 3 the last 1024.
  const uint32_t firstFrame[] = {0, kBufferFrames, 0, 2 * kBufferFrames};
  for (uint32_t b = 0; b < 4; ++b) {
    if (b == 2) {
      for (const float v : blocks[b].samples) {
        ASSERT_EQ(v, 0.0f) << "the starved buffer";
      }
      continue;
    }
    ASSERT_FALSE(blocks[b].silence) << "buffer " << b;
    for (uint32_t i = 0; i < kBufferFrames; ++i) {
      const float gain = b == 0 ? static_cast<float>(i) * (1.0f / kBufferFrames) : 1.0f;
      const float expected = static_cast<float>(firstFrame[b] + i) * (1.0f / 32768.0f) * gain;
      ASSERT_EQ(blocks[b].samples[2 * i], expected) << "buffer " << b << " frame " << i;
    }
  }
  EXPECT_TRUE(blocks[5].silence) << "nothing after the media";
}

} // namespace
