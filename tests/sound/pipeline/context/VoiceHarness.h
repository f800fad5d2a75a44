#pragma once
// Voices run one at a time the way the lower engine runs them, with what the lower
// engine does not have yet standing in: a playing sound with its voice side, effect
// objects, test plug-ins in and out of place, fixed speaker gains, and a bus that
// records every buffer mixed into it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sound/core/engine/CSndIndex.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/pipeline/nodes/ISndVoiceBus.h"
#include "sound/pipeline/nodes/ISndVoiceInstance.h"
#include "sound/plugins/SndPluginInterfaces.h"
#include "support/sound/FakeSourceInstance.h"
#include "support/sound/SourceTestSupport.h"

namespace quill::test {

// A playing sound whose voice the test drives: the source's side from
// FakeSourceInstance, the voice's side set by the test.
class FakeVoiceInstance : public FakeSourceInstance {
public:
  CSndVoiceContext* context = nullptr;
  uint32_t stopPoint = kSndNoStopPoint;
  SndEffectiveParams params;
  bool stopMarked = false;
  bool pauseMarked = false;
  uint32_t virtualReturn = kSndVirtualReturnAsIs;
  uint32_t frameOffset = 0;
  bool bypassAll = false;
  int lpfRecomputes = 0;
  CSndFxBase* fx[4] = {};
  bool fxBypassed[4] = {};
  std::vector<SndEnvSend> sends;

  void SetVoiceContext(CSndVoiceContext* c) override { context = c; }
  uint32_t GetStopPoint() const override { return stopPoint; }
  void GetEffectiveParams(SndEffectiveParams& out) override { out = params; }
  bool IsStopMarked() const override { return stopMarked; }
  bool IsPauseMarked() const override { return pauseMarked; }
  uint32_t GetVirtualReturn(uint32_t) override { return virtualReturn; }
  uint32_t GetFrameOffset() const override { return frameOffset; }
  void SetFrameOffset(uint32_t frames) override { frameOffset = frames; }
  bool IsBypassAllFx() const override { return bypassAll; }
  void ForceLPFRecompute() override { ++lpfRecomputes; }
  void GetFx(uint32_t slot, SndFxLookup& out) override;
  SndAudioFormat GetMediaFormat() const override { return format; }
  uint32_t GetSends(SndEnvSend (&out)[kSndMaxSends]) override;
};

// Parameters of the test plug-ins: nothing but what a clone must carry.
class TestFxParams final : public SND::ISndPluginParam {
public:
  SNDRESULT SetParam(int16_t, const void*, uint32_t) override { return SND_Success; }
  SND::ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT Init(SND::ISndPluginMemAlloc*, const void*, uint32_t) override { return SND_Success; }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override;
  SNDRESULT SetParamsBlock(const void*, uint32_t) override { return SND_Success; }
};

// What the test plug-ins did, and what they are told to do.
struct TestFxLog {
  int inits = 0;
  int resets = 0;
  int executes = 0;
  int terms = 0;
  bool failInit = false;
  bool secondFlag = false;
  // Buffers of tail (each all 0.25 past the input) once the input has ended.
  int tailBuffers = 0;
  uint32_t initMask = 0;
  // Buffers in which the plug-in turns frames 10 to 12 of every channel of its output
  // into NaN, +infinity and -infinity, as a plug-in gone wrong does.
  int poisonedBuffers = 0;
};
TestFxLog& InPlaceLog();
TestFxLog& OutOfPlaceLog();
TestFxLog& SourceLog();

// Plug-in keys of the test plug-ins (company 0).
inline constexpr uint32_t kTestInPlaceId = 901;    // halves every sample
inline constexpr uint32_t kTestOutOfPlaceId = 902; // doubles every sample
inline constexpr uint32_t kTestSourceId = 903;     // a source whose Init sets `testSourceMask`
inline constexpr SndPluginID kTestInPlaceKey = (kTestInPlaceId << 16) | 3;
inline constexpr SndPluginID kTestOutOfPlaceKey = (kTestOutOfPlaceId << 16) | 3;
inline constexpr SndPluginID kTestSourceKey = (kTestSourceId << 16) | 2;
inline constexpr SndPluginID kAudioInputKey = 0x00C80002;
extern uint32_t testSourceMask;
void RegisterTestPlugins();

// A custom effect in the index's table of custom effects, made and freed as a bank does.
class FakeEffect final : public CSndFxBase {
public:
  FakeEffect(SndUniqueID id, SndPluginID key, SND::ISndPluginParam* params)
      : CSndFxBase(id), m_key(key), m_params(params) {}
  ~FakeEffect() override;
  static FakeEffect* Create(SndUniqueID id, SndPluginID key, SND::ISndPluginParam* params);

  uint32_t AddRef() override;
  uint32_t Release() override;
  SndPluginID GetFXID() const override { return m_key; }
  SND::ISndPluginParam* GetFXParam() const override { return m_params; }
  void SubscribeRTPC(SND::ISndPluginParam* clone, CSndRegisteredObj*) override {
    subscribed.push_back(clone);
  }
  // References held besides the creator's.
  uint32_t Refs();

  std::vector<SND::ISndPluginParam*> subscribed;

private:
  SndPluginID m_key;
  SND::ISndPluginParam* m_params; // owned
};

// Every buffer mixed into the bus: its planar samples (valid frames) and gains.
struct MixedBuffer {
  uint32_t channelMask = 0;
  uint32_t frames = 0;
  std::vector<std::vector<float>> channels;
  SndVoiceGains gains;
};

class RecordingBus final : public ISndVoiceBus {
public:
  void MixVoice(const SndAudioBuffer& buffer, const SndVoiceGains& gains) override;
  ISndVoiceBus* GetEnvironmentalBus(uint32_t envID) override;

  std::vector<MixedBuffer> mixed;
  std::map<uint32_t, std::unique_ptr<RecordingBus>> environments;
};

// What one buffer of a voice came to.
struct VoiceBuffer {
  bool ran = false;
  SNDRESULT result = SND_NeedsData;
  bool mixed = false;
  CSndVoiceContext::State state = CSndVoiceContext::Created;
};

class VoiceTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Media of counting 16-bit frames in memory for the instance.
  void UsePcm(FakeVoiceInstance& inst, uint32_t frames, uint16_t channels);
  // The instance plays the audio-input plug-in through a custom effect.
  void UseAudioInput(FakeVoiceInstance& inst, float gainDb = 0.0f);
  // A voice at 48000 Hz started with the instance's source; null when it never started.
  CSndVoiceContext* Start(FakeVoiceInstance& inst, SNDRESULT* attached = nullptr);
  // One buffer as the lower engine renders it.
  VoiceBuffer Run(CSndVoiceContext* voice);
  void Destroy(CSndVoiceContext*& voice);
  uint32_t LEngineUsed() const;

  // The fixed speaker gains every channel gets (its own speaker), and the answer to the
  // threshold test for the buffers to come.
  float gain = 1.0f;
  bool below = false;
  bool startsBelow = false;
  // The dry path's low-pass value that positioning would give.
  float dryPathLPF = 0.0f;

  FakeVoiceInstance instance;
  RecordingBus bus;
  std::vector<std::vector<uint8_t>> images;
  std::vector<FakeEffect*> effects;
  CSndIndex index;

private:
  SndSourcePool pool_;
  bool startedMemory_ = false;
  CSndIndex* savedIndex_ = nullptr;
};

// Frames [first, first + count) of channel c of counting media, as the pipeline's floats.
std::vector<float> CountingFloats(uint32_t first, uint32_t count, uint32_t channel, uint32_t channels);

} // namespace quill::test
