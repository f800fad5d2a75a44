/*
 * Drives a single voice through the lower engine's per-buffer steps and records what reaches the
 * bus. `SetUp` points the engine's globals (index, plug-in registry, volume hook) at the fixture
 * and `TearDown` puts them back, so a voice must be destroyed before the test ends. A test
 * prepares an instance with `UsePcm` or `UseAudioInput`, gets a voice from `Start`, calls `Run`
 * once per buffer and finishes with `Destroy`. The plug-ins are created by the engine, out of the
 * test's reach, so they take orders and report through static logs that are cleared for each test.
 */
#include "sound/pipeline/context/VoiceHarness.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndexItem.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"
#include "sound/pipeline/nodes/SndVoiceVolumesSeam.h"
#include "sound/plugins/audioinput/CSndFxSrcAudioInputParams.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/sound/SourceMedia.h"
#include "tools/media/WaveMediaWriter.h"

namespace quill::test {

// Read in `TestSource::Init`, so a test must change it before the voice is started;
// `RegisterTestPlugins` puts it back to this value.
uint32_t testSourceMask = 0x4;

// `out` is both input and output: a reference left in it from an earlier lookup is dropped first,
// and the effect handed out carries a new reference that the caller must release. An empty slot or
// one past 3 leaves `out.effect` null.
void FakeVoiceInstance::GetFx(uint32_t slot, SndFxLookup& out) {
  if (out.effect != nullptr) {
    out.effect->Release();
  }
  out.effect = nullptr;
  out.bypassed = false;
  if (slot < 4 && fx[slot] != nullptr) {
    fx[slot]->AddRef();
    out.effect = fx[slot];
    out.bypassed = fxBypassed[slot];
  }
}

// Sends beyond `kSndMaxSends` are dropped, and entries of `out` from the returned count on are
// left untouched.
uint32_t FakeVoiceInstance::GetSends(SndEnvSend (&out)[kSndMaxSends]) {
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(sends.size()), kSndMaxSends);
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = sends[i];
  }
  return count;
}

// A fresh object serves as a clone because the class holds no values.
SND::ISndPluginParam* TestFxParams::Clone(SND::ISndPluginMemAlloc* allocator) {
  return SND::SndPluginNew<TestFxParams>(allocator);
}

// The object deletes itself here, so it must have come from the same allocator and must not be
// touched after the call.
SNDRESULT TestFxParams::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

// One log serves all instances of the plug-in and outlives them, so `terms` can still be read once
// the plug-in is gone.
TestFxLog& InPlaceLog() {
  static TestFxLog log;
  return log;
}
TestFxLog& OutOfPlaceLog() {
  static TestFxLog log;
  return log;
}
TestFxLog& SourceLog() {
  static TestFxLog log;
  return log;
}

namespace {

// The last frame spoiled is number 12, so a buffer needs at least 13 valid frames. A shorter one
// is left alone and does not use up the count, which falls by one per buffer, not per channel.
void Poison(SndAudioBuffer& buffer, TestFxLog& log) {
  if (log.poisonedBuffers <= 0 || buffer.validFrames <= 12) {
    return;
  }
  --log.poisonedBuffers;
  for (uint32_t c = 0; c < buffer.NumChannels(); ++c) {
    buffer.Channel(c)[10] = std::numeric_limits<float>::quiet_NaN();
    buffer.Channel(c)[11] = std::numeric_limits<float>::infinity();
    buffer.Channel(c)[12] = -std::numeric_limits<float>::infinity();
  }
}

// Halves each valid sample; once the input has ended, gives `tailBuffers` buffers of
// 0.25 past the valid frames.
class TestInPlaceFx final : public SND::ISndInPlaceEffectPlugin {
public:
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    ++InPlaceLog().terms;
    SND::SndPluginDelete(allocator, this);
    return SND_Success;
  }
  SNDRESULT Reset() override {
    ++InPlaceLog().resets;
    tailLeft_ = -1;
    return SND_Success;
  }
  SNDRESULT GetPluginInfo(SndPluginInfo& info) override {
    info.eType = SndPluginTypeEffect;
    info.bIsInPlace = 1;
    info.bSecond = InPlaceLog().secondFlag ? 1 : 0;
    return SND_Success;
  }
  SNDRESULT Init(SND::ISndPluginMemAlloc*, SND::ISndEffectContext*, SND::ISndPluginParam*,
                 const SndAudioFormat& format) override {
    ++InPlaceLog().inits;
    // Recorded even when `failInit` makes the call fail.
    InPlaceLog().initMask = format.ChannelMask();
    return InPlaceLog().failInit ? SND_Fail : SND_Success;
  }
  // With `tailBuffers` at 2, the first ended buffer is filled up with 0.25 and its status turned
  // to `SND_DataReady`, which asks for another call. The next ended buffer is filled too, but the
  // count reaches 0 and `SND_NoMoreData` stands, so the voice can end.
  void Execute(SndAudioBuffer* buffer) override {
    ++InPlaceLog().executes;
    const uint32_t channels = buffer->NumChannels();
    for (uint32_t c = 0; c < channels; ++c) {
      for (uint32_t f = 0; f < buffer->validFrames; ++f) {
        buffer->Channel(c)[f] *= 0.5f;
      }
    }
    // Comes before the tail is added, so only input frames count towards the 13 needed: an ended
    // buffer with 5 valid frames is not poisoned even if the tail then fills it.
    Poison(*buffer, InPlaceLog());
    // Input that has not ended re-arms the tail, so a later end gives the full number of buffers
    // again.
    if (buffer->status != SND_NoMoreData) {
      tailLeft_ = -1;
      return;
    }
    if (tailLeft_ < 0) {
      tailLeft_ = InPlaceLog().tailBuffers;
    }
    if (tailLeft_ == 0) {
      return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
      std::fill(buffer->Channel(c) + buffer->validFrames, buffer->Channel(c) + buffer->maxFrames, 0.25f);
    }
    buffer->validFrames = buffer->maxFrames;
    --tailLeft_;
    if (tailLeft_ > 0) {
      buffer->status = SND_DataReady;
    }
  }
  SNDRESULT TimeSkip(uint32_t) override { return SND_DataReady; }

private:
  // -1 means that no tail has begun, 0 that it is used up, and a positive value is the number of
  // tail buffers still to give.
  int tailLeft_ = -1;
};

// Doubles each sample, from wherever the input stands into wherever the output stands.
class TestOutOfPlaceFx final : public SND::ISndOutOfPlaceEffectPlugin {
public:
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    ++OutOfPlaceLog().terms;
    SND::SndPluginDelete(allocator, this);
    return SND_Success;
  }
  SNDRESULT Reset() override {
    ++OutOfPlaceLog().resets;
    return SND_Success;
  }
  SNDRESULT GetPluginInfo(SndPluginInfo& info) override {
    info.eType = SndPluginTypeEffect;
    info.bIsInPlace = 0;
    info.bSecond = 0;
    return SND_Success;
  }
  SNDRESULT Init(SND::ISndPluginMemAlloc*, SND::ISndEffectContext*, SND::ISndPluginParam*,
                 const SndAudioFormat&) override {
    ++OutOfPlaceLog().inits;
    return OutOfPlaceLog().failInit ? SND_Fail : SND_Success;
  }
  // Appends to what the output already holds and takes only what fits. With 300 input frames and
  // an output holding 400 of 512, 112 frames are taken, 188 stay in the input and the output is
  // `SND_DataReady`. The offset comes by value, so the caller must advance it before passing the
  // rest.
  void Execute(SndAudioBuffer* input, uint32_t inputOffset, SndAudioBuffer* output) override {
    ++OutOfPlaceLog().executes;
    const uint32_t frames = std::min<uint32_t>(input->validFrames, output->maxFrames - output->validFrames);
    const uint32_t channels = std::min(input->NumChannels(), output->NumChannels());
    // Input without data is never read, though the frame counts below still move.
    for (uint32_t c = 0; c < channels && input->data != nullptr; ++c) {
      for (uint32_t f = 0; f < frames; ++f) {
        output->Channel(c)[output->validFrames + f] = input->Channel(c)[inputOffset + f] * 2.0f;
      }
    }
    input->validFrames = static_cast<uint16_t>(input->validFrames - frames);
    output->validFrames = static_cast<uint16_t>(output->validFrames + frames);
    Poison(*output, OutOfPlaceLog());
    // The end is passed on only once the input is used up; otherwise the frames that did not fit
    // would be lost.
    if (input->status == SND_NoMoreData && input->validFrames == 0) {
      output->status = SND_NoMoreData;
    } else {
      output->status = output->validFrames == output->maxFrames ? SND_DataReady : SND_NeedsData;
    }
  }
  SNDRESULT TimeSkip(uint32_t&) override { return SND_DataReady; }
};

// A source that only sets its format: the channel mask the test chose.
class TestSource final : public SND::ISndSourcePlugin {
public:
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    ++SourceLog().terms;
    SND::SndPluginDelete(allocator, this);
    return SND_Success;
  }
  SNDRESULT Reset() override {
    ++SourceLog().resets;
    return SND_Success;
  }
  SNDRESULT GetPluginInfo(SndPluginInfo& info) override {
    info.eType = SndPluginTypeSource;
    info.bIsInPlace = 1;
    return SND_Success;
  }
  SNDRESULT Init(SND::ISndPluginMemAlloc*, SND::ISndSourcePluginContext*, SND::ISndPluginParam*,
                 SndAudioFormat* format) override {
    ++SourceLog().inits;
    const uint32_t channels = SndChannelCount(testSourceMask);
    // Keeps the sample rate it was given and sets interleaving-independent sizes: 32-bit floats at
    // 4 bytes per channel, so a two-channel mask gives 8 bytes per frame.
    format->SetAll(format->sampleRate, testSourceMask, 32, 4 * channels, SndSampleType::Float, true);
    return SourceLog().failInit ? SND_Fail : SND_Success;
  }
  float GetDuration() const override { return 0.0f; }
  SNDRESULT StopLooping() override { return SND_Fail; }
  SNDRESULT Seek(uint32_t) override { return SND_Success; }
  void Execute(SndAudioBuffer* buffer) override {
    ++SourceLog().executes;
    // The poison count doubles as the source's length: it gives one full buffer per count, then
    // ends with an empty one.
    if (SourceLog().poisonedBuffers > 0) {
      // A whole buffer of 0.25, poisoned.
      for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
        std::fill(buffer->Channel(c), buffer->Channel(c) + buffer->maxFrames, 0.25f);
      }
      buffer->validFrames = buffer->maxFrames;
      buffer->status = SND_DataReady;
      Poison(*buffer, SourceLog());
      return;
    }
    buffer->validFrames = 0;
    buffer->status = SND_NoMoreData;
  }
};

SND::ISndPlugin* CreateInPlace(SND::ISndPluginMemAlloc* allocator) {
  return SND::SndPluginNew<TestInPlaceFx>(allocator);
}
SND::ISndPlugin* CreateOutOfPlace(SND::ISndPluginMemAlloc* allocator) {
  return SND::SndPluginNew<TestOutOfPlaceFx>(allocator);
}
SND::ISndPlugin* CreateSource(SND::ISndPluginMemAlloc* allocator) {
  return SND::SndPluginNew<TestSource>(allocator);
}
SND::ISndPluginParam* CreateParams(SND::ISndPluginMemAlloc* allocator) {
  return SND::SndPluginNew<TestFxParams>(allocator);
}

// The fixed gains of the fixture that is running, and its threshold answers.
struct VoiceTestAccess {
  // Pointers rather than copies, so a test that changes a fixture member between two `Run` calls
  // affects the next buffer.
  float* gain;
  bool* below;
  bool* startsBelow;
  float* dryPathLPF;
};
VoiceTestAccess s_access;

// Sends each channel to the speaker of the same index only. Two channels at gain 0.5 give
// `end[0].v[0]` and `end[1].v[1]` 0.5 and zero elsewhere. Rows past the channel count are cleared
// as well, so no earlier gains remain in them.
bool Compute(void*, CSndVoiceContext&, SndVPLState& state, bool) {
  const uint32_t channels = SndChannelCount(state.buffer.channelMask);
  for (uint32_t c = 0; c < kSndMaxVoiceChannels; ++c) {
    state.dry.end[c].Zero();
    state.wet.end[c].Zero();
    if (c < channels) {
      state.dry.end[c].v[c] = *s_access.gain;
      state.wet.end[c].v[c] = *s_access.gain;
    }
  }
  state.dryPathLPF = *s_access.dryPathLPF;
  return *s_access.below;
}

bool StartsBelow(void*, CSndPlaybackInstance*) {
  return *s_access.startsBelow;
}

} // namespace

// The logs are statics that outlive a fixture, so they are cleared here to keep one test's counts
// and orders out of the next.
void RegisterTestPlugins() {
  InPlaceLog() = TestFxLog{};
  OutOfPlaceLog() = TestFxLog{};
  SourceLog() = TestFxLog{};
  testSourceMask = 0x4;
  ASSERT_EQ(
      CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, kTestInPlaceId, CreateInPlace, CreateParams),
      SND_Success);
  ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, kTestOutOfPlaceId, CreateOutOfPlace,
                                           CreateParams),
            SND_Success);
  ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeSource, 0, kTestSourceId, CreateSource, CreateParams),
            SND_Success);
  for (const SND::SndBuiltinPlugin& source : SND::kSndBuiltinSources) {
    ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(source.eType, source.uCompanyId, source.uPluginId,
                                             source.pCreate, source.pCreateParams),
              SND_Success);
  }
}

// The parameters are freed through `SndLEnginePluginAlloc`, so those given to `Create` must have
// been allocated from it.
FakeEffect::~FakeEffect() {
  if (m_params != nullptr) {
    m_params->Term(SndLEnginePluginAlloc());
  }
}

// Adds the effect to whichever index `g_pIndex` points at, so that must be the fixture's by then.
// Returns null when the allocation fails, and `params` then still belong to the caller.
FakeEffect* FakeEffect::Create(SndUniqueID id, SndPluginID key, SND::ISndPluginParam* params) {
  auto* effect = SndNew<FakeEffect>(g_DefaultPoolId, id, key, params);
  if (effect != nullptr) {
    g_pIndex->GetTable(SndIndexTable::FxCustoms).Add(*effect);
  }
  return effect;
}

uint32_t FakeEffect::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::FxCustoms).AddRefObject(*this);
}

uint32_t FakeEffect::Release() {
  return g_pIndex->GetTable(SndIndexTable::FxCustoms).ReleaseObject(*this);
}

// The count from `AddRef` includes the temporary reference and the creator's, hence the 2: a
// creator and one other holder give 3, so 1. Call it only while the creator's reference is held,
// or the unsigned result wraps.
uint32_t FakeEffect::Refs() {
  const uint32_t count = AddRef();
  Release();
  return count - 2;
}

// Copies the samples, because `Run` releases the voice's buffer right after rendering.
void RecordingBus::MixVoice(const SndAudioBuffer& buffer, const SndVoiceGains& gains) {
  MixedBuffer m;
  m.channelMask = buffer.channelMask;
  m.frames = buffer.validFrames;
  m.gains = gains;
  for (uint32_t c = 0; c < buffer.NumChannels(); ++c) {
    const float* samples = buffer.Channel(c);
    m.channels.emplace_back(samples, samples + buffer.validFrames);
  }
  mixed.push_back(std::move(m));
}

// The bus is made on the first request and the same one is returned for that id afterwards. The
// map owns it, and the pointer stays valid as other buses are added.
ISndVoiceBus* RecordingBus::GetEnvironmentalBus(uint32_t envID) {
  auto& bus = environments[envID];
  if (!bus) {
    bus = std::make_unique<RecordingBus>();
  }
  return bus.get();
}

void VoiceTest::SetUp() {
  // Memory that was already running is left running: `startedMemory_` makes `TearDown` stop only
  // what was started here.
  if (!SND::MemoryMgr::IsInitialized()) {
    const SndMemSettings settings{20};
    ASSERT_EQ(SND::MemoryMgr::Init(&settings), SND_Success);
    startedMemory_ = true;
  }
  pool_.Create();
  savedIndex_ = g_pIndex;
  g_pIndex = &index;
  ASSERT_EQ(index.Init(), SND_Success);
  RegisterTestPlugins();
  s_access = VoiceTestAccess{&gain, &below, &startsBelow, &dryPathLPF};
  SndSetVoiceVolumesHook(SndVoiceVolumesHook{Compute, StartsBelow, nullptr});
}

// The hook goes first because it reads through pointers into this fixture. The effects are
// released while `g_pIndex` still points at the fixture's index, since `Release` goes through it,
// and before the pools are destroyed.
void VoiceTest::TearDown() {
  SndSetVoiceVolumesHook(SndVoiceVolumesHook{});
  for (FakeEffect* effect : effects) {
    effect->Release();
  }
  effects.clear();
  CSndEffectsMgr::Term();
  g_pIndex = savedIndex_;
  pool_.Destroy();
  if (startedMemory_) {
    SND::MemoryMgr::Term();
  }
}

void VoiceTest::UsePcm(FakeVoiceInstance& inst, uint32_t frames, uint16_t channels) {
  images.push_back(tools::WritePcmMedia(CountingMedia(frames, channels)));
  inst.UseMedia(images.back());
  inst.SetCodec(1);
}

void VoiceTest::UseAudioInput(FakeVoiceInstance& inst, float gainDb) {
  auto* params = SND::SndPluginNew<CSndFxSrcAudioInputParams>(SndLEnginePluginAlloc());
  params->m_gainDb = gainDb;
  // Ids run 500, 501 and so on with the effects made, so several instances in one test get
  // separate effects.
  const SndUniqueID id = 500 + static_cast<SndUniqueID>(effects.size());
  effects.push_back(FakeEffect::Create(id, kAudioInputKey, params));
  // Plain assignment: any flags the test set on the source before this call are lost.
  inst.source.flags = kSndSourceLocationPlugin << kSndSourceLocationShift;
  inst.source.sourceID = id;
}

// `attached` receives the result on failure too, and is `SND_Fail` when the source node could not
// be made.
CSndVoiceContext* VoiceTest::Start(FakeVoiceInstance& inst, SNDRESULT* attached) {
  auto* voice = SndNew<CSndVoiceContext>(g_LEngineDefaultPoolId);
  EXPECT_NE(voice, nullptr);
  (void)voice->Init(48000);
  CSndVPLSrcNode* const source = CSndVPLSrcNode::Create(&inst);
  const SNDRESULT result = source != nullptr ? voice->AttachSource(source, true) : SND_Fail;
  if (attached != nullptr) {
    *attached = result;
  }
  // Anything but `SND_Success` counts as not started, `SND_StreamHeaderNotReady` included, so a
  // streamed source whose header is still to come cannot be started this way.
  if (result != SND_Success) {
    SndDelete(g_LEngineDefaultPoolId, voice);
    return nullptr;
  }
  voice->SetState(CSndVoiceContext::Playing);
  voice->GetSource()->Start();
  return voice;
}

// The state is new for each buffer; what lasts from one to the next is kept in the voice. `mixed`
// tells only of the main bus, not of the environmental ones.
VoiceBuffer VoiceTest::Run(CSndVoiceContext* voice) {
  VoiceBuffer out;
  SndVPLState state;
  state.context = voice;
  state.bus = &bus;
  state.buffer.maxFrames = static_cast<uint16_t>(kSndBufferFrames);
  state.result = SND_NeedsData;
  state.submixHost = true;
  const size_t before = bus.mixed.size();
  out.ran = voice->Update(state);
  if (out.ran) {
    voice->MergeSends(state);
    voice->Render(state);
    // With `SND_NoDataReady` there is no buffer to give back.
    if (state.result != SND_NoDataReady) {
      voice->GetLPFNode().ReleaseBuffer();
    }
  }
  // Runs even when `Update` declined the buffer, and before the voice's state is read, so a voice
  // that stops at the end of this buffer is reported as stopped by this call.
  voice->EndOfBuffer(state);
  out.result = state.result;
  out.mixed = bus.mixed.size() > before;
  out.state = voice->GetState();
  return out;
}

void VoiceTest::Destroy(CSndVoiceContext*& voice) {
  SndDelete(g_LEngineDefaultPoolId, voice);
  voice = nullptr;
}

// The buffer cache is emptied first, so that buffers kept for reuse do not count as used and
// figures from before and after a voice can be compared.
uint32_t VoiceTest::LEngineUsed() const {
  SndAudioBufferCache::Term();
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, info);
  return info.used;
}

// Samples count up across interleaved channels and are scaled by about 1/32768: frame 3 of channel
// 1 in stereo is 3 * 2 + 1 = 7, or about 0.000214. The mask keeps them non-negative and wraps them
// to 0 after 32767, which in stereo happens at frame 16384.
std::vector<float> CountingFloats(uint32_t first, uint32_t count, uint32_t channel, uint32_t channels) {
  std::vector<float> out;
  for (uint32_t f = first; f < first + count; ++f) {
    const auto sample = static_cast<int16_t>((f * channels + channel) & 0x7FFF);
    out.push_back(static_cast<float>(sample) * 3.0517578e-5f);
  }
  return out;
}

} // namespace quill::test
