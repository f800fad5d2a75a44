// The bus mix record with the real mixer kernels, sample for sample: voices into
// stereo, four-channel and 5.1 buses, a child bus into its parent (a four-channel one
// into 5.1 channel to channel), the master's volume capped at unit gain, and a
// bypassed insert effect reset once and not run.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "MixingFixture.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/math/SndMath.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/mixing/CSndBusMix.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"

namespace {

constexpr uint16_t kFrames = 1024;

// An in-place effect that counts its runs and resets, and doubles what it runs on.
class CountingEffect final : public SND::ISndInPlaceEffectPlugin {
public:
  static SND::ISndPlugin* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(CountingEffect));
    return memory != nullptr ? new (memory) CountingEffect() : nullptr;
  }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    ++s_terms;
    this->~CountingEffect();
    allocator->Free(this);
    return SND_Success;
  }
  SNDRESULT Reset() override {
    ++s_resets;
    return SND_Success;
  }
  SNDRESULT GetPluginInfo(SndPluginInfo& info) override {
    info.eType = SndPluginTypeEffect;
    info.bIsInPlace = 1;
    info.bSecond = 0;
    return SND_Success;
  }
  SNDRESULT Init(SND::ISndPluginMemAlloc* /*allocator*/, SND::ISndEffectContext* /*context*/,
                 SND::ISndPluginParam* /*params*/, const SndAudioFormat& /*format*/) override {
    return SND_Success;
  }
  void Execute(SndAudioBuffer* buffer) override {
    ++s_runs;
    for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
      for (uint32_t i = 0; i < buffer->maxFrames; ++i) {
        buffer->Channel(c)[i] *= 2.0f;
      }
    }
  }
  SNDRESULT TimeSkip(uint32_t /*frames*/) override { return SND_Success; }

  static inline int s_runs = 0;
  static inline int s_resets = 0;
  static inline int s_terms = 0;
};

SND::ISndPluginParam* NoParams(SND::ISndPluginMemAlloc* /*allocator*/) {
  return nullptr;
}

class BusMixTest : public quill::test::MixingFixture {
protected:
  void SetUp() override {
    MixingFixture::SetUp();
    CountingEffect::s_runs = CountingEffect::s_resets = CountingEffect::s_terms = 0;
  }

  // A planar voice buffer of the layout, every sample of channel c equal to values[c].
  struct Voice {
    std::vector<float> samples;
    SndAudioBuffer buffer;
    Voice(uint32_t mask, std::vector<float> values) {
      buffer.channelMask = mask;
      buffer.maxFrames = kFrames;
      buffer.validFrames = kFrames;
      samples.resize(size_t{kFrames} * buffer.NumChannels());
      for (uint32_t c = 0; c < buffer.NumChannels(); ++c) {
        std::fill(samples.begin() + c * kFrames, samples.begin() + (c + 1) * kFrames, values[c]);
      }
      buffer.data = samples.data();
    }
  };

  // The same gains at the start and the end of the buffer, for channel 0.
  static SndVoiceGains Gains(std::vector<float> speakers) {
    SndVoiceGains gains;
    for (uint32_t s = 0; s < speakers.size(); ++s) {
      gains.start[0].v[s] = speakers[s];
      gains.end[0].v[s] = speakers[s];
    }
    return gains;
  }

  // Channel c of a record's buffer holds `value` in every frame.
  static void ExpectChannel(const CSndBusMix& mix, uint32_t c, float value) {
    const float* const samples = mix.GetBuffer().Channel(c);
    for (uint32_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(samples[i], value) << "channel " << c << " frame " << i;
    }
  }
};

// The mixer's 32-byte accesses cost more where they straddle two cache lines; a bus's
// buffer is read and written once for each voice, so it starts on a line of its own.
TEST_F(BusMixTest, EveryLayoutsBufferStartsOnACacheLine) {
  const struct {
    const char* name;
    uint32_t mask;
    uint16_t frames;
  } kCases[] = {{"stereo", 0x3, kFrames},
                {"four channels", 0x33, kFrames},
                {"5.1", 0x3F, kFrames},
                {"motion, one frame", 0x4, 1}};
  for (const auto& test : kCases) {
    std::vector<CSndBusMix> buses(3);
    for (CSndBusMix& bus : buses) {
      ASSERT_EQ(bus.Init(nullptr, test.mask, test.frames), SND_Success) << test.name;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(bus.GetBuffer().data) % 64, 0u) << test.name;
    }
  }
}

TEST_F(BusMixTest, AMonoVoiceFoldsOntoAStereoBus) {
  CSndBusMix bus;
  ASSERT_EQ(bus.Init(nullptr, 0x3, kFrames), SND_Success);
  Voice voice(0x4, {0.5f});
  bus.MixVoice(voice.buffer, Gains({0.5f, 0.25f}));
  ExpectChannel(bus, 0, 0.25f);
  ExpectChannel(bus, 1, 0.125f);
  EXPECT_EQ(bus.GetBuffer().validFrames, kFrames);
  EXPECT_EQ(bus.GetBuffer().status, static_cast<uint32_t>(SND_DataReady));
}

TEST_F(BusMixTest, AFourChannelBusTakesTheFrontAndRearSpeakersOnly) {
  CSndBusMix bus;
  ASSERT_EQ(bus.Init(nullptr, 0x33, kFrames), SND_Success);
  Voice voice(0x4, {0.5f});
  bus.MixVoice(voice.buffer, Gains({0.5f, 0.25f, 1.0f, 0.125f, 0.75f, 1.0f}));
  ExpectChannel(bus, 0, 0.25f);
  ExpectChannel(bus, 1, 0.125f);
  ExpectChannel(bus, 2, 0.0625f);
  ExpectChannel(bus, 3, 0.375f);
}

TEST_F(BusMixTest, AFivePointOneBusTakesEverySpeaker) {
  CSndBusMix bus;
  ASSERT_EQ(bus.Init(nullptr, 0x3F, kFrames), SND_Success);
  Voice voice(0x4, {0.5f});
  bus.MixVoice(voice.buffer, Gains({0.5f, 0.25f, 1.0f, 0.125f, 0.75f, 0.5f}));
  const float expected[6] = {0.25f, 0.125f, 0.5f, 0.0625f, 0.375f, 0.25f};
  for (uint32_t c = 0; c < 6; ++c) {
    ExpectChannel(bus, c, expected[c]);
  }
}

TEST_F(BusMixTest, AVoiceWithoutValidFramesAddsNothing) {
  CSndBusMix bus;
  ASSERT_EQ(bus.Init(nullptr, 0x3, kFrames), SND_Success);
  Voice voice(0x4, {0.5f});
  voice.buffer.validFrames = 0;
  bus.MixVoice(voice.buffer, Gains({1.0f, 1.0f}));
  EXPECT_EQ(bus.GetBuffer().validFrames, 0u);
  ExpectChannel(bus, 0, 0.0f);
}

// A second buffer: the child's volume ramp has settled on its value.
TEST_F(BusMixTest, AChildBusMixesDownIntoItsParentAtItsVolume) {
  CSndBusMix parent;
  CSndBusMix child;
  ASSERT_EQ(parent.Init(nullptr, 0x3F, kFrames), SND_Success);
  ASSERT_EQ(child.Init(nullptr, 0x3, kFrames), SND_Success);
  child.SetEnvironmentID(0);
  child.SetVolumeDb(-6.0f);
  Voice voice(0x3, {0.5f, 0.25f});
  SndVoiceGains gains;
  gains.start[0].v[0] = gains.end[0].v[0] = 1.0f;
  gains.start[1].v[1] = gains.end[1].v[1] = 1.0f;
  child.MixVoice(voice.buffer, gains);
  child.MixDown(parent);
  parent.Clear();
  child.MixVoice(voice.buffer, gains);
  child.MixDown(parent);
  const float v = SndMath::dBToLin(-6.0f);
  ExpectChannel(parent, 0, 0.5f * v);
  ExpectChannel(parent, 1, 0.25f * v);
  ExpectChannel(parent, 2, 0.0f);
  ExpectChannel(child, 0, 0.0f);
  EXPECT_EQ(child.GetState(), SndBusMixState::HasData);
}

// Four channels have no bus mixer of their own: they go channel to channel.
TEST_F(BusMixTest, AFourChannelBusMixesChannelToChannelIntoFivePointOne) {
  CSndBusMix parent;
  CSndBusMix child;
  ASSERT_EQ(parent.Init(nullptr, 0x3F, kFrames), SND_Success);
  ASSERT_EQ(child.Init(nullptr, 0x33, kFrames), SND_Success);
  Voice voice(0x33, {0.5f, 0.25f, 0.125f, 0.75f});
  SndVoiceGains gains;
  const uint32_t speakers[4] = {0, 1, 3, 4};
  for (uint32_t c = 0; c < 4; ++c) {
    gains.start[c].v[speakers[c]] = gains.end[c].v[speakers[c]] = 1.0f;
  }
  child.MixVoice(voice.buffer, gains);
  child.MixDown(parent);
  const float expected[6] = {0.5f, 0.25f, 0.0f, 0.125f, 0.75f, 0.0f};
  for (uint32_t c = 0; c < 6; ++c) {
    ExpectChannel(parent, c, expected[c]);
  }
}

TEST_F(BusMixTest, TheMastersGainIsCappedAtOne) {
  CSndBusMix master;
  ASSERT_EQ(master.Init(nullptr, 0x3, kFrames), SND_Success);
  master.SetState(SndBusMixState::HasData);
  master.SetVolumeDb(6.0f);
  CSndBusMix child;
  ASSERT_EQ(child.Init(nullptr, 0x3, kFrames), SND_Success);
  Voice voice(0x3, {0.5f, 0.25f});
  SndVoiceGains gains;
  gains.start[0].v[0] = gains.end[0].v[0] = 1.0f;
  gains.start[1].v[1] = gains.end[1].v[1] = 1.0f;
  child.MixVoice(voice.buffer, gains);
  child.MixDown(master);
  std::vector<float> out(size_t{kFrames} * 2, -1.0f);
  EXPECT_TRUE(master.MasterMixDown(out.data()));
  for (uint32_t i = 0; i < kFrames; ++i) {
    ASSERT_EQ(out[2 * i], 0.5f) << i;
    ASSERT_EQ(out[2 * i + 1], 0.25f) << i;
  }
}

TEST_F(BusMixTest, ABypassedBusEffectIsResetOnceAndNotRun) {
  constexpr uint32_t kPlugin = 0x55;
  ASSERT_EQ(
      CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, kPlugin, &CountingEffect::Create, &NoParams),
      SND_Success);
  CSndFxShareSet* const shareSet = CSndFxShareSet::Create(300);
  shareSet->SetFX((kPlugin << 16) | SndPluginTypeEffect, nullptr);
  CSndBus* const busNode = CSndBus::Create(10);
  ASSERT_EQ(busNode->SetFX(0, 300, true), SND_Success);

  CSndBusMix parent;
  ASSERT_EQ(parent.Init(nullptr, 0x3, kFrames), SND_Success);
  parent.SetState(SndBusMixState::HasData);
  {
    CSndBusMix bus;
    ASSERT_EQ(bus.Init(busNode, 0x3, kFrames), SND_Success);
    bus.LoadAllFx(0);
    ASSERT_NE(bus.GetSlot(0).plugin, nullptr);
    EXPECT_EQ(CountingEffect::s_resets, 1) << "reset once after its Init";
    Voice voice(0x3, {0.25f, 0.25f});
    SndVoiceGains gains;
    gains.start[0].v[0] = gains.end[0].v[0] = 1.0f;
    const auto mix = [&] {
      parent.Clear();
      parent.SetState(SndBusMixState::HasData);
      bus.MixVoice(voice.buffer, gains);
      bus.MixDown(parent);
    };
    mix();
    EXPECT_EQ(CountingEffect::s_runs, 1);
    ExpectChannel(parent, 0, 0.5f); // the effect ran

    bus.SetFxBypass(0x1, 0x1);
    mix();
    mix();
    EXPECT_EQ(CountingEffect::s_runs, 1) << "not run while bypassed";
    EXPECT_EQ(CountingEffect::s_resets, 2) << "reset once when the bypass began";
    ExpectChannel(parent, 0, 0.25f);

    bus.SetFxBypass(0x10, 0x11); // the slot's own bypass off, every effect bypassed
    mix();
    EXPECT_EQ(CountingEffect::s_runs, 1);
    EXPECT_EQ(CountingEffect::s_resets, 2) << "still bypassed: no further reset";

    bus.SetFxBypass(0x0, 0x10);
    mix();
    EXPECT_EQ(CountingEffect::s_runs, 2);
  }
  EXPECT_EQ(CountingEffect::s_terms, 1) << "the effect goes with the bus";
  busNode->Release();
  shareSet->Release();
}

// A bank's bus effect slot that names a source plug-in (the audio input) rather than an
// effect: the source is no insert effect, whatever its information says of its working
// in place. The bus mixes on without it.
TEST_F(BusMixTest, ASourcePlugInInABusSlotIsLeftOut) {
  constexpr uint32_t kAudioInput = 200;
  ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeSource, 0, kAudioInput, &SND::CreateAudioInputSource,
                                           &SND::CreateAudioInputSourceParams),
            SND_Success);
  CSndFxShareSet* const shareSet = CSndFxShareSet::Create(301);
  shareSet->SetFX((kAudioInput << 16) | SndPluginTypeSource, nullptr);
  CSndBus* const busNode = CSndBus::Create(11);
  ASSERT_EQ(busNode->SetFX(0, 301, true), SND_Success);

  CSndBusMix parent;
  ASSERT_EQ(parent.Init(nullptr, 0x3, kFrames), SND_Success);
  {
    CSndBusMix bus;
    ASSERT_EQ(bus.Init(busNode, 0x3, kFrames), SND_Success);
    bus.LoadAllFx(0);
    EXPECT_EQ(bus.GetSlot(0).plugin, nullptr);
    Voice voice(0x3, {0.25f, 0.25f});
    SndVoiceGains gains;
    gains.start[0].v[0] = gains.end[0].v[0] = 1.0f;
    parent.SetState(SndBusMixState::HasData);
    bus.MixVoice(voice.buffer, gains);
    bus.MixDown(parent);
    ExpectChannel(parent, 0, 0.25f);
  }
  busNode->Release();
  shareSet->Release();
}

} // namespace
