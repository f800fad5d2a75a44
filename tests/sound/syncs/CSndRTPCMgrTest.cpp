/*
 * Checks how the manager stores game parameter and switch values, globally and for game objects,
 * and whom it tells when they change. Tests subscribe fakes that log what they hear, set a value
 * through SetRTPCInternal or SetSwitchInternal, and compare the logs with the value run through
 * the subscriber's curve. A lookup tries the object's value first and then the global one, while
 * the default serves conversion only. The last tests let a subscriber unsubscribe from inside its
 * own notification and check that the others still hear the change. The fixture's Subscribe binds
 * every curve to the same parameter ID, so several curves on one subscriber add up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "support/sound/SndSyncFakes.h"
#include "support/sound/SndTablesFixture.h"

namespace {

using quill::test::FakeLayer;
using quill::test::FakeNode;
using quill::test::FakePlaybackInstance;
using quill::test::FakePluginParam;
using quill::test::FakeSwitchAware;

constexpr uint32_t kRtpc = 0x1234;
constexpr uint32_t kParam = 7;

// y = 10 x over 0..100.
const SndRTPCGraphPoint kTimesTen[] = {{0.0f, 0.0f, SndCurve_Linear}, {100.0f, 1000.0f, SndCurve_Linear}};
// y = x + 1 over 0..100.
const SndRTPCGraphPoint kPlusOne[] = {{0.0f, 1.0f, SndCurve_Linear}, {100.0f, 101.0f, SndCurve_Linear}};

// The bits of the switch ID are copied into the float y, not converted to a number. The segment
// has to be constant, since interpolating between two such values would yield bits that are no
// valid ID.
SndRTPCGraphPoint SwitchPoint(float x, uint32_t switchID) {
  SndRTPCGraphPoint point{x, 0.0f, SndCurve_Constant};
  std::memcpy(&point.y, &switchID, sizeof(switchID));
  return point;
}

class CSndRTPCMgrTest : public quill::test::SndTablesFixture {
protected:
  void SetUp() override {
    SndTablesFixture::SetUp();
    ASSERT_EQ(mgr.Init(), SND_Success);
  }
  void TearDown() override {
    mgr.Term();
    SndTablesFixture::TearDown();
  }

  // The point count passed on is fixed at 2, so an array given as points must hold at least two.
  // Leaving target null makes the subscription global, and a second curve on the same subscriber
  // needs its own curveID to stand beside the first.
  SNDRESULT Subscribe(void* subscriber, SndRTPCSubscriberKind kind, CSndRegisteredObj* target = nullptr,
                      const SndRTPCGraphPoint* points = kTimesTen, uint32_t curveID = 1,
                      uint32_t rtpc = kRtpc) {
    return mgr.SubscribeRTPC(subscriber, rtpc, kParam, curveID, 0, points, 2, target, kind);
  }

  CSndRTPCMgr mgr;
  CSndRegisteredObj objA{10};
  CSndRegisteredObj objB{11};
};

TEST_F(CSndRTPCMgrTest, ValuesArePerObjectWithTheGlobalValueAsFallback) {
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 2.0f, nullptr), SND_Success);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 5.0f, &objA), SND_Success);

  struct Case {
    uint32_t rtpc;
    CSndRegisteredObj* obj;
    bool found;
    float value;
    bool specific;
  };
  const Case cases[] = {
      {kRtpc, &objA, true, 5.0f, true},
      {kRtpc, &objB, true, 2.0f, false},
      {kRtpc, nullptr, true, 2.0f, false},
      {kRtpc + 1, &objA, false, 0.0f, false},
  };
  for (const Case& c : cases) {
    float value = -1.0f;
    // Starts as the opposite of the expected flag, so a call that finds a value but forgets to
    // write the flag fails the test.
    bool specific = !c.specific;
    ASSERT_EQ(mgr.GetRTPCValue(c.rtpc, c.obj, value, specific), c.found);
    if (c.found) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(specific, c.specific);
    }
  }

  // The default stands in only where no value was ever set.
  ASSERT_EQ(mgr.SetDefaultParamValue(kRtpc + 2, 40.0f), SND_Success);
  FakePluginParam param;
  ASSERT_EQ(Subscribe(&param, SndRTPCSubscriberKind::PluginParam, nullptr, kTimesTen, 1, kRtpc + 2),
            SND_Success);
  // No value was set for this parameter, so the default 40 goes through the curve: 10 * 40 = 400.
  EXPECT_FLOAT_EQ(mgr.GetRTPCConvertedValue(&param, kParam, &objA), 400.0f);
}

TEST_F(CSndRTPCMgrTest, SubscribingPushesTheCurrentValueAndSumsEveryCurve) {
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 3.0f, nullptr), SND_Success);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc + 1, 9.0f, nullptr), SND_Success);
  FakePluginParam param;
  ASSERT_EQ(Subscribe(&param, SndRTPCSubscriberKind::PluginParam), SND_Success);
  // The one call comes from subscribing itself, as the value 3 was set before there was a
  // subscriber: 10 * 3 = 30.
  ASSERT_EQ(param.calls.size(), 1u);
  EXPECT_FLOAT_EQ(param.calls[0].value, 30.0f);

  ASSERT_EQ(Subscribe(&param, SndRTPCSubscriberKind::PluginParam, nullptr, kPlusOne, 2, kRtpc + 1),
            SND_Success);
  // The push after the second subscription carries the sum of both curves: 10 * 3 from the first
  // parameter and 9 + 1 from the second.
  EXPECT_FLOAT_EQ(param.calls.back().value, 30.0f + 10.0f);
  EXPECT_FLOAT_EQ(mgr.GetRTPCConvertedValue(&param, kParam, nullptr), 40.0f);

  // A change reaches a plug-in parameter through the first curve bound to that parameter.
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc + 1, 19.0f, nullptr), SND_Success);
  // Here the pushed value is that of the changed parameter's curve alone, 19 + 1 = 20. The sum
  // with the other curve's 30 would be 50.
  EXPECT_FLOAT_EQ(param.calls.back().value, 20.0f);

  // The flag reports whether the parameter still has a curve after the removal: true once curve 2
  // is gone, because curve 1 remains, and false after that one goes too. With no curve left the
  // converted value is 0.
  bool still = false;
  mgr.UnSubscribeRTPCParam(&param, kParam, 2, &still);
  EXPECT_TRUE(still);
  mgr.UnSubscribeRTPCParam(&param, kParam, 1, &still);
  EXPECT_FALSE(still);
  EXPECT_EQ(mgr.GetRTPCConvertedValue(&param, kParam, nullptr), 0.0f);
  const size_t calls = param.calls.size();
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 4.0f, nullptr), SND_Success);
  EXPECT_EQ(param.calls.size(), calls);
}

TEST_F(CSndRTPCMgrTest, SubscribeRefusesANullSubscriberAndACurveWithoutPoints) {
  FakePluginParam param;
  EXPECT_EQ(mgr.SubscribeRTPC(nullptr, kRtpc, kParam, 1, 0, kTimesTen, 2, nullptr,
                              SndRTPCSubscriberKind::PluginParam),
            SND_InvalidParameter);
  ASSERT_EQ(Subscribe(&param, SndRTPCSubscriberKind::PluginParam), SND_Success);
  // Without points the curve of that ID is removed all the same.
  EXPECT_EQ(
      mgr.SubscribeRTPC(&param, kRtpc, kParam, 1, 0, nullptr, 0, nullptr, SndRTPCSubscriberKind::PluginParam),
      SND_InvalidParameter);
  // Counted after the refused subscription, so the comparison covers just the value change that
  // follows.
  const size_t calls = param.calls.size();
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 1.0f, nullptr), SND_Success);
  EXPECT_EQ(param.calls.size(), calls);
}

// Of three sets two are heard. The first 0.0 counts as a change because the object had no value
// yet, the second 0.0 equals the stored one and is dropped, and 1.0 arrives as 10.
TEST_F(CSndRTPCMgrTest, AnEqualValueNotifiesNobodyButAFirstValueAlways) {
  FakeNode node;
  ASSERT_EQ(Subscribe(&node, SndRTPCSubscriberKind::Node), SND_Success);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 0.0f, &objA),
            SND_Success); // first value of the object, equal to nothing before
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 0.0f, &objA), SND_Success);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 1.0f, &objA), SND_Success);
  ASSERT_EQ(node.complex.size(), 2u);
  EXPECT_FLOAT_EQ(node.complex[1].value, 10.0f);
  EXPECT_EQ(node.complex[1].gameObj, &objA);
}

TEST_F(CSndRTPCMgrTest, AGlobalChangeSparesTargetedSubscribersWithTheirOwnValue) {
  FakePluginParam paramA;
  FakePluginParam paramB;
  FakePlaybackInstance instanceA;
  FakePluginParam globalParam;
  ASSERT_EQ(Subscribe(&paramA, SndRTPCSubscriberKind::PluginParam, &objA), SND_Success);
  ASSERT_EQ(Subscribe(&paramB, SndRTPCSubscriberKind::PluginParam, &objB), SND_Success);
  ASSERT_EQ(Subscribe(&instanceA, SndRTPCSubscriberKind::PlaybackInstance, &objA), SND_Success);
  ASSERT_EQ(Subscribe(&globalParam, SndRTPCSubscriberKind::PluginParam), SND_Success);
  // Drops whatever subscribing pushed, so the counts below come from value changes alone.
  paramA.calls.clear();
  paramB.calls.clear();
  instanceA.calls.clear();
  globalParam.calls.clear();

  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 5.0f, &objA), SND_Success);
  EXPECT_EQ(paramA.calls.size(), 1u);
  EXPECT_EQ(instanceA.calls.size(), 1u);
  EXPECT_TRUE(paramB.calls.empty());
  EXPECT_TRUE(globalParam.calls.empty())
      << "an object's change does not reach an untargeted plug-in parameter";

  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 2.0f, nullptr), SND_Success);
  EXPECT_EQ(paramA.calls.size(), 1u) << "object A keeps its own value";
  EXPECT_EQ(instanceA.calls.size(), 1u);
  // Object B has no value of its own, so the subscriber bound to it follows the global 2 and gets
  // 10 * 2 = 20.
  ASSERT_EQ(paramB.calls.size(), 1u);
  EXPECT_FLOAT_EQ(paramB.calls[0].value, 20.0f);
  EXPECT_EQ(globalParam.calls.size(), 1u);
}

TEST_F(CSndRTPCMgrTest, NodesOfKindOneHearOnlyGlobalChangesAndKindTwoGetsTheObjectsToSpare) {
  FakeNode globalOnly(1);
  FakeNode node(2);
  ASSERT_EQ(Subscribe(&globalOnly, SndRTPCSubscriberKind::NodeGlobalOnly), SND_Success);
  ASSERT_EQ(Subscribe(&node, SndRTPCSubscriberKind::Node), SND_Success);
  EXPECT_EQ(globalOnly.recalcs, 1) << "subscribing pushes the current values";

  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 5.0f, &objA), SND_Success);
  EXPECT_TRUE(globalOnly.complex.empty());
  ASSERT_EQ(node.complex.size(), 1u);
  // A change for one object names that object, so no list of exceptions comes with it.
  EXPECT_FALSE(node.complex[0].hasList);

  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 2.0f, nullptr), SND_Success);
  ASSERT_EQ(globalOnly.complex.size(), 1u);
  EXPECT_FALSE(globalOnly.complex[0].hasList);
  ASSERT_EQ(node.complex.size(), 2u);
  // A null object marks a global change. The list beside it names object A, whose own 5.0 still
  // holds, so a node can leave that object as it is while applying 20 to the others.
  EXPECT_EQ(node.complex[1].gameObj, nullptr);
  EXPECT_FLOAT_EQ(node.complex[1].value, 20.0f);
  ASSERT_TRUE(node.complex[1].hasList);
  EXPECT_EQ(node.complex[1].keepOwn, std::vector<CSndRegisteredObj*>{&objA});
}

TEST_F(CSndRTPCMgrTest, ResetFallsBackToTheGlobalValueThenTheDefault) {
  FakeNode node;
  ASSERT_EQ(Subscribe(&node, SndRTPCSubscriberKind::Node), SND_Success);
  EXPECT_EQ(mgr.SetDefaultParamValue(kRtpc, 1.0f), SND_Success);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 3.0f, nullptr), SND_Success);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 8.0f, &objA), SND_Success);
  // Forget the notifications of the three set-up calls, so each reset below accounts for exactly
  // one entry.
  node.complex.clear();

  mgr.ResetRTPC(kRtpc, &objA);
  ASSERT_EQ(node.complex.size(), 1u);
  EXPECT_FLOAT_EQ(node.complex[0].value, 30.0f) << "the global 3.0, not the default";
  float value = 0.0f;
  bool specific = true;
  // The lookup still succeeds for object A, but the flag is now false: the value found is the
  // global one.
  ASSERT_TRUE(mgr.GetRTPCValue(kRtpc, &objA, value, specific));
  EXPECT_FALSE(specific);

  mgr.ResetRTPC(kRtpc, nullptr);
  ASSERT_EQ(node.complex.size(), 2u);
  EXPECT_FLOAT_EQ(node.complex[1].value, 10.0f) << "the default";
  // The default was sent to the node as 10 * 1, yet it does not count as a set value, so the
  // lookup finds nothing.
  EXPECT_FALSE(mgr.GetRTPCValue(kRtpc, nullptr, value, specific));

  mgr.ResetRTPC(kRtpc, nullptr); // nothing left to reset
  EXPECT_EQ(node.complex.size(), 2u);
}

// A layer hears the parameter by two separate routes. RegisterLayer brings the raw value for the
// cross-fade, here 4, while a subscription brings the value converted by its curve, here 40. Only
// the second route depends on the layer being active.
TEST_F(CSndRTPCMgrTest, LayersHearTheirCrossFadeParameterAndTheirCurvesWhileAChildPlays) {
  FakeLayer layer;
  FakeLayer other;
  ASSERT_EQ(mgr.RegisterLayer(kRtpc, &layer), SND_Success);
  ASSERT_EQ(mgr.RegisterLayer(kRtpc + 1, &other), SND_Success);
  ASSERT_EQ(Subscribe(&layer, SndRTPCSubscriberKind::Layer), SND_Success);
  EXPECT_EQ(layer.refreshes, 1);

  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 4.0f, &objA), SND_Success);
  ASSERT_EQ(layer.crossFades.size(), 1u);
  EXPECT_EQ(layer.crossFades[0].first, &objA);
  EXPECT_EQ(layer.crossFades[0].second, 4.0f);
  EXPECT_TRUE(other.crossFades.empty());
  ASSERT_EQ(layer.setCalls.size(), 1u);
  EXPECT_FLOAT_EQ(layer.setCalls[0].value, 40.0f);

  // With no child playing the curve value is held back, so setCalls stays at 1, but the cross-fade
  // must keep following the parameter and gets its second call.
  layer.active = false;
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 6.0f, &objA), SND_Success);
  EXPECT_EQ(layer.setCalls.size(), 1u);
  EXPECT_EQ(layer.crossFades.size(), 2u);

  // This ends the cross-fade route. The curve subscription is still there, silent because the
  // layer is inactive.
  mgr.UnregisterLayer(kRtpc, &layer);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 7.0f, &objA), SND_Success);
  EXPECT_EQ(layer.crossFades.size(), 2u);
}

TEST_F(CSndRTPCMgrTest, SwitchesArePerObjectWithTheGlobalEntryAsFallback) {
  FakeSwitchAware container;
  FakeSwitchAware elsewhere;
  ASSERT_EQ(mgr.SubscribeSwitch(&container, 100), SND_Success);
  ASSERT_EQ(mgr.SubscribeSwitch(&elsewhere, 200), SND_Success);
  EXPECT_EQ(mgr.SubscribeSwitch(nullptr, 100), SND_InvalidParameter);

  // Switch 0 is what a group reads as when neither the object nor the global entry was set.
  EXPECT_EQ(mgr.GetSwitch(100, &objA), 0u);
  EXPECT_EQ(mgr.SetSwitchInternal(100, 7, nullptr), SND_Success);
  EXPECT_EQ(mgr.SetSwitchInternal(100, 8, &objA), SND_Success);
  EXPECT_EQ(mgr.SetSwitchInternal(100, 8, &objA), SND_Success); // unchanged, told all the same
  EXPECT_EQ(mgr.GetSwitch(100, &objA), 8u);
  EXPECT_EQ(mgr.GetSwitch(100, &objB), 7u);
  // Three sets gave three calls, the repeated 8 included. Switches differ in this from game
  // parameters, where an equal value is dropped.
  ASSERT_EQ(container.calls.size(), 3u);
  EXPECT_EQ(container.calls[2], std::make_pair(8u, &objA));
  EXPECT_TRUE(elsewhere.calls.empty());

  // A second subscription replaces the first.
  ASSERT_EQ(mgr.SubscribeSwitch(&container, 200), SND_Success);
  // The container has moved to group 200, so a change in group 100 must no longer reach it and its
  // count stays at 3.
  EXPECT_EQ(mgr.SetSwitchInternal(100, 9, &objA), SND_Success);
  EXPECT_EQ(container.calls.size(), 3u);
}

TEST_F(CSndRTPCMgrTest, ABoundSwitchGroupChangesForAnObjectOnlyWhenTheConvertedSwitchChanges) {
  // The constant segments give 501 for values from 0 up to 50, and 502 from there on.
  const SndRTPCGraphPoint points[] = {SwitchPoint(0.0f, 501), SwitchPoint(50.0f, 502)};
  // This one subscribes before the group is bound to the parameter and the next one after it. Both
  // must end up hearing the same converted switches.
  FakeSwitchAware plain;
  ASSERT_EQ(mgr.SubscribeSwitch(&plain, 100), SND_Success);
  ASSERT_EQ(mgr.AddSwitchRTPC(100, kRtpc, points, 2), SND_Success);
  FakeSwitchAware member;
  ASSERT_EQ(mgr.SubscribeSwitch(&member, 100), SND_Success);
  EXPECT_EQ(mgr.SubscribeSwitch(nullptr, 100), SND_InvalidParameter) << "no null member of a bound group";

  struct Step {
    float value;
    CSndRegisteredObj* obj;
    size_t callsAfter;
  };
  const Step steps[] = {
      {10.0f, &objA, 1},   // first value: 501
      {20.0f, &objA, 1},   // still 501
      {60.0f, &objA, 2},   // 502
      {70.0f, nullptr, 2}, // a global change re-evaluates nothing
  };
  for (const Step& step : steps) {
    // The two subscribers are compared after each step. Moving from 10 to 20 stays inside the
    // first segment, so nothing is told although the parameter changed.
    EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, step.value, step.obj), SND_Success);
    EXPECT_EQ(member.calls.size(), step.callsAfter) << step.value;
    EXPECT_EQ(plain.calls.size(), step.callsAfter) << "the plain subscriber joined the bound group";
  }
  EXPECT_EQ(member.calls.back(), std::make_pair(502u, &objA));
  // While the group is bound a switch is computed from the parameter when asked for: object A has
  // its own 60, object B falls back to the global 70, and both lie past 50.
  EXPECT_EQ(mgr.GetSwitch(100, &objA), 502u);
  EXPECT_EQ(mgr.GetSwitch(100, &objB), 502u) << "objects without a value read the global 70";

  // Once unbound, the group takes direct sets again, and the member hears them without subscribing
  // anew.
  mgr.RemoveSwitchRTPC(100);
  EXPECT_EQ(mgr.SetSwitchInternal(100, 9, &objB), SND_Success);
  EXPECT_EQ(member.calls.back(), std::make_pair(9u, &objB));
  EXPECT_EQ(mgr.GetSwitch(100, &objB), 9u);
}

TEST_F(CSndRTPCMgrTest, UnregisteringAnObjectForgetsItsValuesSwitchesAndTargetedSubscriptions) {
  FakePluginParam targeted;
  ASSERT_EQ(Subscribe(&targeted, SndRTPCSubscriberKind::PluginParam, &objA), SND_Success);
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 5.0f, &objA), SND_Success);
  EXPECT_EQ(mgr.SetSwitchInternal(100, 7, nullptr), SND_Success);
  EXPECT_EQ(mgr.SetSwitchInternal(100, 8, &objA), SND_Success);
  const size_t calls = targeted.calls.size();

  mgr.UnregisterGameObject(&objA);
  EXPECT_EQ(targeted.calls.size(), calls) << "nothing is notified";
  // The object's own 8 is forgotten, so the lookup falls back to the global 7.
  EXPECT_EQ(mgr.GetSwitch(100, &objA), 7u);
  float value = 0.0f;
  bool specific = false;
  // No global value was set for the parameter, so with the object's 5.0 gone there is nothing left
  // to find.
  EXPECT_FALSE(mgr.GetRTPCValue(kRtpc, &objA, value, specific));
  EXPECT_EQ(mgr.GetRTPCConvertedValue(&targeted, kParam, &objA), 0.0f);
  // Any global change would reach a subscriber whose object has no value, so the unchanged count
  // shows that the targeted subscription itself is gone.
  EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 6.0f, nullptr), SND_Success);
  EXPECT_EQ(targeted.calls.size(), calls);
}

} // namespace

namespace {

// Leaves in the middle of being told, as a plug-in being torn down would.
class LeavingParam final : public SND::ISndRTPCSubscriber {
public:
  // Counts before leaving, so the call in which it unsubscribes is included. The manager is still
  // walking its subscribers at that moment and must cope with the entry vanishing.
  SNDRESULT SetParam(int16_t, const void*, uint32_t) override {
    ++calls;
    if (leaveOnCall && mgr != nullptr) {
      mgr->UnSubscribeAll(this);
    }
    return SND_Success;
  }
  CSndRTPCMgr* mgr = nullptr;
  bool leaveOnCall = false;
  int calls = 0;
};

TEST_F(CSndRTPCMgrTest, ASubscriberLeavingWhileToldCostsTheOthersNoNotification) {
  // Subscribers are told in address order: whichever one leaves, every other one must
  // still hear the change, and the one that left must not be told again.
  constexpr int kCount = 5;
  for (int leaver = 0; leaver < kCount; ++leaver) {
    // Array elements have rising addresses, so index i is also the i-th to be told, and the outer
    // loop tries the leaver in every place from first to last.
    LeavingParam params[kCount];
    for (LeavingParam& param : params) {
      param.mgr = &mgr;
      ASSERT_EQ(Subscribe(&param, SndRTPCSubscriberKind::PluginParam), SND_Success);
      // From the second round on a global value of 50 is left over and may be pushed on
      // subscribing, so the count starts again here.
      param.calls = 0;
    }
    params[leaver].leaveOnCall = true;
    // The values 1 to 5 differ from the 50 that the previous round left behind. An equal value
    // would be dropped and nobody would hear it.
    EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, static_cast<float>(leaver + 1), nullptr), SND_Success);
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(params[i].calls, 1) << "leaver " << leaver << ", subscriber " << i;
    }
    EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, 50.0f, nullptr), SND_Success);
    EXPECT_EQ(params[leaver].calls, 1) << "the one that left hears nothing more";
    // The manager holds plain pointers into this array, which dies at the end of the round, so all
    // five are removed. For the one that already left the call must do no harm.
    for (LeavingParam& param : params) {
      mgr.UnSubscribeAll(&param);
    }
  }
}

} // namespace

TEST_F(CSndRTPCMgrTest, ASwitchSubscriberLeavingWhileToldCostsTheOthersNothing) {
  constexpr uint32_t kSwitchGroup = 77;
  // The helper gets three callables: one to subscribe a client, one to remove it and one that
  // triggers a change. The clients it makes do the leaving.
  uint32_t nextSwitch = 1;
  quill::test::ExpectNoSwitchClientSkipped(
      [&](CSndSwitchAware* s) { return mgr.SubscribeSwitch(s, kSwitchGroup, true); },
      [&](CSndSwitchAware* s) { mgr.UnSubscribeSwitch(s); },
      [&] { EXPECT_EQ(mgr.SetSwitchInternal(kSwitchGroup, ++nextSwitch, nullptr), SND_Success); });
}

TEST_F(CSndRTPCMgrTest, ABoundGroupMemberLeavingWhileToldCostsTheOthersNothing) {
  constexpr uint32_t kSwitchGroup = 77;
  const SndRTPCGraphPoint points[] = {SwitchPoint(0.0f, 501), SwitchPoint(50.0f, 502)};
  ASSERT_EQ(mgr.AddSwitchRTPC(kSwitchGroup, kRtpc, points, 2), SND_Success);
  // The first change goes to 60 and the next back to 10, crossing the step at 50 each time. A move
  // within one segment would leave the switch as it was and tell no one.
  float value = 10.0f;
  quill::test::ExpectNoSwitchClientSkipped(
      [&](CSndSwitchAware* s) { return mgr.SubscribeSwitch(s, kSwitchGroup); },
      [&](CSndSwitchAware* s) { mgr.UnSubscribeSwitch(s); },
      [&] {
        // Each change moves the object's converted switch.
        value = value < 50.0f ? 60.0f : 10.0f;
        EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, value, &objA), SND_Success);
      });
  mgr.RemoveSwitchRTPC(kSwitchGroup);
}

// A layer on the game parameter that tells a switch client when it hears its change.
class TellingLayer final : public CSndLayer {
public:
  explicit TellingLayer(CSndSwitchAware* client) : m_client(client) {}
  bool HasActiveChild() override { return false; }
  void SetRTPC(SndRTPCSubscription*, uint32_t, uint32_t, float, CSndRegisteredObj*,
               const SndGameObjList*) override {}
  // Passes the layer's notification on as a switch call, so the shared switch client helper can
  // test layers too. The switch ID 0 carries no meaning here, as the call itself is what gets
  // counted.
  void NotifyActiveChildren(CSndRegisteredObj* gameObj, float) override { m_client->SetSwitch(0, gameObj); }
  void ForgetCrossFade(CSndRegisteredObj*) override {}
  void RefreshActiveChildren() override {}

private:
  CSndSwitchAware* m_client;
};

TEST_F(CSndRTPCMgrTest, ALayerLeavingWhileToldCostsTheOthersNothing) {
  // The layers are owned here until the test body ends, even after they are unregistered. Their
  // addresses stay the same while the vector grows, so the manager's and the map's pointers hold.
  std::vector<std::unique_ptr<TellingLayer>> layers;
  std::map<CSndSwitchAware*, TellingLayer*> layerOf;
  // Raised by 1 for every change, because a value equal to the stored one would not be sent out.
  float value = 0.0f;
  quill::test::ExpectNoSwitchClientSkipped(
      [&](CSndSwitchAware* s) {
        layers.push_back(std::make_unique<TellingLayer>(s));
        layerOf[s] = layers.back().get();
        return mgr.RegisterLayer(kRtpc, layers.back().get());
      },
      [&](CSndSwitchAware* s) { mgr.UnregisterLayer(kRtpc, layerOf[s]); },
      [&] { EXPECT_EQ(mgr.SetRTPCInternal(kRtpc, value += 1.0f, &objA), SND_Success); });
}
