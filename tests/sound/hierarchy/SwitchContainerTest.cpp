// Switch containers from writer-made items: the package each value plays, the default,
// first-time-only children and the history that counts them, the requests kept with
// continuous validation and what a change of the value does to them (children stopped
// with a fade or left to end, faded in, kept across), a state group used as the switch,
// actions that drop requests, and a container that still follows a bound group's change
// when a member before it leaves while told.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"
#include "support/sound/SndSyncFakes.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using quill::tools::SndSwitchChildParamsDesc;
using quill::tools::SndSwitchContainerDesc;

// Each test builds one container from a description, sets the group's value and compares what the
// children were asked for with an expected list. The children write to one shared log, so the
// order between them is checked as well as the fades. Dry holds A and B, wet holds B and C, and
// the default's package holds D alone; B, being in both of the first two, shows what happens to a
// child that a change could keep. A value must be set before the play that is meant to use it, and
// Take must empty the log between steps.
constexpr SndUniqueID kContainer = 600;
constexpr uint32_t kGroup = 70;
constexpr uint32_t kDry = 71;
constexpr uint32_t kWet = 72;
constexpr uint32_t kOther = 73;
constexpr SndUniqueID kA = 51; // dry
constexpr SndUniqueID kB = 52; // dry and wet
constexpr SndUniqueID kC = 53; // wet
constexpr SndUniqueID kD = 54; // the default's

// What a child was asked for, in one log shared by all children.
struct ChildEvent {
  enum class Kind { Play, Stop, PlayToEnd, Prepare, Unprepare };
  Kind kind;
  SndUniqueID child;
  uint32_t timeMs; // the fade-in of a play, the fade-out of a stop
  // The defaulted comparison includes timeMs, so a right child with a wrong fade still fails.
  bool operator==(const ChildEvent&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChildEvent.
void PrintTo(const ChildEvent& e, std::ostream* os) {
  // The names are indexed by the value of Kind; a kind added or moved there needs the same change
  // here.
  static const char* const kKinds[] = {"play", "stop", "play to end", "prepare", "unprepare"};
  *os << kKinds[static_cast<int>(e.kind)] << " " << e.child << " (" << e.timeMs << " ms)";
}

// A child that logs its requests instead of making sound. It keeps the log by reference, so the
// log has to outlive it; the fixture owns both and releases the children in TearDown, before its
// members go.
class LoggedChild final : public CSndParameterNode {
public:
  LoggedChild(SndUniqueID id, std::vector<ChildEvent>& log) : CSndParameterNode(id), m_log(log) {}
  static LoggedChild* Create(SndUniqueID id, std::vector<ChildEvent>& log) {
    auto* const node = SndNew<LoggedChild>(g_DefaultPoolId, id, log);
    // The bank item names its children by ID, so each child has to be in the table before a
    // container is read.
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    return node;
  }
  uint32_t GetCategory() const override { return 3; }
  SNDRESULT Play(SndPlaybackParams& params) override {
    m_log.push_back({ChildEvent::Kind::Play, GetID(), params.transitionMs});
    return SND_Success;
  }
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override {
    // Only stops are logged. Other actions succeed silently, so an empty log does not prove that
    // no pause or break reached the child.
    if (params.kind == SndNodeActionKind::Stop) {
      m_log.push_back({ChildEvent::Kind::Stop, GetID(), params.transitionMs});
    }
    return SND_Success;
  }
  void PlayToEnd(CSndRegisteredObj*, SndUniqueID, SndPlayingID) override {
    m_log.push_back({ChildEvent::Kind::PlayToEnd, GetID(), 0});
  }
  SNDRESULT PrepareData() override {
    // A refused preparation is not logged, so the failing child is absent from the expected lists
    // and only the undoing of the others shows.
    if (failPrepare) {
      return SND_InsufficientMemory;
    }
    m_log.push_back({ChildEvent::Kind::Prepare, GetID(), 0});
    return SND_Success;
  }
  void UnPrepareData() override { m_log.push_back({ChildEvent::Kind::Unprepare, GetID(), 0}); }

  bool failPrepare = false;

private:
  std::vector<ChildEvent>& m_log;
};

ChildEvent Played(SndUniqueID id, uint32_t fadeIn = 0) {
  return {ChildEvent::Kind::Play, id, fadeIn};
}
ChildEvent Stopped(SndUniqueID id, uint32_t fadeOut) {
  return {ChildEvent::Kind::Stop, id, fadeOut};
}
ChildEvent Ended(SndUniqueID id) {
  return {ChildEvent::Kind::PlayToEnd, id, 0};
}
ChildEvent Prepared(SndUniqueID id) {
  return {ChildEvent::Kind::Prepare, id, 0};
}
ChildEvent Unprepared(SndUniqueID id) {
  return {ChildEvent::Kind::Unprepare, id, 0};
}

// The description most tests start from. In childParams the two booleans are first-time-only and
// continue-across-a-change, then come the stop mode, the fade-out and the fade-in. Mode 1 stops
// with the fade-out, mode 0 lets the child play to its end: A stops over 300 ms, C is left to end
// and fades in over 250 ms. D has no entry and so gets zeros, and B's entry comes last although B
// is the second child, since entries are matched by ID.
SndSwitchContainerDesc Desc(bool validation) {
  SndSwitchContainerDesc desc;
  desc.groupID = kGroup;
  desc.defaultSwitch = kOther;
  desc.continuousValidation = validation;
  desc.children = {kA, kB, kC, kD};
  desc.packages = {{kDry, {kA, kB}}, {kWet, {kB, kC}}, {kOther, {kD}}};
  desc.childParams = {
      {kA, false, false, 1, 300, 0}, {kC, false, false, 0, 0, 250}, {kB, false, true, 1, 100, 40}};
  return desc;
}

class SwitchContainerTest : public quill::test::HierarchyFrameTest {
protected:
  // The base set-up has to run first, as the children need its pool and index. The children exist
  // before any container is made, because reading an item attaches them.
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    for (SndUniqueID id : {kA, kB, kC, kD}) {
      children.push_back(LoggedChild::Create(id, log));
    }
    object = Register(1);
    // The same ID is also registered as a state group, for the container that follows a state
    // instead of a switch.
    ASSERT_EQ(engine->stateMgr->AddStateGroup(kGroup), SND_Success);
  }
  void TearDown() override {
    // This setting is global and would otherwise change how containers prepare in the tests that
    // follow.
    g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed = false;
    // The container goes before the children, since Drop has to detach them while they are still
    // alive.
    Drop();
    for (LoggedChild* child : children) {
      child->Release();
    }
    HierarchyFrameTest::TearDown();
  }
  // The null check lets a test drop the container early and TearDown call this again.
  void Drop() {
    if (container != nullptr) {
      container->RemoveAllChildren(); // each child holds a reference on it
      container->Release();
      container = nullptr;
    }
  }

  // Writes the description as bank bytes and reads them into a new container, returning the result
  // of the read. The member is set even when the read fails, so Drop still frees a refused
  // container. A second call without a Drop between would lose the first container.
  SNDRESULT Make(const SndSwitchContainerDesc& desc) {
    const quill::tools::SndBankItemDesc item = quill::tools::SwitchContainerItem(kContainer, desc);
    container = CSndSwitchContainer::Create(kContainer);
    EXPECT_NE(container, nullptr);
    return container->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false);
  }
  SNDRESULT PlayFor(CSndRegisteredObj* gameObj, SndPlayingID playingID = 9) {
    SndPlaybackParams params;
    params.gameObj = gameObj;
    params.playingID = playingID;
    return container->Play(params);
  }
  // The change reaches the containers that follow it before this returns, so a test can look at
  // the log at once.
  void SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) {
    ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, switchID, gameObj), SND_Success);
  }
  // Hands out the events since the last call and leaves the log empty, so each expectation covers
  // one step only.
  std::vector<ChildEvent> Take() {
    std::vector<ChildEvent> taken;
    taken.swap(log);
    return taken;
  }

  std::vector<ChildEvent> log;
  std::vector<LoggedChild*> children;
  CSndSwitchContainer* container = nullptr;
  CSndRegisteredObj* object = nullptr;
};

TEST_F(SwitchContainerTest, ReadsItsGroupPackagesAndChildParameters) {
  ASSERT_EQ(Make(Desc(true)), SND_Success);
  EXPECT_EQ(container->GetCategory(), 4u);
  EXPECT_EQ(container->GetGroupID(), kGroup);
  EXPECT_EQ(container->GetGroupType(), CSndSwitchContainer::kSwitchGroup);
  EXPECT_EQ(container->GetDefaultSwitch(), kOther);
  EXPECT_TRUE(container->GetContinuousValidation());
  EXPECT_EQ(container->GetNumChildren(), 4u);
  EXPECT_EQ(container->GetNumPackages(), 3u);
  ASSERT_NE(container->GetPackage(kWet), nullptr);
  EXPECT_EQ(container->GetPackage(kWet)->Count(), 2u);
  const SndSwitchChildParams b = container->GetChildParams(kB);
  EXPECT_EQ(b.fadeOutMs, 100u);
  EXPECT_EQ(b.fadeInMs, 40u);
  // The flags combine the continue bit with the stop mode, here 1.
  EXPECT_EQ(b.flags, SndSwitchChildParams::kContinue | 1);
  EXPECT_EQ(container->GetChildParams(kD).flags, 0u) << "a child without parameters";
  container->RemoveChild(kB);
  EXPECT_EQ(container->GetChildParams(kB).fadeOutMs, 0u) << "its parameters went with it";
}

// One way to spoil the standard description and the result the read must then give. The edit is a
// plain function pointer, so its lambdas cannot capture anything.
struct RefusalCase {
  const char* name;
  void (*edit)(SndSwitchContainerDesc&);
  SNDRESULT result;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchContainerRefusalTest : public SwitchContainerTest,
                                   public ::testing::WithParamInterface<RefusalCase> {};

// Children may already be attached when the read meets the bad part, so a refusal has to detach
// them; otherwise they would keep pointing to a container that is about to go.
TEST_P(SwitchContainerRefusalTest, RefusesTheItemAndLetsItsChildrenGo) {
  SndSwitchContainerDesc desc = Desc(false);
  GetParam().edit(desc);
  EXPECT_EQ(Make(desc), GetParam().result);
  for (LoggedChild* child : children) {
    EXPECT_EQ(child->GetParentNode(), nullptr);
  }
}

// The "extra" numbers announce more entries than the bytes hold, so the reader has to stop at the
// end of the item instead of following the count. With four-byte IDs, 1 << 30 children come to
// 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so a check that multiplies in 32 bits would
// let it pass.
INSTANTIATE_TEST_SUITE_P(
    Items, SwitchContainerRefusalTest,
    ::testing::Values(RefusalCase{"an_unknown_group_type", [](SndSwitchContainerDesc& d) { d.groupType = 2; },
                                  SND_InvalidParameter},
                      RefusalCase{"a_child_0_in_a_package",
                                  [](SndSwitchContainerDesc& d) { d.packages[0].children.push_back(0); },
                                  SND_InvalidParameter},
                      RefusalCase{"a_child_twice_in_a_package",
                                  [](SndSwitchContainerDesc& d) { d.packages[1].children.push_back(kC); },
                                  static_cast<SNDRESULT>(57)},
                      RefusalCase{"packages_past_the_end",
                                  [](SndSwitchContainerDesc& d) { d.extraPackages = 100000; }, SND_Fail},
                      RefusalCase{"package_children_past_the_end",
                                  [](SndSwitchContainerDesc& d) { d.packages[2].extraChildren = 1u << 30; },
                                  SND_Fail},
                      RefusalCase{"child_parameters_past_the_end",
                                  [](SndSwitchContainerDesc& d) { d.extraChildParams = 1000; }, SND_Fail}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchContainerTest, PlaysThePackageOfTheCurrentValueElseTheDefault) {
  ASSERT_EQ(Make(Desc(false)), SND_Success);
  // The value is kept per game object and looked up when the container plays. The children then
  // start in the order in which the package lists them.
  SetSwitch(kWet, object);
  EXPECT_EQ(PlayFor(object), SND_Success);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kB), Played(kC)}));
  SetSwitch(999, object);
  EXPECT_EQ(PlayFor(object), SND_Success);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kD)})) << "the default switch's package";
  // Now neither the current value 999 nor the default 998 has a package, so the play fails without
  // touching a child.
  container->SetDefaultSwitch(998);
  EXPECT_EQ(PlayFor(object), SND_Fail) << "no package and no default package";
  EXPECT_TRUE(Take().empty());
}

TEST_F(SwitchContainerTest, APackageEntryThatIsNotAChildIsSkipped) {
  SndSwitchContainerDesc desc = Desc(true);
  desc.children = {kA, kB};
  // The dry package lists the container itself and C. Both IDs belong to existing nodes, but
  // neither is a child here, so finding a node in the table is not enough: its parent has to be
  // this container. Playing its own ID would make the container call itself.
  desc.packages = {{kDry, {kContainer, kA, kC}}, {kWet, {kContainer}}};
  ASSERT_EQ(Make(desc), SND_Success);
  SetSwitch(kDry, object);
  EXPECT_EQ(PlayFor(object), SND_Success);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kA)}));
  SetSwitch(kWet, object);
  // Only A had started, so only A stops. C was skipped at the play and is skipped here too, and
  // wet has nothing to start.
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Stopped(kA, 300)}));
}

TEST_F(SwitchContainerTest, AFirstTimeOnlyChildPlaysAgainAfterTheSwitchMovesAwayAndBack) {
  SndSwitchContainerDesc desc = Desc(false);
  // This replaces the standard parameters, so A is marked first-time-only and the other children
  // have none.
  desc.childParams = {{kA, true, false, 0, 0, 0}};
  ASSERT_EQ(Make(desc), SND_Success);
  SetSwitch(kDry, object);
  PlayFor(object);
  PlayFor(object);
  // The first play gives A and B, the second only B, since A has already played for this value.
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kA), Played(kB), Played(kB)}));
  SetSwitch(kWet, object);
  // Wet is played before the value returns to dry, so what is shown is a move away that a play has
  // seen.
  PlayFor(object);
  SetSwitch(kDry, object);
  PlayFor(object);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kB), Played(kC), Played(kA), Played(kB)}));
}

TEST_F(SwitchContainerTest, WithoutValidationAChangeTouchesNothing) {
  ASSERT_EQ(Make(Desc(false)), SND_Success);
  SetSwitch(kDry, object);
  PlayFor(object);
  Take();
  SetSwitch(kWet, object);
  EXPECT_TRUE(Take().empty());
  // Without validation a play leaves no request behind, so a later change has nothing to act on.
  EXPECT_EQ(container->GetNumActiveRequests(), 0u);
  PlayFor(object);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kB), Played(kC)})) << "the next play takes the new value";
}

TEST_F(SwitchContainerTest, AChangeStopsTheOldChildrenStartsTheNewAndKeepsThoseMarkedToContinue) {
  ASSERT_EQ(Make(Desc(true)), SND_Success);
  SetSwitch(kDry, object);
  PlayFor(object);
  // With validation the play is kept as a request, and this is what a later change of the value
  // works from.
  EXPECT_EQ(container->GetNumActiveRequests(), 1u);
  EXPECT_TRUE(container->IsActive());
  Take();
  SetSwitch(kWet, object);
  // A stops with its fade-out; B, in both packages and marked, plays on untouched; C
  // fades in.
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Stopped(kA, 300), Played(kC, 250)}));
  SetSwitch(kWet, object);
  EXPECT_TRUE(Take().empty()) << "the same value changes nothing";
  SetSwitch(kOther, object);
  // C is left to end; B is not in the new package and stops with its fade.
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Stopped(kB, 100), Ended(kC), Played(kD)}));

  // The kind stays at its default, and the request is dropped below, so the default acts as a
  // stop.
  SndNodeActionParams stop;
  stop.gameObj = object;
  container->ExecuteAction(stop);
  EXPECT_EQ(container->GetNumActiveRequests(), 0u);
  EXPECT_FALSE(container->IsActive());
  // Throws away what the stop itself made the children log, so the next check sees only the effect
  // of the change.
  Take();
  SetSwitch(kDry, object);
  EXPECT_TRUE(Take().empty()) << "a stopped request is no longer followed";
}

// A value the container does not list plays the default switch's package; a change away
// from it reaches the children that package started, as a change away from a listed
// value reaches its own.
struct UnlistedChangeCase {
  const char* name;
  bool defaultChildContinues; // the default's child marked to continue, stopped with a fade
  uint32_t from;
  uint32_t to;
  std::vector<ChildEvent> expected;
};

void PrintTo(const UnlistedChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchContainerUnlistedChangeTest : public SwitchContainerTest,
                                          public ::testing::WithParamInterface<UnlistedChangeCase> {};

TEST_P(SwitchContainerUnlistedChangeTest, TheDefaultsChildrenAreTheOldOnes) {
  const UnlistedChangeCase& c = GetParam();
  SndSwitchContainerDesc desc = Desc(true);
  if (c.defaultChildContinues) {
    // Marks D to continue across a change, and to stop over 60 ms when a change does not keep it.
    // Without this entry D has stop mode 0 and is left to end.
    desc.childParams.push_back({kD, false, true, 1, 60, 0});
  }
  ASSERT_EQ(Make(desc), SND_Success);
  SetSwitch(c.from, object);
  EXPECT_EQ(PlayFor(object), SND_Success);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kD)}));
  SetSwitch(c.to, object);
  EXPECT_EQ(Take(), c.expected);
}

// Neither value has a package, so both resolve to the default's. A change between them swaps a
// package for itself, and whether D is kept or restarted depends only on its mark.
constexpr uint32_t kUnlisted = 999;
constexpr uint32_t kAlsoUnlisted = 998;

// B's 40 ms fade-in appears when a change starts it, while a direct play of the same package
// starts it with 0. From 999 to kOther the package stays D's, so a marked D gives an empty list;
// an unmarked D is left to end and started again.
INSTANTIATE_TEST_SUITE_P(
    Changes, SwitchContainerUnlistedChangeTest,
    ::testing::Values(
        UnlistedChangeCase{"ToAListedValue", false, kUnlisted, kDry, {Ended(kD), Played(kA), Played(kB, 40)}},
        UnlistedChangeCase{
            "ToAListedValueWithAFade", true, kUnlisted, kDry, {Stopped(kD, 60), Played(kA), Played(kB, 40)}},
        UnlistedChangeCase{"ToTheDefaultItselfKeepsAChildMarkedToContinue", true, kUnlisted, kOther, {}},
        UnlistedChangeCase{
            "ToAnotherUnlistedValueKeepsAChildMarkedToContinue", true, kUnlisted, kAlsoUnlisted, {}},
        UnlistedChangeCase{"ToAnotherUnlistedValueRestartsAnUnmarkedChild",
                           false,
                           kUnlisted,
                           kAlsoUnlisted,
                           {Ended(kD), Played(kD)}},
        UnlistedChangeCase{
            "FromTheDefaultToAnUnlistedValue", false, kOther, kUnlisted, {Ended(kD), Played(kD)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchContainerTest, PausesMarkRequestsAndBreaksOfOtherPlaysLeaveThem) {
  ASSERT_EQ(Make(Desc(true)), SND_Success);
  PlayFor(object, 9);
  PlayFor(object, 10);
  // The game object is left unset, so requests are picked by playing ID alone: 11 matches neither
  // play, 10 matches one of the two.
  SndNodeActionParams action;
  action.kind = SndNodeActionKind::Break;
  action.playingID = 11;
  container->ExecuteAction(action);
  EXPECT_EQ(container->GetNumActiveRequests(), 2u);
  action.playingID = 10;
  container->ExecuteAction(action);
  EXPECT_EQ(container->GetNumActiveRequests(), 1u);
  // With no exceptions listed, the stop applies to the request that is left.
  SndNodeActionExceptParams except;
  except.kind = SndNodeActionKind::Stop;
  container->ExecuteActionExcept(except);
  EXPECT_EQ(container->GetNumActiveRequests(), 0u);
}

TEST_F(SwitchContainerTest, AStateGroupContainerFollowsTheState) {
  SndSwitchContainerDesc desc = Desc(true);
  desc.groupType = CSndSwitchContainer::kStateGroup;
  ASSERT_EQ(Make(desc), SND_Success);
  // A state is set without a game object, yet the play for an object follows it.
  g_pStateMgr->SetStateInternal(kGroup, kDry, true, false);
  PlayFor(object);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kA), Played(kB)}));
  g_pStateMgr->SetStateInternal(kGroup, kWet, true, false);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Stopped(kA, 300), Played(kC, 250)}));
  // The group lives on after the container, so the container has to leave it on the way out;
  // otherwise the next change would call into freed memory.
  Drop();
  g_pStateMgr->SetStateInternal(kGroup, kDry, true, false);
  EXPECT_TRUE(Take().empty()) << "a container gone is no longer told";
}

TEST_F(SwitchContainerTest, FollowsABoundGroupsChangeWhenAMemberBeforeItLeavesWhileTold) {
  // The y of such a graph carries a switch ID as raw bits. Converting 71 to 71.0f would give
  // different bits and so another ID, hence the copy of the bytes into the float.
  const auto point = [](float x, uint32_t switchID) {
    SndRTPCGraphPoint p{x, 0.0f, SndCurve_Constant};
    std::memcpy(&p.y, &switchID, sizeof(switchID));
    return p;
  };
  // With constant segments, values from 0 up to 50 give dry and values from 50 on give wet, so 10
  // selects dry and 80 selects wet.
  const SndRTPCGraphPoint points[] = {point(0.0f, kDry), point(50.0f, kWet)};
  constexpr uint32_t kRtpc = 300;
  ASSERT_EQ(g_pRTPCMgr->AddSwitchRTPC(kGroup, kRtpc, points, 2), SND_Success);
  quill::test::LeavingSwitchAware leaver;
  // The leaver subscribes before Make, so it stands before the container in the group. Its removal
  // during the call moves the entries after it, which is where a plain index walk would skip the
  // container.
  ASSERT_EQ(g_pRTPCMgr->SubscribeSwitch(&leaver, kGroup), SND_Success);
  ASSERT_EQ(Make(Desc(true)), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kRtpc, 10.0f, object), SND_Success);
  Take();
  // Told before the container, the member leaves at the next change.
  leaver.onSwitch = [&] { g_pRTPCMgr->UnSubscribeSwitch(&leaver); };
  PlayFor(object);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Played(kA), Played(kB)}));
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kRtpc, 80.0f, object), SND_Success);
  // It heard the change to dry and the one to wet, and left during the second.
  EXPECT_EQ(leaver.heard, 2);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Stopped(kA, 300), Played(kC, 250)}));
  // The leaver is already out, so this repeats the removal before it goes out of scope.
  g_pRTPCMgr->UnSubscribeSwitch(&leaver);
  Drop();
  g_pRTPCMgr->RemoveSwitchRTPC(kGroup);
}

TEST_F(SwitchContainerTest, WithoutThePreparationModeEveryChildIsPrepared) {
  ASSERT_EQ(Make(Desc(false)), SND_Success);
  EXPECT_EQ(container->PrepareData(), SND_Success);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Prepared(kA), Prepared(kB), Prepared(kC), Prepared(kD)}));
  // C is the third child: A and B succeed, C fails, and D is never reached. The two that succeeded
  // are then unprepared in the same order.
  children[2]->failPrepare = true;
  EXPECT_EQ(container->PrepareData(), SND_InsufficientMemory);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Prepared(kA), Prepared(kB), Unprepared(kA), Unprepared(kB)}))
      << "what it prepared is undone";
}

TEST_F(SwitchContainerTest, ThePreparationModePreparesOnlyListedSwitchesAndRollsBackAFailure) {
  g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed = true;
  ASSERT_EQ(Make(Desc(false)), SND_Success);
  // The value is listed before the container prepares, so the container has to look up what is
  // already listed, not only hear of later additions.
  ASSERT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, kGroup, kDry, true), SND_Success);
  EXPECT_EQ(container->PrepareData(), SND_Success);
  EXPECT_TRUE(container->IsPrepared());
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Prepared(kA), Prepared(kB)})) << "the dry package alone";
  EXPECT_EQ(container->PrepareData(), SND_Success);
  EXPECT_TRUE(Take().empty()) << "prepared once";

  // A later switch of the group reaches the container; a failure is undone and told.
  children[2]->failPrepare = true;
  EXPECT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, kGroup, kWet, true), SND_InsufficientMemory);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Prepared(kB), Unprepared(kB)}));
  children[2]->failPrepare = false;
  EXPECT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, kGroup, kWet, true), SND_Success);
  // B is in both packages and is prepared once for each. Its requests balance: one for dry, one
  // for wet after the undone attempt, one given back with dry and the last by UnPrepareData.
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Prepared(kB), Prepared(kC)}));
  EXPECT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, kGroup, kDry, false), SND_Success);
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Unprepared(kA), Unprepared(kB)}));

  container->UnPrepareData();
  EXPECT_FALSE(container->IsPrepared());
  EXPECT_EQ(Take(), (std::vector<ChildEvent>{Unprepared(kB), Unprepared(kC)}))
      << "the wet package, still listed";
  EXPECT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, kGroup, kOther, true), SND_Success);
  EXPECT_TRUE(Take().empty()) << "no longer a member of the group";

  // A prepared container that goes leaves the group.
  EXPECT_EQ(container->PrepareData(), SND_Success);
  Take();
  // Wet and the default's value are still listed and the container is prepared, so only its own
  // departure can keep the next listing from reaching it.
  Drop();
  EXPECT_EQ(g_pStateMgr->PrepareGameSync(SndGroupType::Switch, kGroup, kDry, true), SND_Success);
  EXPECT_TRUE(Take().empty());
}

struct WaitingPlayCase {
  const char* name;
  SndUniqueID waiting; // the node whose play waits, for the object and for another
  std::vector<ChildEvent> heard;
};

void PrintTo(const WaitingPlayCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchContainerWaitingPlayTest : public SwitchContainerTest,
                                       public ::testing::WithParamInterface<WaitingPlayCase> {};

// A play of an old package's child still waiting for the object is dropped with the
// change; one for another object stays. A node the package lists that is not a child of
// the container is none of the container's: its waiting plays stay.
TEST_P(SwitchContainerWaitingPlayTest, AChangeDropsTheOldChildrensWaitingPlaysForTheObject) {
  const WaitingPlayCase& c = GetParam();
  SndSwitchContainerDesc desc = Desc(true);
  desc.children = {kA, kB};
  // Dry also lists C, a real node outside this container. It gives the second case a waiting play
  // that the change has to leave alone.
  desc.packages = {{kDry, {kA, kB, kC}}, {kWet, {kB}}};
  ASSERT_EQ(Make(desc), SND_Success);
  CSndRegisteredObj* const other = Register(2);
  SetSwitch(kDry, object);
  PlayFor(object);
  Take();
  CSndAction* const play = CSndAction::Create(kSndActionPlay, 4000);
  ASSERT_NE(play, nullptr);
  play->SetElementID(c.waiting);
  // The delay keeps both plays waiting until after the switch changes; without it they would run
  // at once and there would be nothing to drop.
  ASSERT_EQ(play->SetDelay(2048, 0, 0), SND_Success);
  // Two records share one action, one for the object whose value changes and one for another
  // object. Each record is handed over to the audio manager here.
  for (CSndRegisteredObj* gameObj : {object, other}) {
    auto* const record = SndNew<SndPendingAction>(g_DefaultPoolId);
    record->pAction = play;
    record->SetGameObject(gameObj);
    audio.EnqueueOrExecuteAction(record);
  }
  SetSwitch(kWet, object);
  // Discards what the change itself asked for, such as the stop of A, so only plays that come due
  // later are counted.
  Take();
  Frame(3);
  Frame(1);
  // For A the play on the changed object is dropped and one is heard. For C neither is dropped and
  // both are heard.
  EXPECT_EQ(Take(), c.heard);
  // Gives back the reference that Create returned to the test.
  play->Release();
}

INSTANTIATE_TEST_SUITE_P(Plays, SwitchContainerWaitingPlayTest,
                         ::testing::Values(WaitingPlayCase{"OfAChildTheOtherObjectsAlone", kA, {Played(kA)}},
                                           WaitingPlayCase{
                                               "OfANodeThatIsNotAChildBoth", kC, {Played(kC), Played(kC)}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
