// Layer containers from writer-made items: the children and layers they read, counts
// their data cannot hold, layers linked to the container's children only (a child of
// another parent is refused, a child added later is linked, a removed one loses its
// associations everywhere), every child played in order, and what a layer adds to its
// children's voices: driven parameters, and the cross-fade ratio entered in the mute map
// (none at full gain from the default, the default for an object without a value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HierarchyItemSupport.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/containers/CSndContainerLayer.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/pipeline/CSndMuteMap.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using quill::test::HierarchyItemTest;
using quill::tools::LayerContainerItem;
using quill::tools::NodeItem;
using quill::tools::SndCurvePointDesc;
using quill::tools::SndLayerContainerDesc;
using quill::tools::SndLayerDesc;

// The two container ids are parents and kA to kC are the sounds placed under them. The three
// parameter ids differ so that a test can set one value without moving the other two.
constexpr SndUniqueID kContainer = 700;
constexpr SndUniqueID kOtherParent = 701;
constexpr SndUniqueID kLayer = 900;
constexpr SndUniqueID kSecondLayer = 901;
constexpr SndUniqueID kA = 31;
constexpr SndUniqueID kB = 32;
constexpr SndUniqueID kC = 33;
constexpr uint32_t kVolumeRtpc = 100;
constexpr uint32_t kPitchRtpc = 101;
constexpr uint32_t kCrossFade = 102;

// From silence at 0 to 0 dB at 100, linear.
const std::vector<SndCurvePointDesc> kFadeIn = {{0.0f, -96.3f, 4}, {100.0f, 0.0f, 4}};

// Association curves are on the mirrored dB scale: a point at -72.225 (a quarter of the
// way up from silence) is 20 log10(0.25) = -12.04 dB, a ratio of (96.3 - 12.04) / 96.3.
constexpr float kQuarterUpRatio = 0.874962f;

// SetUp keeps three sounds loaded and leaves the container to each test, so that a test can pick
// its own description or expect the load to fail. The helpers find nodes and layers again by id
// instead of holding pointers.
class LayerContainerTest : public HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    // The sounds go in before any container, because a container names its children by id and the
    // layers link to the nodes found under those ids.
    ASSERT_EQ(LoadKept({NodeItem(SndBankItemType::Sound, kA, {}, false),
                        NodeItem(SndBankItemType::Sound, kB, {}, false),
                        NodeItem(SndBankItemType::Sound, kC, {}, false)}),
              SND_Success);
  }
  void TearDown() override {
    // Null is a normal result here: the damage tests never get a container, and the play test has
    // already released its own. Otherwise the added reference keeps the container alive for the
    // whole of RemoveAllChildren, whatever that call lets go of, and the Release gives it back
    // before the base class tears down.
    if (auto* const container = FindNode<CSndLayerContainer>(kContainer)) {
      container->AddRef();
      container->RemoveAllChildren();
      container->Release();
    }
    HierarchyItemTest::TearDown();
  }

  // Children A and B; the first layer drives volume and pitch, cross-fades A along
  // `curveA` and lists B without points; the second has no cross-fade and lists C.
  static SndLayerContainerDesc Desc(std::vector<SndCurvePointDesc> curveA = kFadeIn,
                                    float fadeDefault = 25.0f) {
    SndLayerContainerDesc desc;
    desc.children = {kA, kB};
    SndLayerDesc first;
    first.layerID = kLayer;
    // Both curves run from 0 at a value of 0 to the given end at 100, so a volume value of 50 adds
    // -5 and a pitch value of 25 adds 300.
    first.curves = {quill::tools::LinearCurve(kVolumeRtpc, SndParam_Volume, 1, -10.0f),
                    quill::tools::LinearCurve(kPitchRtpc, SndParam_Pitch, 2, 1200.0f)};
    first.crossFadeRTPC = kCrossFade;
    // With kFadeIn, the usual default of 25 lies a quarter of the way along: -96.3 + 0.25 * 96.3 =
    // -72.225, the point kQuarterUpRatio is worked out for.
    first.crossFadeDefault = fadeDefault;
    first.associations = {{kA, std::move(curveA)}, {kB, {}}};
    SndLayerDesc second;
    second.layerID = kSecondLayer;
    // C is deliberately absent from desc.children, so this association is read but has no child to
    // link to until a test adds C to the container.
    second.associations = {{kC, kFadeIn}};
    desc.layers = {first, second};
    return desc;
  }

  // The default argument is built afresh for each call, so a test that changes its own description
  // does not affect another. A failed load is reported with EXPECT because gtest's ASSERT macros
  // cannot be used in a function that returns a value.
  CSndLayerContainer* LoadContainer(const SndLayerContainerDesc& desc = Desc()) {
    EXPECT_EQ(LoadKept({LayerContainerItem(kContainer, desc)}), SND_Success);
    return FindNode<CSndLayerContainer>(kContainer);
  }

  static CSndContainerLayer* Layer(SndUniqueID id) {
    return Find<CSndContainerLayer>(SndIndexTable::Layers, id);
  }

  // The parameters and mute map a voice of `child` gathers for `gameObj`.
  static SndAudioParams Gather(SndUniqueID child, CSndRegisteredObj* gameObj, CSndMuteMap& map) {
    // The returned value is dropped since the tests judge the parameters and the map. The map
    // belongs to the caller, who may pass the same one to several gatherings and calls Term on it
    // at the end.
    SndAudioParams params;
    static_cast<void>(FindNode<CSndParameterNodeBase>(child)->GetAudioParameters(
        params, kSndAudioParamAll, gameObj, &map, nullptr, false));
    return params;
  }

  // G is the object whose voices are examined and H is another one, used to show that values do
  // not leak between objects. As fixture members they are built before SetUp and destroyed after
  // TearDown, so pointers given to the RTPC manager stay valid throughout.
  CSndRegisteredObj objectG{1};
  CSndRegisteredObj objectH{2};
};

TEST_F(LayerContainerTest, ReadsItsChildrenAndLayers) {
  CSndLayerContainer* const container = LoadContainer();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetCategory(), 5u);
  EXPECT_EQ(container->GetNumChildren(), 2u);
  ASSERT_EQ(container->GetNumLayers(), 2u);
  EXPECT_EQ(TableCount(SndIndexTable::Layers), 2u);

  CSndContainerLayer* const first = Layer(kLayer);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(container->GetLayer(0), first);
  EXPECT_EQ(first->GetOwner(), container);
  EXPECT_EQ(first->GetRTPCBits(), 0b101u) << "volume and pitch";
  EXPECT_EQ(first->GetCrossFadeRTPC(), kCrossFade);
  EXPECT_EQ(first->GetCrossFadeDefault(), 25.0f);
  EXPECT_EQ(first->GetNumAssociations(), 2u);
  EXPECT_TRUE(first->IsLinked(kA));
  EXPECT_TRUE(first->IsLinked(kB)) << "an association without points links all the same";
  EXPECT_EQ(first->GetCurvePointCount(kA), 2u);
  EXPECT_EQ(first->GetCurvePointCount(kB), 0u);
  // A counts one layer although the container has two, because the second layer has no association
  // for it.
  EXPECT_EQ(FindNode<CSndParameterNode>(kA)->GetNumLayers(), 1u);

  CSndContainerLayer* const second = Layer(kSecondLayer);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetCrossFadeRTPC(), 0u);
  // Having an association and being linked are separate states: the layer keeps what the bank said
  // about C, while C itself knows of no layer.
  EXPECT_TRUE(second->HasAssociation(kC));
  EXPECT_FALSE(second->IsLinked(kC)) << "not a child of the container";
  EXPECT_EQ(FindNode<CSndParameterNode>(kC)->GetNumLayers(), 0u);
}

TEST_F(LayerContainerTest, ASecondBankOfTheContainerMakesNoLayerAgain) {
  CSndLayerContainer* const container = LoadContainer();
  SndLayerContainerDesc again = Desc();
  // The description now holds a third layer under an id not used before, so reading the layers
  // again would show as a count of 3 both in the container and in the index table. Appending a
  // vector's own element is well defined even when the vector has to grow.
  again.layers.push_back(again.layers[0]);
  again.layers.back().layerID = 902;
  ASSERT_EQ(LoadKept({LayerContainerItem(kContainer, again)}), SND_Success);
  EXPECT_EQ(FindNode<CSndLayerContainer>(kContainer), container);
  EXPECT_EQ(container->GetNumChildren(), 2u);
  EXPECT_EQ(container->GetNumLayers(), 2u) << "no layer read again";
  EXPECT_EQ(TableCount(SndIndexTable::Layers), 2u);
}

struct DamageCase {
  // A plain function pointer is enough, as the lambdas below capture nothing. Each one changes a
  // sound description in a single place, so a refusal can be put down to that one count.
  const char* name;
  void (*damage)(SndLayerContainerDesc&);
};

class LayerContainerDamage : public LayerContainerTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(LayerContainerDamage, ACountLargerThanItsDataIsRefusedBeforeAnythingIsMade) {
  SndLayerContainerDesc desc = Desc();
  GetParam().damage(desc);
  // Taken after the sounds are loaded, so the comparison at the end covers just what the failed
  // load took and gave back.
  const uint32_t before = PoolUsed();
  {
    // The inner scope destroys the list before the pool is measured again, so nothing the list may
    // hold is counted as left behind.
    CSndBankObjectList objects;
    EXPECT_EQ(Load({LayerContainerItem(kContainer, desc)}, objects), SND_Fail);
    EXPECT_EQ(objects.Count(), 0u);
  }
  EXPECT_EQ(FindNode<CSndLayerContainer>(kContainer), nullptr);
  EXPECT_EQ(TableCount(SndIndexTable::Layers), 0u);
  // A refusal must also leave the sounds untouched: a parent or layer set before the bad count was
  // found would still show here.
  for (const SndUniqueID child : {kA, kB, kC}) {
    EXPECT_EQ(FindNode<CSndParameterNode>(child)->GetParentNode(), nullptr);
    EXPECT_EQ(FindNode<CSndParameterNode>(child)->GetNumLayers(), 0u);
  }
  EXPECT_EQ(PoolUsed(), before);
}

// The cases cover every nesting level, from the child list down to the points of one association.
// Those in layers[1] sit in the last layer, where even one extra point must be noticed. The huge
// count is 2^29: at 8 bytes or more a point, its size in bytes reaches 2^32 and no longer fits in
// 32 bits, so the check has to hold for such a product too.
INSTANTIATE_TEST_SUITE_P(
    Counts, LayerContainerDamage,
    ::testing::Values(
        DamageCase{"Children", [](SndLayerContainerDesc& d) { d.extraChildren = 1000; }},
        DamageCase{"Layers", [](SndLayerContainerDesc& d) { d.extraLayers = 3; }},
        DamageCase{"LayerCurves", [](SndLayerContainerDesc& d) { d.layers[1].extraCurves = 2; }},
        DamageCase{"CurvePoints", [](SndLayerContainerDesc& d) { d.layers[0].curves[1].extraPoints = 9; }},
        DamageCase{"Associations", [](SndLayerContainerDesc& d) { d.layers[1].extraAssociations = 1; }},
        DamageCase{"AssociationPoints",
                   [](SndLayerContainerDesc& d) { d.layers[1].associations[0].extraPoints = 1; }},
        DamageCase{"HugeAssociationPoints",
                   [](SndLayerContainerDesc& d) { d.layers[1].associations[0].extraPoints = 0x20000000; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayerContainerTest, OnlyTheOwnersChildrenAreLinked) {
  CSndLayerContainer* const container = LoadContainer();
  CSndContainerLayer* const second = Layer(kSecondLayer);
  ASSERT_NE(second, nullptr);
  // C under another parent: linking it is refused, and it stays unlinked.
  auto* const other = quill::tools::SndTestContainer::Create(kOtherParent);
  ASSERT_EQ(other->AddChild(kC), SND_Success);
  EXPECT_EQ(second->LinkChild(kC), SND_Fail);
  EXPECT_FALSE(second->IsLinked(kC));
  // C leaves the other parent before it is added to the container, so the AddChild below starts
  // from a child without a parent.
  EXPECT_EQ(other->RemoveChild(kC), SND_Success);
  other->Release();

  // C added to the container later is linked then.
  ASSERT_EQ(container->AddChild(kC), SND_Success);
  // AddChild alone made the link: the second layer had kept its association for C since the bank
  // was read, and nothing here calls LinkChild successfully.
  EXPECT_TRUE(second->IsLinked(kC));
  EXPECT_EQ(FindNode<CSndParameterNode>(kC)->GetNumLayers(), 1u);

  // Without an owner nothing is linked; the associations stay for the next owner.
  CSndContainerLayer* const first = Layer(kLayer);
  // Dropping the owner undoes the links but not the associations, which is why setting the same
  // owner again is enough to link A and B, still its children.
  EXPECT_EQ(first->SetOwner(nullptr), SND_Success);
  EXPECT_FALSE(first->IsLinked(kA));
  EXPECT_EQ(FindNode<CSndParameterNode>(kA)->GetNumLayers(), 0u);
  EXPECT_EQ(first->GetNumAssociations(), 2u);
  EXPECT_EQ(first->SetOwner(container), SND_Success);
  EXPECT_TRUE(first->IsLinked(kA));
  EXPECT_TRUE(first->IsLinked(kB));
}

TEST_F(LayerContainerTest, ARemovedChildLosesItsAssociationsInEveryLayer) {
  SndLayerContainerDesc desc = Desc();
  // A is now named by both layers, so the removal has to reach past the first layer that knows it.
  desc.layers[1].associations.push_back({kA, kFadeIn});
  CSndLayerContainer* const container = LoadContainer(desc);
  ASSERT_EQ(FindNode<CSndParameterNode>(kA)->GetNumLayers(), 2u);
  ASSERT_EQ(container->RemoveChild(kA), SND_Success);
  EXPECT_FALSE(Layer(kLayer)->HasAssociation(kA));
  EXPECT_FALSE(Layer(kSecondLayer)->HasAssociation(kA));
  EXPECT_EQ(FindNode<CSndParameterNode>(kA)->GetNumLayers(), 0u);
  EXPECT_EQ(Layer(kLayer)->RemoveChildAssociation(kA), static_cast<SNDRESULT>(16)) << "none left";
  // Added again, it plays without the old curves.
  ASSERT_EQ(container->AddChild(kA), SND_Success);
  // Unlike C in the test above, which was linked on being added, A finds no association waiting,
  // because RemoveChild deleted them and did not merely unlink.
  EXPECT_EQ(FindNode<CSndParameterNode>(kA)->GetNumLayers(), 0u);
}

// ---- play ---------------------------------------------------------------------------------

class PlayedChild final : public CSndParameterNode {
public:
  // The log is held by reference and shared by all the children of a test, so it must outlive
  // them; their order in it is the order of play.
  PlayedChild(SndUniqueID id, std::vector<SndUniqueID>& log) : CSndParameterNode(id), m_log(log) {}
  static PlayedChild* Create(SndUniqueID id, std::vector<SndUniqueID>& log) {
    auto* const node = SndNew<PlayedChild>(g_DefaultPoolId, id, log);
    // The node must be in the index table before AddChild can find it by its id. The caller owns
    // the reference from creation and releases it at the end of the test.
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    return node;
  }
  uint32_t GetCategory() const override { return 3; }
  SNDRESULT Play(SndPlaybackParams& params) override {
    // Logged before the result is returned, so a child that fails appears in the log as well.
    m_log.push_back(GetID());
    // A child writes its own level into the request: the next child must not see it.
    EXPECT_EQ(params.transitionMs, 40u);
    // With 40 in the caller's request, the second child would see 999 if the container handed on
    // one shared request.
    params.transitionMs = 999;
    return result;
  }
  SNDRESULT result = SND_Success;

private:
  std::vector<SndUniqueID>& m_log;
};

TEST_F(LayerContainerTest, EveryChildPlaysInOrderUntilOneFails) {
  std::vector<SndUniqueID> log;
  PlayedChild* const children[] = {PlayedChild::Create(41, log), PlayedChild::Create(42, log),
                                   PlayedChild::Create(43, log)};
  CSndLayerContainer* const container = CSndLayerContainer::Create(kContainer);
  for (PlayedChild* child : children) {
    ASSERT_EQ(container->AddChild(child->GetID()), SND_Success);
  }
  SndPlaybackParams params;
  // Set once for both calls of Play below. The first child checks for 40 again in the second call,
  // so the container must also leave the caller's own request unchanged.
  params.transitionMs = 40;
  EXPECT_EQ(container->Play(params), SND_Success);
  EXPECT_EQ(log, (std::vector<SndUniqueID>{41, 42, 43}));

  log.clear();
  // The middle child fails, so the log tells a loop that stops, {41, 42}, from one that runs on to
  // 43; its result must also come back from the container unaltered.
  children[1]->result = SND_NotHandled;
  EXPECT_EQ(container->Play(params), SND_NotHandled);
  EXPECT_EQ(log, (std::vector<SndUniqueID>{41, 42})) << "the first failure ends the loop";

  // The children are detached while the test still holds both them and the container; the
  // references from Create are dropped after that. With the container released here, TearDown has
  // nothing to take apart.
  container->RemoveAllChildren();
  container->Release();
  for (PlayedChild* child : children) {
    child->Release();
  }
}

// ---- what the layers add to the voices ------------------------------------------------------

struct CrossFadeCase {
  const char* name;
  SndUniqueID child;
  std::vector<SndCurvePointDesc> curveA;
  float fadeDefault;
  // Null leaves the cross-fade without any value, so the layer's default decides.
  void (*set)(CSndRegisteredObj& played, CSndRegisteredObj& other); // values before the gathering
  // When this is false, the ratio, tolerance and flags below are not looked at.
  bool entry;                                                       // in the mute map
  float ratio;
  float tolerance; // of the scale's look-up table
  uint32_t flags;  // 1: not the object's own value
};

class LayerCrossFade : public LayerContainerTest, public ::testing::WithParamInterface<CrossFadeCase> {};

TEST_P(LayerCrossFade, EntersTheCurvesRatioInTheVoicesMuteMap) {
  const CrossFadeCase& c = GetParam();
  LoadContainer(Desc(c.curveA, c.fadeDefault));
  if (c.set != nullptr) {
    // Values are set once the layer is loaded and before the voice is gathered, so the gathering
    // has to look them up itself.
    c.set(objectG, objectH);
  }
  CSndMuteMap map;
  Gather(c.child, &objectG, map);
  if (!c.entry) {
    // No entry is a stronger claim than an entry with a ratio of 1, which one of the cases expects
    // instead.
    EXPECT_EQ(map.Count(), 0u);
  } else {
    ASSERT_EQ(map.Count(), 1u);
    // The entry is keyed by the layer, not by the container or the child.
    EXPECT_EQ(map[0].key.owner, Layer(kLayer));
    EXPECT_EQ(map[0].key.flags, c.flags);
    EXPECT_NEAR(map[0].ratio, c.ratio, c.tolerance);
  }
  map.Term();
}

void SetOwn(CSndRegisteredObj& played, CSndRegisteredObj&) {
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 100.0f, &played), SND_Success);
}
void SetGlobalSilent(CSndRegisteredObj&, CSndRegisteredObj&) {
  // A null game object sets the global value, which G follows as it has none of its own.
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 0.0f, nullptr), SND_Success);
}
void SetOthersOnly(CSndRegisteredObj&, CSndRegisteredObj& other) {
  // Had H's value of 0 reached G, the ratio would be 0 and not kQuarterUpRatio.
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kCrossFade, 0.0f, &other), SND_Success);
}

// Both ends are at silence, so the ratio is 0 wherever the value lies, and the case can ask for it
// exactly.
const std::vector<SndCurvePointDesc> kSilent = {{0.0f, -96.3f, 4}, {100.0f, -96.3f, 4}};

// Defaults are chosen to differ from the expected outcome where a set value should win.
// GlobalValue has a default of 100, full gain, yet expects 0 from the global value;
// OwnValueAtFullGainIsKept has a default of 0, silence, yet expects 1. The two full-gain cases
// differ in where the value comes from: from the default it leaves no entry, from the object
// itself it leaves one with flags 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerCrossFade,
    ::testing::Values(
        CrossFadeCase{"NoAssociation", kC, kFadeIn, 25.0f, nullptr, false, 1.0f, 0.0f, 0},
        CrossFadeCase{"NoPoints", kB, kFadeIn, 25.0f, nullptr, false, 1.0f, 0.0f, 0},
        CrossFadeCase{"SilentCurve", kA, kSilent, 25.0f, nullptr, true, 0.0f, 0.0f, 1},
        CrossFadeCase{"DefaultOfAnObjectWithoutValue", kA, kFadeIn, 25.0f, &SetOthersOnly, true,
                      kQuarterUpRatio, 1e-3f, 1},
        CrossFadeCase{"DefaultAtFullGainLeavesNoEntry", kA, kFadeIn, 100.0f, nullptr, false, 1.0f, 0.0f, 1},
        CrossFadeCase{"OwnValueAtFullGainIsKept", kA, kFadeIn, 0.0f, &SetOwn, true, 1.0f, 1e-6f, 0},
        CrossFadeCase{"GlobalValue", kA, kFadeIn, 100.0f, &SetGlobalSilent, true, 0.0f, 0.0f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayerContainerTest, DrivenParametersAddTheLayersCurves) {
  LoadContainer();
  // Volume is set for G alone and pitch globally, so one gathering for each object tells the two
  // scopes apart.
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kVolumeRtpc, 50.0f, &objectG), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kPitchRtpc, 25.0f, nullptr), SND_Success);
  CSndMuteMap map;
  // B's association has no points, which shows that being linked is enough to receive the driven
  // parameters, with no cross-fade curve needed.
  const SndAudioParams g = Gather(kB, &objectG, map);
  EXPECT_FLOAT_EQ(g.volume, -5.0f);
  EXPECT_FLOAT_EQ(g.pitch, 300.0f);
  // No curve of the layer drives this parameter, so it keeps its starting value.
  EXPECT_EQ(g.lfe, 0.0f);
  const SndAudioParams h = Gather(kB, &objectH, map);
  // H has neither its own volume value nor a global one, so the curve adds nothing, while the
  // global pitch of 25 still gives 300.
  EXPECT_FLOAT_EQ(h.volume, 0.0f) << "the other object's value is not H's";
  EXPECT_FLOAT_EQ(h.pitch, 300.0f);
  const SndAudioParams c = Gather(kC, &objectG, map);
  EXPECT_EQ(c.volume, 0.0f) << "C is not linked to the driving layer";
  map.Term();
}

} // namespace
