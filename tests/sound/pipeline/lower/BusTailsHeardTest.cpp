// Effect tails of buses heard through the whole engine: a bank from the bank writer with
// the built-in delay or room reverb, or an echo that does not mark its tail, in a bus's
// slot (a bus under the master, or the master itself), a short burst of DC on that bus; the frames run from
// the test's thread and the output is read buffer by buffer from the capture sink once the burst's voice has
// gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/system/CriticalSection.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/InertEffectPlugin.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndEffectParamBlocks.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 14;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kFx = 300;
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
constexpr SndUniqueID kBypassAction = 81;
constexpr SndUniqueID kBypassEvent = 91;
constexpr SndGameObjectID kPlayer = 2;

// The built-in delay and room reverb declare their tails through the buffer they are
// given; the echo does not, and rings on all the same.
enum class Effect { Delay, Reverb, Echo };
constexpr uint32_t kEchoPlugin = 0x5F;

struct TailCase {
  const char* name;
  Effect effect;
  bool onMaster; // the effect and the sound on the master, else on a bus under it
};

std::vector<uint8_t> EffectParams(Effect effect) {
  if (effect == Effect::Echo) {
    return {};
  }
  if (effect == Effect::Delay) {
    // An echo every 480 frames, each at half the one before.
    qt::DelayBlock delay;
    delay.delayTime = 0.01f;
    delay.feedbackPct = 50.0f;
    delay.feedbackEnabled = 1;
    delay.wetDryPct = 50.0f;
    return delay.Write();
  }
  qt::ReverbBlock reverb;
  reverb.decayTime = 0.3f;
  reverb.reverbDb = 0.0f;
  reverb.erDb = 0.0f;
  return reverb.Write();
}

// The master, a bus under it, the effect in slot 0 of the one the case names, and a burst
// of 1500 frames of mono DC that plays once on it.
qt::SndBankWriter TailsBank(const TailCase& c) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  const quill::test::BankMedia media = quill::test::WriteBankMedia(
      writer, {{kMedium, ::tools::WritePcmMedia(quill::test::DcSamples(1, 48000, 1500, 8192)), 0}});
  qt::SndFxDesc fx;
  const uint32_t plugin = c.effect == Effect::Delay    ? SND::kDelayPluginId
                          : c.effect == Effect::Reverb ? SND::kRoomReverbPluginId
                                                       : kEchoPlugin;
  fx.pluginID = plugin << 16 | SndPluginTypeEffect;
  fx.params = EffectParams(c.effect);
  qt::SndBusDesc master;
  qt::SndBusDesc bus;
  bus.parentBusID = kMaster;
  (c.onMaster ? master : bus).effects = {{0, kFx, 1, 0}}; // a share set
  qt::SndSoundDesc sound;
  sound.source = media.Source(0, kBank);
  sound.node.outputBusID = c.onMaster ? kMaster : kBus;
  // Bypasses the effect's slot on the bus that runs it.
  qt::SndActionDesc bypass;
  bypass.targetID = c.onMaster ? kMaster : kBus;
  bypass.params = qt::BypassActionParams(true, 0x01);
  std::vector<qt::SndBankItemDesc> items = {qt::FxShareSetItem(kFx, fx), qt::BusItem(kMaster, master),
                                            qt::BusItem(kBus, bus), qt::SoundItem(kSound, sound)};
  quill::test::AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  items.push_back(qt::ActionRecordItem(kBypassAction, 0x70010, bypass));
  items.push_back(qt::EventItem(kBypassEvent, {kBypassAction}));
  writer.Hierarchy(items);
  return writer;
}

class BusTails : public quill::test::EngineOverFolderFixture {
protected:
  virtual const TailCase& Case() const = 0;

  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        StartWithBank(TailsBank(Case()), kBank, kPlayer,
                      {{SND::kDelayPluginId, &SND::CreateDelayFX, &SND::CreateDelayFXParams},
                       {SND::kRoomReverbPluginId, &SND::CreateRoomReverbFX, &SND::CreateRoomReverbFXParams},
                       {kEchoPlugin, &quill::test::EchoEffect::Create, &quill::test::NoParams::Create}}));
    FramesFromTheTest();
  }

  // Plays the burst until its voice has gone; the peak of the loudest buffer it gave.
  float PlayBurst() {
    EXPECT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer), 0u);
    float loudest = 0.0f;
    Frame();
    loudest = std::max(loudest, LastPeak());
    for (int i = 0; i < 20 && PlayingVoices() != 0; ++i) {
      Frame();
      loudest = std::max(loudest, LastPeak());
    }
    EXPECT_EQ(PlayingVoices(), 0u) << "the burst never ended";
    return loudest;
  }

  static std::atomic<bool>& Unloaded() {
    static std::atomic<bool> unloaded{false};
    return unloaded;
  }

  static uint32_t MixingBuses() {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return CSndLEngine::GetNumMixingBuses();
  }
};

class BusTailsHeard : public BusTails, public ::testing::WithParamInterface<TailCase> {
protected:
  const TailCase& Case() const override { return GetParam(); }
};

// Once the burst's voice has gone, the effect's tail goes on being heard, buffer after
// buffer and dying away, instead of stopping dead with the voice; then it ends, and a
// bus under the master goes with it.
TEST_P(BusTailsHeard, TheTailIsHeardAfterTheSoundStopsAndThenEnds) {
  const float burst = PlayBurst();
  ASSERT_GT(burst, 0.05f) << "the burst was not heard";
  capture.ClearRecords();
  std::vector<float> peaks;
  for (int i = 0; i < 60; ++i) {
    Frame();
    peaks.push_back(LastPeak());
  }
  EXPECT_GT(peaks[0], 1e-4f) << "the tail was cut with the sound";
  EXPECT_GT(peaks[1], 1e-5f) << "the tail was cut after a buffer";
  EXPECT_EQ(peaks.back(), 0.0f) << "the tail ends";
  EXPECT_EQ(MixingBuses(), 0u) << "and the bus goes";
  EXPECT_TRUE(AllFinite());
}

const auto kTailCases = ::testing::Values(
    TailCase{"DelayOnABus", Effect::Delay, false}, TailCase{"ReverbOnABus", Effect::Reverb, false},
    TailCase{"UndeclaredEchoOnABus", Effect::Echo, false}, TailCase{"DelayOnTheMaster", Effect::Delay, true},
    TailCase{"ReverbOnTheMaster", Effect::Reverb, true},
    TailCase{"UndeclaredEchoOnTheMaster", Effect::Echo, true});

INSTANTIATE_TEST_SUITE_P(Tails, BusTailsHeard, kTailCases,
                         [](const auto& info) { return std::string(info.param.name); });

// What the game may do while a tail rings: a bypass of the effect, or the effect taken
// off the bus, ends the tail at once and the bus goes; the bank unloaded leaves the bus,
// which holds its node, to ring out and go; the engine's end takes the bus with it.
enum class During { Bypass, EffectTakenOff, BankUnloaded, EngineEnds };
constexpr const char* kDuringNames[] = {"Bypass", "EffectTakenOff", "BankUnloaded", "EngineEnds"};

class BusTailsWhileRinging : public BusTails,
                             public ::testing::WithParamInterface<std::tuple<TailCase, During>> {
protected:
  const TailCase& Case() const override { return std::get<0>(GetParam()); }
};

TEST_P(BusTailsWhileRinging, WhatTheGameDoesIsSafe) {
  const During during = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(PlayBurst());
  capture.ClearRecords();
  Frame();
  ASSERT_GT(LastPeak(), 0.0f) << "no tail rings";
  std::atomic<bool>& unloaded = Unloaded();
  unloaded = false;
  switch (during) {
  case During::Bypass:
    ASSERT_NE(SND::SoundEngine::PostEvent(kBypassEvent, kPlayer), 0u);
    break;
  case During::EffectTakenOff:
    ASSERT_EQ(SND::SoundEngine::SetEffect(Case().onMaster ? kMaster : kBus, 0, 0), SND_Success);
    break;
  case During::BankUnloaded:
    // The frames run on this thread: the unload is waited for between them.
    ASSERT_EQ(SND::SoundEngine::UnloadBank(
                  kBank, [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) { Unloaded() = true; }, nullptr),
              SND_Success);
    break;
  case During::EngineEnds:
    SND::SoundEngine::Term();
    EXPECT_TRUE(AllFinite());
    return;
  }
  for (int i = 0; i < 40; ++i) {
    Frame();
  }
  EXPECT_EQ(LastPeak(), 0.0f) << "the tail ends";
  EXPECT_EQ(MixingBuses(), 0u) << "and the bus goes";
  EXPECT_TRUE(AllFinite());
  if (during == During::BankUnloaded) {
    // The bank's thread is given time between the frames; the bound is far past need.
    for (int i = 0; i < 10000 && !unloaded; ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(unloaded.load()) << "the bank was never unloaded";
  }
}

INSTANTIATE_TEST_SUITE_P(Tails, BusTailsWhileRinging,
                         ::testing::Combine(kTailCases,
                                            ::testing::Values(During::Bypass, During::EffectTakenOff,
                                                              During::BankUnloaded, During::EngineEnds)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  kDuringNames[static_cast<int>(std::get<1>(info.param))];
                         });

} // namespace
