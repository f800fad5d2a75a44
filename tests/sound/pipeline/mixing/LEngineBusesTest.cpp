// The lower engine's buses over real bus nodes and the real mixer kernels: the mixing
// bus of a route (its parent chain and channel mask, the one keyed on the master bus
// node), environmental buses made by a send and gone after a buffer without one, a
// submix bus's volume reaching them, an environment's bypass through the environments
// manager, the running instances of a share set found on every bus (an environment's
// only for the share set, not a custom effect of its ID), and the bus lists kept in the
// lower engine's pool.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "MixingFixture.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndMath.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/buses/ISndBusLowerEngine.h"
#include "sound/hierarchy/effects/CSndFxCustom.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/mixing/CSndBusFxContext.h"
#include "support/sound/InertEffectPlugin.h"

namespace {

constexpr uint16_t kFrames = 1024;
constexpr uint32_t kPlugin = 0x56;
constexpr SndPluginID kKey = (kPlugin << 16) | SndPluginTypeEffect;

// A bus whose bank flags the test sets.
class TestBus final : public CSndBus {
public:
  explicit TestBus(SndUniqueID id) : CSndBus(id) {}
  static TestBus* Make(SndUniqueID id, CSndBus* parent = nullptr) {
    auto* const bus = SndNew<TestBus>(g_DefaultPoolId, id);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*bus);
    if (parent != nullptr) {
      bus->SetParent(parent);
    }
    return bus;
  }
  void SetSubmix() { m_bSubmix = true; }
  void SetMask(uint32_t mask) { m_channelMask = mask; }
  // Its effects are its own, not its parent's.
  void OwnEffects() { m_flagsB |= kSndNodeFxOverrideParent; }
};

using quill::test::NoParams;
using quill::test::PassEffect;

class LEngineBusesTest : public quill::test::MixingFixture {
protected:
  void SetUp() override {
    MixingFixture::SetUp();
    m_environments.Init();
    g_pEnvironmentMgr = &m_environments;
    ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, kPlugin, &PassEffect::Create,
                                             &NoParams::Create),
              SND_Success);
    PassEffect::made = 0;
    PassEffect::runs = 0;
    master = TestBus::Make(1);
    CSndBus::SetMasterBus(master);
    ASSERT_EQ(CSndLEngine::InitBuses(0x3F), SND_Success);
  }
  void TearDown() override {
    CSndLEngine::TermBuses();
    // Children before their parents.
    for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it) {
      (*it)->Release();
    }
    master->Release();
    m_environments.Term();
    g_pEnvironmentMgr = nullptr;
    MixingFixture::TearDown();
  }

  template <class T> T* Own(T* object) {
    m_owned.push_back(object);
    return object;
  }
  TestBus* Bus(SndUniqueID id, CSndBus* parent) { return Own(TestBus::Make(id, parent)); }
  CSndFxShareSet* ShareSet(SndUniqueID id) {
    CSndFxShareSet* const fx = Own(CSndFxShareSet::Create(id));
    fx->SetFX(kKey, NoParams::Create(CSndFxBase::ParamAllocator()));
    return fx;
  }

  // A mono voice of constant samples, centred on front left only.
  struct Voice {
    std::vector<float> samples = std::vector<float>(kFrames, 0.5f);
    SndAudioBuffer buffer;
    SndVoiceGains gains;
    Voice() {
      buffer.channelMask = 0x4;
      buffer.maxFrames = kFrames;
      buffer.validFrames = kFrames;
      buffer.data = samples.data();
      gains.start[0].v[0] = gains.end[0].v[0] = 1.0f;
    }
  };

  // Front left of every interleaved 5.1 output frame holds `value`.
  static void ExpectFrontLeft(float value) {
    const float* const out = CSndLEngine::GetOutput();
    for (uint32_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(out[6 * i], value) << i;
    }
  }

  TestBus* master = nullptr;

private:
  CSndEnvironmentsMgr m_environments;
  std::vector<CSndIndexable*> m_owned;
};

TEST_F(LEngineBusesTest, ARouteWithoutASubmixMixesOnTheMastersOwnBusAndHearsTheMasterOnce) {
  master->SetBusVolume(-6.0f);
  TestBus* const plain = Bus(10, master);
  CSndMixingBus* const bus = CSndLEngine::GetVoiceMixingBus(plain, false);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->mix.GetBusNode(), master);
  EXPECT_EQ(bus->parent, nullptr);
  EXPECT_EQ(bus->mix.GetVolume(), 1.0f);
  EXPECT_EQ(CSndLEngine::GetMasterBus()->GetVolume(), 1.0f) << "the voice carries the master's volume";
  EXPECT_EQ(CSndLEngine::GetVoiceMixingBus(nullptr, false), bus) << "found again, not made twice";
  Voice voice;
  for (int buffer = 0; buffer < 2; ++buffer) {
    bus->MixVoice(voice.buffer, voice.gains);
    EXPECT_TRUE(CSndLEngine::MixDownAll());
    CSndLEngine::ClearMaster();
  }
  ExpectFrontLeft(0.5f);
}

TEST_F(LEngineBusesTest, AMixingBusHasItsParentChainAndTheirCommonLayout) {
  TestBus* const top = Bus(10, master);
  top->SetSubmix();
  top->SetMask(0x33);
  TestBus* const middle = Bus(11, top); // mixes nothing of its own
  TestBus* const leaf = Bus(12, middle);
  leaf->SetSubmix();
  leaf->SetBusVolume(-6.0f);
  CSndMixingBus* const bus = CSndLEngine::GetVoiceMixingBus(leaf, false);
  ASSERT_NE(bus, nullptr);
  ASSERT_NE(bus->parent, nullptr);
  EXPECT_EQ(bus->parent->mix.GetBusNode(), top);
  EXPECT_EQ(bus->mix.GetChannelMask(), 0x33u);
  EXPECT_EQ(bus->parent->mix.GetChannelMask(), 0x33u);
  EXPECT_EQ(bus->parent->mix.GetAttachedCount(), 1u);
  EXPECT_EQ(CSndLEngine::GetNumMixingBuses(), 2u);
  EXPECT_EQ(bus->mix.GetVolume(), SndMath::dBToLin(-6.0f));

  Voice voice;
  for (int buffer = 0; buffer < 2; ++buffer) {
    bus->MixVoice(voice.buffer, voice.gains);
    CSndLEngine::MixDownAll();
    CSndLEngine::ClearMaster();
  }
  ExpectFrontLeft(0.5f * SndMath::dBToLin(-6.0f));
}

TEST_F(LEngineBusesTest, EnvironmentalBusesFollowTheSubmixHostAndGoWhenNothingIsSent) {
  TestBus* const host = Bus(10, master);
  host->SetSubmix();
  ShareSet(300);
  CSndMixingBus* const bus = CSndLEngine::GetVoiceMixingBus(host, false);
  ASSERT_NE(bus, nullptr);
  ISndVoiceBus* const env = bus->GetEnvironmentalBus(300);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(bus->GetEnvironmentalBus(300), env);
  EXPECT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 1u);
  auto* const envBus = static_cast<CSndEnvironmentalBus*>(env);
  EXPECT_NE(envBus->mix.GetSlot(0).plugin, nullptr) << "slot 0 runs the environment's share set";

  // The host's volume reaches its environmental buses.
  g_pBusLowerEngine->SetBusVolume(10, -12.0f);
  EXPECT_EQ(envBus->mix.GetVolumeDb(), -12.0f);
  EXPECT_EQ(bus->mix.GetVolumeDb(), -12.0f);

  // The environments manager's bypass reaches slot 0.
  ASSERT_EQ(g_pEnvironmentMgr->BypassEnvironment(300, true), SND_Success);
  EXPECT_EQ(envBus->mix.GetSlot(0).bypass & CSndBusMix::kBypassNow, CSndBusMix::kBypassNow);
  ASSERT_EQ(g_pEnvironmentMgr->BypassEnvironment(300, false), SND_Success);
  EXPECT_EQ(envBus->mix.GetSlot(0).bypass & CSndBusMix::kBypassNow, 0);

  Voice voice;
  env->MixVoice(voice.buffer, voice.gains);
  CSndLEngine::MixDownAll();
  CSndLEngine::ClearMaster();
  EXPECT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 1u) << "it was sent to in this buffer";
  CSndLEngine::MixDownAll();
  CSndLEngine::ClearMaster();
  EXPECT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 0u) << "nothing was sent in this one";
}

// Two buses of one route that both host the sends: every voice has sent before the
// first mix-down, so an environment mixed down again at the second host would run its
// effect over silence and, found empty, be destroyed, its effect made anew at the next
// send. It goes down once a buffer and stays while it is sent to.
TEST_F(LEngineBusesTest, AnEnvironmentUnderTwoHostsRunsOnceABufferAndKeepsItsEffect) {
  TestBus* const outer = Bus(10, master);
  outer->SetSubmix();
  TestBus* const inner = Bus(11, outer);
  inner->SetSubmix();
  ShareSet(300);
  CSndMixingBus* const bus = CSndLEngine::GetVoiceMixingBus(inner, false);
  ASSERT_NE(bus, nullptr);
  ASSERT_EQ(CSndLEngine::GetNumMixingBuses(), 2u) << "both hosts mix";
  Voice voice;
  for (int buffer = 1; buffer <= 3; ++buffer) {
    ISndVoiceBus* const env = bus->GetEnvironmentalBus(300);
    ASSERT_NE(env, nullptr);
    env->MixVoice(voice.buffer, voice.gains);
    CSndLEngine::MixDownAll();
    CSndLEngine::ClearMaster();
    EXPECT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 1u) << "sent to in buffer " << buffer;
    EXPECT_EQ(PassEffect::runs, buffer) << "its effect runs once a buffer";
  }
  EXPECT_EQ(PassEffect::made, 1) << "one effect for the environment's whole life";
  CSndLEngine::MixDownAll();
  CSndLEngine::ClearMaster();
  EXPECT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 0u) << "nothing was sent in this one";
}

TEST_F(LEngineBusesTest, IdleBusesGoAtTheEndOfABuffer) {
  TestBus* const top = Bus(10, master);
  top->SetSubmix();
  CSndMixingBus* const bus = CSndLEngine::GetVoiceMixingBus(top, false);
  ASSERT_NE(bus, nullptr);
  Voice voice;
  bus->MixVoice(voice.buffer, voice.gains);
  CSndLEngine::MixDownAll();
  CSndLEngine::DestroyIdleBuses();
  EXPECT_EQ(CSndLEngine::GetNumMixingBuses(), 1u) << "it had data in this buffer";
  CSndLEngine::MixDownAll();
  CSndLEngine::DestroyIdleBuses();
  EXPECT_EQ(CSndLEngine::GetNumMixingBuses(), 0u);
}

void Tell(SND::ISndPluginParam* params, CSndRegisteredObj* gameObj, void* cookie) {
  EXPECT_EQ(gameObj, nullptr);
  ++static_cast<NoParams*>(params)->told;
  ++*static_cast<int*>(cookie);
}

TEST_F(LEngineBusesTest, AShareSetsRunningInstancesAreEachFoundOnce) {
  CSndFxShareSet* const fx = ShareSet(300);
  ShareSet(301);
  ASSERT_EQ(master->SetFX(0, 300, true), SND_Success);
  TestBus* const bus = Bus(10, master);
  bus->OwnEffects();
  ASSERT_EQ(bus->SetFX(1, 300, true), SND_Success);
  ASSERT_EQ(bus->SetFX(2, 301, true), SND_Success);
  CSndMixingBus* const mixing = CSndLEngine::GetVoiceMixingBus(bus, false);
  ASSERT_NE(mixing, nullptr);
  CSndLEngine::SetMasterBusFX(0);
  ASSERT_NE(CSndLEngine::GetMasterBus()->GetSlot(0).plugin, nullptr);
  int count = 0;
  CSndLEngine::ForEachEffectOfFx(fx, &Tell, &count);
  EXPECT_EQ(count, 2) << "the master's and the bus's";
  ASSERT_NE(mixing->mix.GetSlot(1).params, nullptr);
  ASSERT_NE(mixing->mix.GetSlot(2).params, nullptr);
  EXPECT_EQ(static_cast<NoParams*>(CSndLEngine::GetMasterBus()->GetSlot(0).params)->told, 1);
  EXPECT_EQ(static_cast<NoParams*>(mixing->mix.GetSlot(1).params)->told, 1);
  EXPECT_EQ(static_cast<NoParams*>(mixing->mix.GetSlot(2).params)->told, 0);
}

} // namespace

namespace {

TEST_F(LEngineBusesTest, ABankWhoseMediaNoEffectHoldsLeavesTheBusEffectsRunning) {
  ShareSet(300);
  ASSERT_EQ(master->SetFX(0, 300, true), SND_Success);
  CSndLEngine::SetMasterBusFX(0);
  CSndBusMix* const masterMix = CSndLEngine::GetMasterBus();
  masterMix->SetState(SndBusMixState::HasData);
  ASSERT_NE(masterMix->GetSlot(0).plugin, nullptr);
  // No bank manager: the effect's media lookup finds nothing to hold.
  const uint8_t* data = nullptr;
  uint32_t size = 1;
  masterMix->GetSlot(0).context->GetMedia(0, data, size);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  CSndLEngine::ReleaseFxOfBank(nullptr);
  EXPECT_NE(masterMix->GetSlot(0).plugin, nullptr);
  EXPECT_EQ(masterMix->GetState(), SndBusMixState::HasData);
}

} // namespace

namespace {

uint32_t PoolUsed(SndMemPoolId pool) {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(pool, info);
  return info.used;
}

TEST_F(LEngineBusesTest, TheBusListsGrowInTheLowerEnginePoolAndLeaveTheDefaultPoolAlone) {
  // Nine buses: the mixing-bus list grows past its first eight entries.
  std::vector<TestBus*> nodes;
  for (SndUniqueID id = 10; id < 19; ++id) {
    nodes.push_back(Bus(id, master));
    nodes.back()->SetSubmix();
  }
  ShareSet(300);
  const uint32_t defaultBefore = PoolUsed(g_DefaultPoolId);
  const uint32_t lowerBefore = PoolUsed(g_LEngineDefaultPoolId);
  for (TestBus* node : nodes) {
    ASSERT_NE(CSndLEngine::GetVoiceMixingBus(node, false), nullptr);
  }
  ASSERT_NE(CSndLEngine::GetEnvironmentalBus(300), nullptr);
  ASSERT_EQ(CSndLEngine::GetNumMixingBuses(), 9u);
  const uint32_t lowerWithBuses = PoolUsed(g_LEngineDefaultPoolId);
  // Each mixing bus with its mix buffer, and a list of sixteen entries at least.
  EXPECT_GE(lowerWithBuses - lowerBefore, 9 * (sizeof(CSndMixingBus) + kFrames * 4) + 16 * sizeof(void*));

  // The environmental bus's effect context is the default pool's; nothing else is.
  CSndLEngine::MixDownAll();
  CSndLEngine::ClearMaster();
  CSndLEngine::DestroyIdleBuses();
  ASSERT_EQ(CSndLEngine::GetNumMixingBuses(), 0u);
  ASSERT_EQ(CSndLEngine::GetNumEnvironmentalBuses(), 0u);
  EXPECT_EQ(PoolUsed(g_DefaultPoolId), defaultBefore);

  // Gone with the buses: what the lower engine's pool held is given back, lists too.
  CSndLEngine::TermBuses();
  EXPECT_EQ(PoolUsed(g_LEngineDefaultPoolId), 0u);
}

} // namespace

namespace {

void Count(SND::ISndPluginParam* /*params*/, CSndRegisteredObj* /*gameObj*/, void* cookie) {
  ++*static_cast<int*>(cookie);
}

TEST_F(LEngineBusesTest, AnEnvironmentRunsItsShareSetNotACustomEffectOfTheSameID) {
  TestBus* const host = Bus(10, master);
  host->SetSubmix();
  CSndFxShareSet* const environment = ShareSet(300);
  CSndFxCustom* const custom = Own(CSndFxCustom::Create(300));
  ASSERT_NE(custom, nullptr);
  ASSERT_NE(CSndLEngine::GetVoiceMixingBus(host, false), nullptr);
  ASSERT_NE(CSndLEngine::GetEnvironmentalBus(300), nullptr);
  int ofShareSet = 0;
  int ofCustom = 0;
  CSndLEngine::ForEachEffectOfFx(environment, &Count, &ofShareSet);
  CSndLEngine::ForEachEffectOfFx(custom, &Count, &ofCustom);
  EXPECT_EQ(ofShareSet, 1);
  EXPECT_EQ(ofCustom, 0);
}

} // namespace
