// Insert effects of a share set running on the master, on a mixing bus and on a voice of
// the lower engine, run from the test thread: every running instance found once with
// the game object it runs for, a new parameter block reaching each once, and a curve of
// the share set replaced while they run no longer driving them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "LowerEngineFixture.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/effects/CSndFxCustom.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/nodes/CSndVPLFxNodeBase.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "support/sound/InertEffectPlugin.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace {

using quill::test::DcMedia;
using quill::test::kSound;
using quill::test::LowerEngineFixture;
using quill::test::PassEffect;

constexpr SndUniqueID kBus = 20;
constexpr SndUniqueID kFx = 300;
constexpr uint32_t kPlugin = 0x5A;
constexpr SndPluginID kKey = (kPlugin << 16) | SndPluginTypeEffect;
constexpr uint32_t kOtherPlugin = 0x5C;
constexpr SndPluginID kOtherKey = (kOtherPlugin << 16) | SndPluginTypeEffect;
constexpr uint32_t kParam = 2;
constexpr uint32_t kCurve = 31;

class TestBus final : public CSndBus {
public:
  explicit TestBus(SndUniqueID id) : CSndBus(id) {}
  // Its effects are its own, not its parent's.
  void OwnEffects() { m_flagsB |= kSndNodeFxOverrideParent; }
};

// Notes every value its curves give it.
class CurveParams final : public SND::ISndPluginParam {
public:
  static SND::ISndPluginParam* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(CurveParams));
    return memory != nullptr ? new (memory) CurveParams() : nullptr;
  }
  ISndPluginParam* Clone(SND::ISndPluginMemAlloc* allocator) override { return Create(allocator); }
  SNDRESULT Init(SND::ISndPluginMemAlloc*, const void*, uint32_t) override { return SND_Success; }
  SNDRESULT Term(SND::ISndPluginMemAlloc* allocator) override {
    this->~CurveParams();
    allocator->Free(this);
    return SND_Success;
  }
  SNDRESULT SetParamsBlock(const void*, uint32_t size) override {
    blocks.push_back(size);
    return SND_Success;
  }
  SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override {
    if (size == sizeof(float)) {
      float v = 0.0f;
      std::memcpy(&v, value, sizeof v);
      set.emplace_back(paramId, v);
    }
    return SND_Success;
  }
  std::vector<std::pair<int16_t, float>> set;
  std::vector<uint32_t> blocks; // the sizes of the blocks it was given
};

struct Instance {
  SND::ISndPluginParam* params;
  CSndRegisteredObj* gameObj;
};

void Collect(SND::ISndPluginParam* params, CSndRegisteredObj* gameObj, void* cookie) {
  static_cast<std::vector<Instance>*>(cookie)->push_back({params, gameObj});
}

// A share set of the plug-in whose parameter `kParam` follows game parameter `rtpcID`
// from 0 at 0 to `y100` at 100, as the bank writer writes it.
std::vector<uint8_t> ShareSetBody(uint32_t rtpcID, float y100, std::vector<uint8_t> block = {},
                                  SndPluginID pluginID = kKey) {
  quill::tools::SndFxDesc desc;
  desc.pluginID = pluginID;
  desc.params = std::move(block);
  quill::tools::SndFxRTPCDesc curve;
  curve.rtpcID = rtpcID;
  curve.paramID = kParam;
  curve.curveID = kCurve;
  curve.points = {{0.0f, 0.0f, 4}, {100.0f, y100, 4}};
  desc.rtpc = {curve};
  return quill::tools::FxShareSetItem(kFx, desc).body;
}

class LowerEngineEffectsTest : public LowerEngineFixture {
protected:
  void SetUp() override {
    LowerEngineFixture::SetUp();
    ASSERT_EQ(Start(), SND_Success);
    // The lower engine's start and end set up and clear the effects manager's tables.
    for (const uint32_t plugin : {kPlugin, kOtherPlugin}) {
      ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, plugin, &PassEffect::Create,
                                               &CurveParams::Create),
                SND_Success);
    }

    fx = Made(CSndFxShareSet::Create(kFx));
    const std::vector<uint8_t> body = ShareSetBody(9, 10.0f);
    ASSERT_EQ(fx->ReadFromBank(body.data(), static_cast<uint32_t>(body.size())), SND_Success);
    bus = Made(SndNew<TestBus>(g_DefaultPoolId, kBus));
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*bus);
    bus->SetParent(master);
    bus->OwnEffects();
    ASSERT_EQ(bus->SetFX(1, kFx, true), SND_Success);
    ASSERT_EQ(master->SetFX(0, kFx, true), SND_Success);

    sound = Made(quill::tools::SndTestSound::Create(kSound));
    quill::tools::SndNodeBaseDesc node;
    node.effects = {{0, kFx, 1, 0}};
    node.outputBusID = kBus;
    ASSERT_EQ(Read(*sound, quill::tools::NodeBaseRecord(node, false)), SND_Success);
    UseMedia(DcMedia(48000, 2, 8192));
  }

  // Released at the end before what was made earlier: children before their parents.
  template <class T> T* Made(T* object) {
    made.insert(made.begin(), object);
    return object;
  }

  CSndPlaybackInstance* Play(SndPlayingID playingID, CSndRegisteredObj* gameObj) {
    SndPlaybackParams params = Request(playingID);
    params.gameObj = gameObj;
    EXPECT_EQ(upper->Play(*sound, &source, params), SND_Success);
    return upper->GetLastActive();
  }

  std::vector<Instance> Running(CSndFxBase* effect) {
    std::vector<Instance> found;
    CSndLEngine::ForEachEffectOfFx(effect, &Collect, &found);
    return found;
  }

  static SND::ISndPluginParam* VoiceParams(const CSndPlaybackInstance& instance) {
    const CSndVoiceContext* const voice = instance.GetVoice();
    const CSndVPLFxNodeBase* const node = voice != nullptr ? voice->GetFxNode(0) : nullptr;
    return node != nullptr ? node->GetParams() : nullptr;
  }

  TestBus* bus = nullptr;
  CSndFxShareSet* fx = nullptr;
  quill::tools::SndTestSound* sound = nullptr;
};

TEST_F(LowerEngineEffectsTest, EveryRunningInstanceIsFoundOnceAndTheVoicesWithItsGameObject) {
  CSndRegisteredObj* const player = Register(5);
  CSndPlaybackInstance* const instance = Play(7, player);
  ASSERT_NE(instance, nullptr);
  Wake();
  Wake();
  ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
  SND::ISndPluginParam* const voiceParams = VoiceParams(*instance);
  ASSERT_NE(voiceParams, nullptr) << "the voice runs the share set in its slot 0";

  const std::vector<Instance> found = Running(fx);
  ASSERT_EQ(found.size(), 3u) << "the master's, the bus's and the voice's";
  std::set<SND::ISndPluginParam*> distinct;
  int onVoice = 0;
  for (const Instance& running : found) {
    distinct.insert(running.params);
    if (running.params == voiceParams) {
      ++onVoice;
      EXPECT_EQ(running.gameObj, player);
    } else {
      EXPECT_EQ(running.gameObj, nullptr) << "bus effects run for no game object";
    }
  }
  EXPECT_EQ(distinct.size(), 3u);
  EXPECT_EQ(onVoice, 1);

  // A custom effect under the same ID is another object: none of these runs it.
  CSndFxCustom* const custom = Made(CSndFxCustom::Create(kFx));
  ASSERT_NE(custom, nullptr);
  EXPECT_TRUE(Running(custom).empty());

  // Once the voice is gone, and with it its idle mixing bus, the master's remains.
  instance->StopImmediately(0, false);
  Wake();
  Wake();
  ASSERT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  ASSERT_EQ(CSndLEngine::GetNumMixingBuses(), 0u);
  const std::vector<Instance> left = Running(fx);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].params, CSndLEngine::GetMasterBus()->GetSlot(0).params);
}

// The value each running instance was last given for the parameter; NaN when none.
std::vector<float> LastValues(const std::vector<Instance>& running) {
  std::vector<float> values;
  for (const Instance& instance : running) {
    const auto& set = static_cast<CurveParams*>(instance.params)->set;
    values.push_back(set.empty() ? std::numeric_limits<float>::quiet_NaN() : set.back().second);
  }
  return values;
}

void Forget(const std::vector<Instance>& running) {
  for (const Instance& instance : running) {
    static_cast<CurveParams*>(instance.params)->set.clear();
  }
}

TEST_F(LowerEngineEffectsTest, ACurveReplacedWhileInstancesRunNoLongerDrivesThemButDrivesTheNextPlay) {
  CSndRegisteredObj* const player = Register(5);
  ASSERT_NE(Play(7, player), nullptr);
  Wake();
  Wake();
  const std::vector<Instance> running = Running(fx);
  ASSERT_EQ(running.size(), 3u);
  Forget(running);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(9, 50.0f, nullptr), SND_Success);
  EXPECT_EQ(LastValues(running), (std::vector<float>{5.0f, 5.0f, 5.0f})) << "the curve drives each";

  // The same parameter and curve, now over game parameter 10.
  const std::vector<uint8_t> body = ShareSetBody(10, 100.0f);
  ASSERT_EQ(fx->ReadFromBank(body.data(), static_cast<uint32_t>(body.size())), SND_Success);
  ASSERT_EQ(fx->GetNumRTPC(), 1u);
  Forget(running);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(9, 80.0f, nullptr), SND_Success);
  for (const Instance& instance : running) {
    EXPECT_TRUE(static_cast<CurveParams*>(instance.params)->set.empty()) << "the removed curve drove it";
  }

  CSndPlaybackInstance* const next = Play(8, player);
  ASSERT_NE(next, nullptr);
  Wake();
  SND::ISndPluginParam* const nextParams = VoiceParams(*next);
  ASSERT_NE(nextParams, nullptr);
  static_cast<CurveParams*>(nextParams)->set.clear();
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(10, 30.0f, nullptr), SND_Success);
  const std::vector<float> last = LastValues({{nextParams, player}});
  ASSERT_EQ(last.size(), 1u);
  EXPECT_FLOAT_EQ(last[0], 30.0f) << "the new curve";
}

TEST_F(LowerEngineEffectsTest, ANewBlockOfTheSamePlugInReachesEachRunningInstanceOnce) {
  ASSERT_NE(Play(7, Register(5)), nullptr);
  Wake();
  Wake();
  const std::vector<Instance> running = Running(fx);
  ASSERT_EQ(running.size(), 3u);
  const auto blocks = [&running] {
    std::vector<std::vector<uint32_t>> sizes;
    for (const Instance& instance : running) {
      sizes.push_back(static_cast<CurveParams*>(instance.params)->blocks);
    }
    return sizes;
  };
  ASSERT_EQ(blocks(), (std::vector<std::vector<uint32_t>>(3)));

  std::vector<uint8_t> body = ShareSetBody(9, 10.0f, {1, 2, 3, 4, 5});
  ASSERT_EQ(fx->ReadFromBank(body.data(), static_cast<uint32_t>(body.size())), SND_Success);
  EXPECT_EQ(blocks(), (std::vector<std::vector<uint32_t>>(3, {5})))
      << "the master, the bus, the voice: once each";

  // Another plug-in's block is not for them.
  body = ShareSetBody(9, 10.0f, {1, 2, 3}, kOtherKey);
  ASSERT_EQ(fx->ReadFromBank(body.data(), static_cast<uint32_t>(body.size())), SND_Success);
  EXPECT_EQ(fx->GetFXID(), kOtherKey);
  EXPECT_EQ(blocks(), (std::vector<std::vector<uint32_t>>(3, {5})));
}

} // namespace
