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

constexpr uint32_t kLateCodec = 9;

// PCM media from memory whose header is "not there yet" at its first starts.
class LateSource final : public CSndVPLSrcNode {
public:
  static inline int s_notReady = 0; // starts still to refuse
  static inline int s_asked = 0;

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
  void GetBuffer(SndVPLState& state) override { m_media.GetBuffer(state); }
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
  UseMedia(quill::test::DcMedia(48000, 2, 16384), kLateCodec);
  SndPlaybackParams params = Request();
  params.frameOffset = c.offset;
  ASSERT_EQ(upper->Play(*Sound(kSound), &source, params), SND_Success);
  constexpr uint32_t kBuffers = 4;
  for (uint32_t b = 0; b < kBuffers; ++b) {
    Wake();
    EXPECT_EQ(CSndLowerEngine::Get().GetNumWaitingVoices(), static_cast<int>(b) + 1 < c.refusals ? 1u : 0u)
        << "after buffer " << b;
  }
  EXPECT_EQ(LateSource::s_asked, c.refusals + 1) << "asked until ready, then no more";
  EXPECT_EQ(CSndLowerEngine::Get().GetNumPlayingVoices(), 1u);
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

} // namespace
