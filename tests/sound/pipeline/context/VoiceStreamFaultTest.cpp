// A voice over a streamed file whose reads start failing part-way, rendered buffer after
// buffer as the lower engine renders it: the real voice context, pitch stage, file source
// and stream manager, over a hook of files in memory that fails reads from a given one.
// The voice must end within a few buffers whatever the pitch stage still had to drop of
// a seek: the render holds the engine's lock, so a voice that asks a failed stream again
// and again stops the whole engine. Each case runs in a child process with an alarm, so
// that a render that never returns fails the case instead of hanging the suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/system/Clock.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/pipeline/context/VoiceHarness.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "support/sound/SourceMedia.h"
#include "support/sound/StreamingFixture.h"
#include "tools/media/WaveMediaWriter.h"

namespace {

constexpr uint32_t kFileId = 77;
constexpr uint32_t kFrames = 20000;
// Stream buffers of this many bytes: about a thousand stereo frames each.
constexpr uint32_t kGranularity = 4096;
// Buffers rendered before a voice that has not stopped counts as stuck, and the seconds
// a child may take before its alarm ends it.
constexpr int kMaxBuffers = 4000;
constexpr unsigned kAlarmSeconds = 30;

struct StreamFaultCase {
  const char* name;
  uint32_t codec; // 1 PCM, 2 ADPCM
  uint32_t failFromRead;
  // Frames the pitch stage still drops when the voice starts, as after a seek that the
  // source could only bring close.
  uint32_t skip;
};

const StreamFaultCase kStreamFaultCases[] = {
    {"PcmReadsFailWithASkipPending", 1, 1, 15000},
    {"PcmReadsFailAfterTwoBuffersWithASkipPending", 1, 2, 18000},
    {"AdpcmReadsFailWithASkipPending", 2, 1, 15000},
    {"PcmReadsFailWithoutASkip", 1, 1, 0},
};

class VoiceStreamFault : public quill::test::VoiceTest,
                         public ::testing::WithParamInterface<StreamFaultCase> {
protected:
  void SetUp() override {
    VoiceTest::SetUp();
    SndStreamMgrSettings settings;
    SND::StreamMgr::GetDefaultSettings(settings);
    ASSERT_NE(SND::StreamMgr::Create(settings), nullptr);
    SndDeviceSettings device;
    SND::StreamMgr::GetDefaultDeviceSettings(device);
    device.ioMemorySize = kGranularity * 128;
    device.granularity = kGranularity;
    device.poolAttributes = kSndPoolMallocMemory;
    fake.deviceId = SND::StreamMgr::CreateDevice(device, &fake);
    ASSERT_NE(fake.deviceId, kSndInvalidDeviceId);
    SND::StreamMgr::SetFileLocationResolver(&fake);
  }
  void TearDown() override {
    fake.OpenForGood();
    if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
      SND::StreamMgr::SetFileLocationResolver(nullptr);
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    VoiceTest::TearDown();
  }

  // Renders until the voice stops; the buffers that took, or kMaxBuffers + 1 when it
  // never stopped.
  int RenderUntilStopped(CSndVoiceContext* voice) {
    for (int b = 1; b <= kMaxBuffers; ++b) {
      if (Run(voice).state == CSndVoiceContext::Stopped) {
        return b;
      }
      // The I/O thread reads, or fails to, in its own time.
      plat::Sleep(1);
    }
    return kMaxBuffers + 1;
  }

  quill::test::FakeIOHook fake;
};

TEST_P(VoiceStreamFault, TheVoiceEndsWithinAFewBuffers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const StreamFaultCase& c = GetParam();
  const tools::SampleMedia media = quill::test::CountingMedia(kFrames, 2);
  fake.AddFile(kFileId, c.codec == 2 ? tools::WriteAdpcmMedia(media) : tools::WritePcmMedia(media));
  fake.FailReadsFrom(kFileId, c.failFromRead);
  instance.UseFile(kFileId);
  instance.SetCodec(c.codec);
  instance.seekPosition = c.skip;
  EXPECT_EXIT(
      {
        alarm(kAlarmSeconds);
        fake.CloseGate();
        auto* voice = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
        (void)voice->Init(48000);
        CSndVPLSrcNode* const source = CSndVPLSrcNode::Create(&instance);
        const SNDRESULT attached = source != nullptr ? voice->AttachSource(source, true) : SND_Fail;
        if (attached != SND_Success && attached != SND_StreamHeaderNotReady) {
          std::_Exit(2);
        }
        voice->SetState(CSndVoiceContext::Playing);
        // The reads before the failing one come one at a time, each taken by the voice
        // before the stream asks for the next, so that a skip is still pending when the
        // failing read ends.
        if (!fake.WaitInRead()) {
          std::_Exit(4);
        }
        for (uint32_t r = 0; r < c.failFromRead; ++r) {
          fake.PassOne();
          int buffers = 0;
          while (!fake.WaitInRead(5)) {
            if (++buffers > kMaxBuffers) {
              std::_Exit(4);
            }
            if (Run(voice).state == CSndVoiceContext::Stopped) {
              std::_Exit(5);
            }
          }
        }
        fake.OpenForGood();
        const int buffers = RenderUntilStopped(voice);
        Destroy(voice);
        std::_Exit(buffers <= kMaxBuffers ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "")
      << "exit 2: the voice did not start; 3: it never stopped; 4: the stream did not read; 5: it "
         "stopped before its stream failed; killed by SIGALRM: a render never returned";
}

INSTANTIATE_TEST_SUITE_P(Voices, VoiceStreamFault, ::testing::ValuesIn(kStreamFaultCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
