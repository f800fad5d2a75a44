// One voice's Update and Render per buffer (stereo 16-bit PCM in memory, pitch and
// low-pass ramping every buffer) against the resampler and the low-pass filter called
// directly on the same frames: the cost of the voice's own bookkeeping over its kernels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/CSndResampler.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/pipeline/nodes/ISndVoiceInstance.h"
#include "tools/media/WaveMediaWriter.h"

namespace {

// Length of the looped media in frames, about 1.09 s at its 44.1 kHz rate. The direct kernel loop
// wraps at the same length.
constexpr uint32_t kFrames = 48000;
// Indexed by the low bit of a turn counter, so successive buffers swap between the two values and
// the pitch never settles.
constexpr float kPitches[2] = {100.0f, -100.0f};
constexpr float kLowPass[2] = {20.0f, 40.0f};

// A playing sound that loops its media forever and moves its pitch and low-pass each
// buffer.
class LoopingInstance final : public CSndPlaybackInstance {
public:
  SndSourceInfo source;
  // Filled through SetMediaFormat when the source publishes its format. The directly called
  // resampler is initialised from it, so that set-up has to follow the voice's.
  SndAudioFormat format;
  // Rewritten by the render lambda before each buffer; GetEffectivePitch and GetEffectiveParams
  // both read it, so they agree.
  SndEffectiveParams params;

  SNDRESULT SetPositioningRTPC(uint32_t, const float*, uint32_t) override { return SND_Success; }
  CSndRegisteredObj* GetGameObj() const override { return nullptr; }
  SndPlayingID GetPlayingID() const override { return 1; }
  const CSndSource* GetSource() const override { return nullptr; }
  void ApplyParamDelta(uint32_t, bool, float) override {}
  void SetParam(uint32_t, float) override {}
  void SetEffectBypass(uint32_t, uint32_t) override {}
  void UpdateFx(uint32_t) override {}
  void InvalidateParams() override {}
  SNDRESULT SetMuteMapEntry(float, const void*) override { return SND_Success; }
  void PlayToEnd(CSndParameterNodeBase*) override {}
  const SndSourceInfo& GetSourceInfo() const override { return source; }
  SndUniqueID GetSoundID() const override { return 1; }
  uint32_t GetCallbackFlags() const override { return 0; }
  uint16_t GetLoopCount() const override { return 0; }
  float GetEffectivePitch() const override { return params.pitch; }
  float GetPriority() const override { return 50.0f; }
  bool IsMotion() const override { return false; }
  bool WaitsForFullBuffering() const override { return false; }
  uint32_t GetVirtualBehavior(uint32_t& resume) const override {
    resume = kSndResumeFromStart;
    return kSndVirtualKeepPlaying;
  }
  uint8_t GetSeekFlags() const override { return 0; }
  uint32_t GetSeekPosition() const override { return 0; }
  float GetSeekFraction() const override { return 0.0f; }
  void SetSeekDone(uint32_t) override {}
  void SetMediaFormat(const SndAudioFormat& published) override { format = published; }
  void InvalidateFeedbackParams() override {}
  void SetEstimatedDuration(float) override {}
  void NotifyDestroyed(uint32_t) override {}
  void ClearVoiceState() override {}
  void NotifyVoicePaused() override {}
  void NotifyVoiceResumed() override {}

  void SetVoiceContext(CSndVoiceContext*) override {}
  uint32_t GetStopPoint() const override { return kSndNoStopPoint; }
  void GetEffectiveParams(SndEffectiveParams& out) override { out = params; }
  bool IsStopMarked() const override { return false; }
  bool IsPauseMarked() const override { return false; }
  uint32_t GetVirtualReturn(uint32_t) override { return kSndVirtualReturnAsIs; }
  uint32_t GetFrameOffset() const override { return 0; }
  void SetFrameOffset(uint32_t) override {}
  bool IsBypassAllFx() const override { return false; }
  void ForceLPFRecompute() override {}
  void GetFx(uint32_t, SndFxLookup& out) override { out = SndFxLookup{}; }
  SndAudioFormat GetMediaFormat() const override { return format; }
  uint32_t GetSends(SndEnvSend (&)[kSndMaxSends]) override { return 0; }
};

// Produces a sawtooth of interleaved stereo samples from -10000 to 9999. Sample 540 is 19980 -
// 10000 = 9980, and sample 541 wraps to 17 - 10000 = -9983. The remainder stays below 20000, so
// the cast to 16 bits loses nothing.
std::vector<int16_t> Sine(uint32_t frames) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>((i * 37) % 20000) - 10000;
  }
  return samples;
}

void BM_VoiceContext(benchmark::State& state) {
  const SndMemSettings settings{4};
  if (SND::MemoryMgr::Init(&settings) != SND_Success) {
    state.SkipWithError("memory");
    return;
  }
  // Both pools must exist before the voice is created, which takes its memory from this first one,
  // and they are destroyed only after the voice and buffers are gone.
  g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 8u << 20, 64, kSndPoolMallocMemory, 16);
  g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 1u << 20, 64, kSndPoolMallocMemory, 16);
  g_SndOutputTiming = SndOutputTiming::FromRate(48000);

  tools::SampleMedia media;
  media.channels = 2;
  media.rate = 44100;
  media.samples = Sine(kFrames);
  // The instance stores only a pointer into this image, so the image has to outlive the voice.
  const std::vector<uint8_t> image = tools::WritePcmMedia(media);
  LoopingInstance instance;
  instance.source.media = image.data();
  instance.source.size = static_cast<uint32_t>(image.size());
  instance.source.flags = kSndSourceLocationMedia << kSndSourceLocationShift;
  instance.source.codecWord = 1u << 16 | 1;

  auto* voice = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
  (void)voice->Init(48000);
  if (voice->AttachSource(CSndVPLSrcNode::Create(&instance), true) != SND_Success) {
    state.SkipWithError("voice");
    return;
  }
  voice->SetState(CSndVoiceContext::Playing);
  voice->GetSource()->Start();
  uint32_t turn = 0;
  auto render = [&] {
    instance.params.pitch = kPitches[turn & 1];
    instance.params.lpf = kLowPass[turn & 1];
    ++turn;
    SndVPLState vpl;
    vpl.context = voice;
    vpl.buffer.maxFrames = static_cast<uint16_t>(kSndBufferFrames);
    // When Update returns false there is nothing to render or release for this buffer, but
    // EndOfBuffer still runs to close the turn.
    if (voice->Update(vpl)) {
      voice->Render(vpl);
      voice->GetLPFNode().ReleaseBuffer();
    }
    voice->EndOfBuffer(vpl);
    benchmark::DoNotOptimize(vpl.buffer.data);
  };

  // The same frames through the kernels alone.
  CSndResampler resampler;
  (void)resampler.Init(instance.format, 48000);
  CSndLPFilter filter;
  (void)filter.Init(0x3, false);
  SndAudioBuffer out;
  (void)out.Allocate(static_cast<uint16_t>(kSndBufferFrames), 0x3);
  const auto* frames = reinterpret_cast<const int16_t*>(media.samples.data());
  // Next media frame to feed, kept between calls so that each buffer continues where the last one
  // stopped.
  uint32_t at = 0;
  // Counted apart from the voice's turn, so both sides see the same sequence of pitch and low-pass
  // values however their calls are interleaved.
  uint32_t kernelTurn = 0;
  auto kernels = [&] {
    resampler.SetPitch(kPitches[kernelTurn & 1]);
    filter.SetValue(kLowPass[kernelTurn & 1]);
    ++kernelTurn;
    // The same output buffer is reused, so its fill count and the resampler's write offset must
    // both return to zero or the new frames would follow the old ones.
    out.validFrames = 0;
    resampler.outputOffset = 0;
    // Starting from this result makes the loop run at least once; it then repeats for as long as
    // the resampler asks for more input.
    SNDRESULT result = SND_NeedsData;
    while (result == SND_NeedsData) {
      SndAudioBuffer in;
      // Trims the piece at the end of the media: at frame 47900 at most 100 frames are offered, so
      // nothing past the last sample is read.
      const uint32_t count = std::min<uint32_t>(kSndBufferFrames, kFrames - at);
      in.data = const_cast<int16_t*>(frames + static_cast<size_t>(at) * 2);
      in.channelMask = 0x3;
      in.maxFrames = static_cast<uint16_t>(count);
      in.validFrames = static_cast<uint16_t>(count);
      resampler.inputOffset = 0;
      result = resampler.Execute(&in, &out);
      // Execute leaves the unconsumed frames in validFrames, so only the consumed ones advance the
      // position. From 47900 with 100 offered and 30 left, it becomes 47970; with none left, 48000
      // wraps to 0.
      at = (at + count - in.validFrames) % kFrames;
    }
    filter.Process(&out);
    benchmark::DoNotOptimize(out.data);
  };

  // The work per call is given in samples, two per stereo frame. The voice takes the kernel's
  // place and the direct calls take the reference's.
  kernelbench::Measure(state, kSndBufferFrames * 2.0, render, kernels);
  // Inverts the reported ratio so that it reads as the voice's cost: 0.8 becomes 1.25, a quarter
  // more time than the kernels alone.
  state.counters["voice_over_kernels"] = 1.0 / state.counters["reference_over_kernel"];

  // Teardown runs against set-up: buffers, filter, voice and buffer cache give their memory back
  // while the pools still exist, and the memory manager goes last.
  out.Free();
  filter.Term();
  SndDelete(g_LEngineDefaultPoolId, voice);
  SndAudioBufferCache::Term();
  SND::MemoryMgr::DestroyPool(g_DefaultPoolId);
  SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
  g_DefaultPoolId = kSndInvalidPoolId;
  g_LEngineDefaultPoolId = kSndInvalidPoolId;
  SND::MemoryMgr::Term();
}

BENCHMARK(BM_VoiceContext);

} // namespace
