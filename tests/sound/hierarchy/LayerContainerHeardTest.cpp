// Layer containers heard: real sounds under a layer container played through the real
// upper renderer and lower engine, run by the real audio manager from the test thread,
// their output caught by the capture sink. Full gain without an association or without
// points, silence from a curve at -96.3 dB while the sound still plays, the layer's
// default for a game object that never set the cross-fade, a removed child heard
// without its layer again, and a layer leaving while it is told costing the next layer
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyHeardSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/containers/CSndContainerLayer.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using quill::test::HierarchyHeardTest;
using quill::tools::SndCurvePointDesc;
using quill::tools::SndLayerContainerDesc;
using quill::tools::SndLayerDesc;

constexpr SndUniqueID kContainer = 700;
constexpr SndUniqueID kSecondContainer = 701;
constexpr SndUniqueID kA = 31;
constexpr SndUniqueID kB = 32;
constexpr SndUniqueID kLeaving = 33;
constexpr SndUniqueID kLayer = 900;
constexpr SndUniqueID kSecondLayer = 901;
constexpr uint32_t kCrossFade = 102;
constexpr SndGameObjectID kPlayer = 5;
constexpr SndGameObjectID kOther = 6;
constexpr float kFull = 0.5f; // the DC media, heard at unit gain

const std::vector<SndCurvePointDesc> kFadeIn = {{0.0f, -96.3f, 4}, {100.0f, 0.0f, 4}};
const std::vector<SndCurvePointDesc> kSilent = {{0.0f, -96.3f, 4}, {100.0f, -96.3f, 4}};

class LayerHeardTest : public HierarchyHeardTest {
protected:
  void SetUp() override {
    HierarchyHeardTest::SetUp();
    ::tools::SampleMedia media;
    media.channels = 2;
    media.rate = 48000;
    media.samples.assign(size_t{48000} * 2, 16384);
    media_ = ::tools::WritePcmMedia(media);
    player = Register(kPlayer);
    other = Register(kOther);
  }

  void ReleaseNodes() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (auto* const container = dynamic_cast<CSndLayerContainer*>(*it)) {
        container->RemoveAllChildren();
      }
    }
    for (CSndIndexable* object : made) {
      object->Release();
    }
  }

  CSndSound* Sound(SndUniqueID id) {
    CSndSound* const sound = CSndSound::Create(id);
    made.push_back(sound);
    EXPECT_EQ(Read(*sound, quill::tools::NodeBaseRecord({}, false)), SND_Success);
    sound->GetSource().SetSourceFromMemory(1, media_.data(), 900, 900, 0,
                                           static_cast<uint32_t>(media_.size()),
                                           kSndSourceLocationMedia << kSndSourceLocationShift);
    return sound;
  }

  CSndLayerContainer* Container(SndUniqueID id, const SndLayerContainerDesc& desc) {
    CSndLayerContainer* const container = CSndLayerContainer::Create(id);
    made.push_back(container);
    const quill::tools::SndBankItemDesc item = quill::tools::LayerContainerItem(id, desc);
    EXPECT_EQ(
        container->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
        SND_Success);
    return container;
  }

  static SndLayerContainerDesc OneChild(SndUniqueID child, SndUniqueID layerID,
                                        std::optional<std::vector<SndCurvePointDesc>> curve,
                                        float fadeDefault) {
    SndLayerContainerDesc desc;
    desc.children = {child};
    SndLayerDesc layer;
    layer.layerID = layerID;
    layer.crossFadeRTPC = kCrossFade;
    layer.crossFadeDefault = fadeDefault;
    if (curve) {
      layer.associations = {{child, *curve}};
    }
    desc.layers = {layer};
    return desc;
  }

  SNDRESULT PlayFor(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj) {
    SndPlaybackParams params;
    params.playingID = 7;
    params.firstPlay = true;
    params.gameObj = gameObj;
    return node.Play(params);
  }

  // Every sample of the last buffer heard, or 0 for a silence.
  float LastLevel(bool& uniform) const {
    const auto blocks = capture.Blocks();
    uniform = true;
    if (blocks.empty() || blocks.back().silence) {
      return 0.0f;
    }
    const std::vector<float>& samples = blocks.back().samples;
    for (float sample : samples) {
      uniform = uniform && sample == samples.front();
    }
    return samples.front();
  }

  std::vector<CSndIndexable*> made;
  CSndRegisteredObj* player = nullptr;
  CSndRegisteredObj* other = nullptr;

private:
  std::vector<uint8_t> media_;
};

struct HeardCase {
  const char* name;
  std::optional<std::vector<SndCurvePointDesc>> curve; // none: no association
  float fadeDefault;
  float otherValue; // what another game object sets the cross-fade to
  float level;      // of every sample once the voice has faded in
};

void PrintTo(const HeardCase& c, std::ostream* os) {
  *os << c.name;
}

class LayerHeard : public LayerHeardTest, public ::testing::WithParamInterface<HeardCase> {};

TEST_P(LayerHeard, TheChildIsHeardAtItsCurvesGain) {
  const HeardCase& c = GetParam();
  CSndSound* const sound = Sound(kA);
  CSndLayerContainer* const container = Container(kContainer, OneChild(kA, kLayer, c.curve, c.fadeDefault));
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, c.otherValue, other), SND_Success);
  ASSERT_EQ(PlayFor(*container, player), SND_Success);
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  bool uniform = false;
  EXPECT_EQ(LastLevel(uniform), c.level);
  EXPECT_TRUE(uniform);
  EXPECT_TRUE(sound->IsActive()) << "the child still plays";
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, LayerHeard,
    ::testing::Values(HeardCase{"NoAssociation", std::nullopt, 0.0f, 0.0f, kFull},
                      HeardCase{"NoPoints", std::vector<SndCurvePointDesc>{}, 0.0f, 0.0f, kFull},
                      HeardCase{"SilenceAtMinus96dB", kSilent, 100.0f, 100.0f, 0.0f},
                      // The player never set the cross-fade: the default (silence) holds,
                      // not the other object's full value.
                      HeardCase{"DefaultOfAnObjectThatNeverSetIt", kFadeIn, 0.0f, 100.0f, 0.0f},
                      // A bank's default of no number would lie past the curve's last point
                      // (full, here); it leaves the layer's default of 0 in force.
                      HeardCase{"DefaultOfNoNumberFromABank", kFadeIn,
                                std::numeric_limits<float>::quiet_NaN(), 100.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayerHeardTest, ARemovedChildIsHeardWithoutItsLayer) {
  CSndSound* const sound = Sound(kA);
  CSndLayerContainer* const container = Container(kContainer, OneChild(kA, kLayer, kSilent, 0.0f));
  ASSERT_EQ(PlayFor(*container, player), SND_Success);
  Wake();
  Wake();
  bool uniform = false;
  ASSERT_EQ(LastLevel(uniform), 0.0f);
  ASSERT_EQ(container->RemoveChild(kA), SND_Success);
  EXPECT_FALSE(container->GetLayer(0)->HasAssociation(kA));
  EXPECT_EQ(sound->GetNumLayers(), 0u);
  Wake();
  Wake();
  EXPECT_EQ(LastLevel(uniform), kFull);
  EXPECT_TRUE(uniform);
}

// A child that, when its layer is told of a cross-fade change, takes the layer off the
// game parameter: the layer leaves while it is told.
class LeavingChild final : public CSndParameterNode {
public:
  explicit LeavingChild(SndUniqueID id) : CSndParameterNode(id) {}
  uint32_t GetCategory() const override { return 3; }
  void ForAllPlaybackInstances(SndInstanceCallback, CSndRegisteredObj*, void*) override {
    ++told;
    if (layer != nullptr) {
      EXPECT_EQ(layer->SetCrossFadeRTPC(0), SND_Success);
    }
  }
  CSndContainerLayer* layer = nullptr;
  int told = 0;
};

TEST_F(LayerHeardTest, ALayerLeavingWhileToldCostsTheNextNothing) {
  auto* const leaving = SndNew<LeavingChild>(g_DefaultPoolId, kLeaving);
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*leaving);
  made.push_back(leaving);
  CSndSound* const sound = Sound(kB);
  // Registered first, the leaving layer is told first.
  CSndLayerContainer* const first = Container(kContainer, OneChild(kLeaving, kLayer, kFadeIn, 0.0f));
  CSndLayerContainer* const second = Container(kSecondContainer, OneChild(kB, kSecondLayer, kFadeIn, 0.0f));
  leaving->layer = first->GetLayer(0);
  ASSERT_TRUE(leaving->IncrementActivityCount(kSndCountAllRoutes)); // as if it played
  ASSERT_EQ(PlayFor(*second, player), SND_Success);
  Wake();
  Wake();
  bool uniform = false;
  ASSERT_EQ(LastLevel(uniform), 0.0f) << "the default: silence";

  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 100.0f, player), SND_Success);
  EXPECT_EQ(leaving->told, 1);
  EXPECT_EQ(first->GetLayer(0)->GetCrossFadeRTPC(), 0u) << "it left";
  Wake();
  Wake();
  EXPECT_NEAR(LastLevel(uniform), kFull, 1e-6f) << "the second layer was told all the same";
  EXPECT_TRUE(uniform);
  EXPECT_TRUE(sound->IsActive());

  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 0.0f, player), SND_Success);
  EXPECT_EQ(leaving->told, 1) << "a layer that left hears nothing more";
  Wake();
  Wake();
  EXPECT_EQ(LastLevel(uniform), 0.0f);
  leaving->DecrementActivityCount(kSndCountAllRoutes);
}

TEST_F(LayerHeardTest, AGlobalCrossFadeLeavesAnObjectWithItsOwnValueAlone) {
  CSndSound* const sound = Sound(kA);
  CSndLayerContainer* const container = Container(kContainer, OneChild(kA, kLayer, kFadeIn, 0.0f));
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 100.0f, player), SND_Success);
  ASSERT_EQ(PlayFor(*container, player), SND_Success);
  ASSERT_EQ(PlayFor(*sound, other), SND_Success); // follows the global value, then the default
  Wake();
  Wake();
  bool uniform = false;
  EXPECT_NEAR(LastLevel(uniform), kFull, 1e-6f) << "the player's own value; the other at the default";
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 100.0f, nullptr), SND_Success);
  Wake();
  Wake();
  EXPECT_NEAR(LastLevel(uniform), 2.0f * kFull, 2e-6f) << "the other object follows the global value";
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 0.0f, nullptr), SND_Success);
  Wake();
  Wake();
  EXPECT_NEAR(LastLevel(uniform), kFull, 1e-6f) << "the player keeps its own value";
}

// A reset of the cross-fade leaves the voices where a voice started then would be: at
// the global value, else the layer's default, and following later global values.
TEST_F(LayerHeardTest, AResetCrossFadeFallsBackToTheLayersDefaultAndFollowsTheGlobalValue) {
  Sound(kA);
  CSndLayerContainer* const container = Container(kContainer, OneChild(kA, kLayer, kFadeIn, 100.0f));
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 0.0f, player), SND_Success);
  ASSERT_EQ(PlayFor(*container, player), SND_Success);
  struct Step {
    const char* what;
    CSndRegisteredObj* gameObj;
    std::optional<float> value; // none: a reset
    float level;
  };
  const Step steps[] = {
      {"the player's own value", player, 0.0f, 0.0f},
      {"the player's value reset: the layer's default", player, std::nullopt, kFull},
      {"a global value, which the player now follows", nullptr, 50.0f, 0.5f * kFull},
      {"the global value reset: the layer's default", nullptr, std::nullopt, kFull},
  };
  for (const Step& step : steps) {
    if (step.value) {
      ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, *step.value, step.gameObj), SND_Success);
    } else {
      g_pRTPCMgr->ResetRTPC(kCrossFade, step.gameObj);
    }
    Wake();
    Wake();
    bool uniform = false;
    // Half way along the curve the dB scale's tables are read between their entries.
    EXPECT_NEAR(LastLevel(uniform), step.level, 1e-4f) << step.what;
    EXPECT_TRUE(uniform) << step.what;
  }
}

TEST_F(LayerHeardTest, ALayersVolumeCurveMovesItsPlayingChildren) {
  constexpr uint32_t kVolumeRtpc = 103;
  CSndSound* const sound = Sound(kA);
  SndLayerContainerDesc desc = OneChild(kA, kLayer, std::vector<SndCurvePointDesc>{}, 0.0f);
  desc.layers[0].curves = {quill::tools::LinearCurve(kVolumeRtpc, SndParam_Volume, 1, -96.3f)};
  CSndLayerContainer* const container = Container(kContainer, desc);
  ASSERT_EQ(PlayFor(*container, player), SND_Success);
  Wake();
  Wake();
  bool uniform = false;
  EXPECT_EQ(LastLevel(uniform), kFull) << "no value yet: the curve at 0 gives 0 dB";
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kVolumeRtpc, 100.0f, player), SND_Success);
  Wake();
  Wake();
  EXPECT_EQ(LastLevel(uniform), 0.0f) << "-96.3 dB through the layer";
  EXPECT_TRUE(sound->IsActive());
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kVolumeRtpc, 0.0f, player), SND_Success);
  Wake();
  Wake();
  EXPECT_EQ(LastLevel(uniform), kFull);
  EXPECT_TRUE(uniform);
}

TEST_F(LayerHeardTest, EveryVoiceOfAChildTakesTheNewCrossFade) {
  Sound(kA);
  CSndLayerContainer* const container = Container(kContainer, OneChild(kA, kLayer, kFadeIn, 0.0f));
  ASSERT_EQ(PlayFor(*container, player), SND_Success);
  ASSERT_EQ(PlayFor(*container, player), SND_Success);
  Wake();
  Wake();
  bool uniform = false;
  ASSERT_EQ(LastLevel(uniform), 0.0f) << "the default: silence";
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 100.0f, player), SND_Success);
  Wake();
  Wake();
  EXPECT_NEAR(LastLevel(uniform), 2.0f * kFull, 2e-6f) << "both voices, with the ratio worked out once";
  EXPECT_TRUE(uniform);
}

} // namespace
