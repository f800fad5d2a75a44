// A node's positioning: its part of the node-base record, the nearest node that decides a
// play's positioning, pan driven by game parameters and scaled by the attenuation's
// radius (a test attenuation in the attenuation table), and the node's path playlist
// handed to the path manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndPath.h"
#include "sound/hierarchy/ISndPathUser.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndTestSyncObjects.h"

namespace {

using quill::test::HierarchyFrameTest;
using quill::tools::GameDefinedPositioning;
using quill::tools::InheritedPositioning;
using quill::tools::LinearCurve;
using quill::tools::NodeBaseRecord;
using quill::tools::PathPositioning;
using quill::tools::PositioningPart;
using quill::tools::SndNodeBaseDesc;
using quill::tools::SndPathItemDesc;
using quill::tools::SndPathVertexDesc;
using quill::tools::SndPositioningDesc;
using quill::tools::SndTestAttenuation;
using quill::tools::SndTestContainer;
using quill::tools::SndTestNotice;
using quill::tools::SndTestSound;
using quill::tools::TwoDPositioning;

constexpr SndUniqueID kTop = 10;
constexpr SndUniqueID kMiddle = 11;
constexpr SndUniqueID kSound = 30;
constexpr SndUniqueID kAttenuation = 900;
constexpr uint32_t kPanX = 201; // game parameters
constexpr uint32_t kPanY = 202;

// Fixture for chains of nodes read from node-base records. Objects made through Make or Keep
// belong to the fixture, so a test that uses them must not release them itself; objects made by a
// plain Create stay with the test.
class NodePositioningTest : public HierarchyFrameTest {
protected:
  // Gives back one reference for each kept object, in the order of making, so a container's goes
  // before that of the sound under it. The base teardown comes last, once the nodes have been
  // released.
  void TearDown() override {
    for (CSndIndexable* object : made) {
      object->Release();
    }
    HierarchyFrameTest::TearDown();
  }

  // Takes over the reference that came with creation and hands the pointer back, so a call can be
  // wrapped around a Create. Keeping the same object twice would release it twice.
  template <class Node> Node* Keep(Node* node) {
    made.push_back(node);
    return node;
  }

  // A node of the chain top > middle > sound with its positioning part.
  template <class Node>
  Node* Make(SndUniqueID id, SndUniqueID parentID, const SndPositioningDesc& positioning,
             const std::vector<quill::tools::SndNodeCurveDesc>& curves = {}) {
    // Kept before the record is read, so the node is released at teardown even when the read
    // fails.
    Node* const node = Keep(Node::Create(id));
    SndNodeBaseDesc desc;
    desc.parentID = parentID;
    desc.positioning = PositioningPart(positioning);
    desc.curves = curves;
    // A failed read is reported but does not stop the test, because gtest's ASSERT macros work
    // only in functions returning void and this one returns the node.
    EXPECT_EQ(Read(*node, NodeBaseRecord(desc, false)), SND_Success);
    return node;
  }

  std::vector<CSndIndexable*> made;
};

// ---- the nearest node that decides ----------------------------------------------------

TEST_F(NodePositioningTest, ANodeOverridingWith2DStopsTheSearch) {
  // The top has a 3D record that the sound would get if the search went past the middle node. The
  // null copy below shows that it does not.
  Make<SndTestContainer>(kTop, 0, GameDefinedPositioning(kAttenuation));
  Make<SndTestContainer>(kMiddle, kTop, TwoDPositioning(30.0f));
  SndTestSound* const sound = Make<SndTestSound>(kSound, kMiddle, InheritedPositioning());

  SndPositioningParams* copy = nullptr;
  SndPositionRTPCValues values;
  // Starts as the opposite of the expected answer, so the check at the end proves that the call
  // wrote it.
  bool fromRTPC = true;
  ASSERT_EQ(sound->GetPositioningParams(copy, nullptr, false, values, fromRTPC), SND_Success);
  EXPECT_EQ(copy, nullptr) << "no 3D record for the sound";
  EXPECT_FLOAT_EQ(values.panLeftRight, 30.0f) << "the 2D node's pan";
  EXPECT_EQ(values.pannerEnabled, 1);
  EXPECT_FALSE(fromRTPC);
}

TEST_F(NodePositioningTest, ANodeWithoutOverrideTakesTheNearestRecordAbove) {
  SndTestContainer* const top = Make<SndTestContainer>(kTop, 0, GameDefinedPositioning(kAttenuation));
  Make<SndTestContainer>(kMiddle, kTop, InheritedPositioning());
  SndTestSound* const sound = Make<SndTestSound>(kSound, kMiddle, InheritedPositioning());

  // Starts null and is passed by reference: the first call makes the record and stores it here,
  // and the second call fills that same record.
  SndPositioningParams* copy = nullptr;
  SndPositionRTPCValues values;
  bool fromRTPC = false;
  ASSERT_EQ(sound->GetPositioningParams(copy, nullptr, true, values, fromRTPC), SND_Success);
  ASSERT_NE(copy, nullptr) << "made, even without a copy";
  // With true as the third argument the record is made but nothing is copied into it from the top,
  // so its type is still 0. The call with false below is the one that copies.
  EXPECT_EQ(copy->type, 0u);
  ASSERT_EQ(sound->GetPositioningParams(copy, nullptr, false, values, fromRTPC), SND_Success);
  EXPECT_EQ(copy->ownerNodeID, kTop);
  EXPECT_EQ(copy->type, kSndPositioningGame);
  EXPECT_EQ(copy->attenuationID, kAttenuation);
  EXPECT_EQ(copy->flags,
            kSndPositioningSpatialized | kSndPositioningDynamic | kSndPositioningFollowOrientation)
      << "following the orientation is set from the start, and only a path reads it";
  // The positioning stays with the node that read it. The sound finds the top's record by walking
  // up and gets none of its own.
  EXPECT_TRUE(top->HasPositioning());
  EXPECT_FALSE(sound->HasPositioning());
  // The record made by the call belongs to the caller, and it goes back to the default pool.
  SndDelete(g_DefaultPoolId, copy);
}

// ---- pan from game parameters ---------------------------------------------------------

struct RadiusCase {
  const char* name;
  std::vector<SndRTPCGraphPoint> points;
  bool withCurve;
  // When false, no attenuation is created at all and points and withCurve go unused, while the
  // node still names the attenuation's ID.
  bool inTable;
  bool found;
  float radius;
};

// The radius is the X of the curve's last point, whatever the value there: points at 0, 20 and 50
// give 50, and a single point at 35 gives 35. Without a curve, points or attenuation there is no
// radius.
const RadiusCase kRadii[] = {
    {"LastPointOfTheDryCurve",
     {{0.0f, 0.0f, 4}, {20.0f, -6.0f, 4}, {50.0f, -96.3f, 4}},
     true,
     true,
     true,
     50.0f},
    {"OnePoint", {{35.0f, 0.0f, 4}}, true, true, true, 35.0f},
    {"CurveWithoutPoints", {}, true, true, false, 0.0f},
    {"NoDryCurve", {{0.0f, 0.0f, 4}}, false, true, false, 0.0f},
    {"AttenuationNotLoaded", {}, false, false, false, 0.0f},
};

class MaxRadiusTest : public NodePositioningTest, public ::testing::WithParamInterface<RadiusCase> {};

TEST_P(MaxRadiusTest, IsTheReachOfTheDryVolumeCurve) {
  const RadiusCase& c = GetParam();
  // Only the table entry differs between the cases; the nodes below are built the same way each
  // time.
  if (c.inTable) {
    Keep(SndTestAttenuation::Create(kAttenuation, c.points, c.withCurve));
  }
  Make<SndTestContainer>(kTop, 0, GameDefinedPositioning(kAttenuation));
  // The sound inherits, so the radius has to come through the top's record and its attenuation ID.
  SndTestSound* const sound = Make<SndTestSound>(kSound, kTop, InheritedPositioning());
  // Starts at -1, a value no case expects, so the failing cases show that GetMaxRadius writes 0 as
  // well as returning false.
  float radius = -1.0f;
  EXPECT_EQ(sound->GetMaxRadius(radius), c.found);
  EXPECT_EQ(radius, c.radius);
}

INSTANTIATE_TEST_SUITE_P(Attenuations, MaxRadiusTest, ::testing::ValuesIn(kRadii),
                         [](const ::testing::TestParamInfo<RadiusCase>& info) { return info.param.name; });

// The attenuation is loaded with a radius of 50 and the parent uses it, so only the sound's own 2D
// override can be the reason for finding none.
TEST_F(NodePositioningTest, ANodeWithout3DHasNoRadius) {
  Keep(SndTestAttenuation::Create(kAttenuation, {{50.0f, 0.0f, 4}}));
  Make<SndTestContainer>(kTop, 0, GameDefinedPositioning(kAttenuation));
  SndTestSound* const sound = Make<SndTestSound>(kSound, kTop, TwoDPositioning(0.0f));
  float radius = -1.0f;
  EXPECT_FALSE(sound->GetMaxRadius(radius));
  EXPECT_EQ(radius, 0.0f);
}

struct PanCase {
  const char* name;
  bool threeD;
  // Whether the attenuation is in the table. The 3D positioning names its ID in either case.
  bool attenuation;
  float leftRight;
  float frontRear;
};

// Game parameters give +100 and -100 percent: with a 3D record and an attenuation whose
// radius is 50, they become +50 and -50; otherwise they stay percent.
const PanCase kPans[] = {
    {"ThreeDScaledByTheRadius", true, true, 50.0f, -50.0f},
    {"ThreeDWithoutAttenuation", true, false, 100.0f, -100.0f},
    {"TwoD", false, true, 100.0f, -100.0f},
};

class PanRTPCTest : public NodePositioningTest, public ::testing::WithParamInterface<PanCase> {};

// Sets both game parameters, reads the pan from the node and through the walk, then removes one of
// the two curves to see the stored value return while the other curve keeps working.
TEST_P(PanRTPCTest, GameParametersDriveThePan) {
  const PanCase& c = GetParam();
  if (c.attenuation) {
    Keep(SndTestAttenuation::Create(kAttenuation, {{0.0f, 0.0f, 4}, {50.0f, -96.3f, 4}}));
  }
  // The 2D case stores a left-right pan of 10, which the end of the test expects back once the
  // curve is gone.
  SndPositioningDesc positioning = c.threeD ? GameDefinedPositioning(kAttenuation) : TwoDPositioning(10.0f);
  // A stored value unlike any expected result: if the front-rear curve were not applied, the 7
  // would show up in place of -100 or -50.
  positioning.panFrontRear = 7.0f;
  SndTestSound* const sound = Make<SndTestSound>(kSound, 0, positioning,
                                                 {LinearCurve(kPanX, SndParam_PanLeftRight, 1, 100.0f),
                                                  LinearCurve(kPanY, SndParam_PanFrontRear, 2, -100.0f)});
  // With the parameter at 100 the first curve gives 100 and the second -100. With a radius of 50
  // that makes 100 percent of 50, so 50, and -50 for front-rear.
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kPanX, 100.0f, nullptr), SND_Success);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kPanY, 100.0f, nullptr), SND_Success);
  SndPositionRTPCValues values;
  EXPECT_TRUE(sound->EvaluatePositionRTPC(nullptr, values));
  EXPECT_FLOAT_EQ(values.panLeftRight, c.leftRight);
  EXPECT_FLOAT_EQ(values.panFrontRear, c.frontRear);
  // The same pan asked for through the hierarchy. The sound has no parent and decides for itself,
  // so both ways must agree.
  SndPositionRTPCValues walked;
  EXPECT_TRUE(sound->GetPositioningRTPCValues(nullptr, walked));
  EXPECT_FLOAT_EQ(walked.panLeftRight, c.leftRight);
  if (c.threeD) {
    EXPECT_NE(sound->GetPositioning()->flags & kSndPositioningRTPCDriven, 0) << "pan follows game parameters";
  }

  // Without its curve, left-right goes back to the stored value, and the instances hear it.
  sound->notices.clear();
  // The 1 is the curve ID given to LinearCurve above. The front-rear curve has ID 2 and stays,
  // which is why the evaluation below still returns true.
  sound->UnsetRTPC(SndParam_PanLeftRight, 1);
  EXPECT_FALSE(sound->IsRTPCDriven(SndParam_PanLeftRight));
  EXPECT_TRUE(sound->EvaluatePositionRTPC(nullptr, values)) << "front-rear still follows its curve";
  EXPECT_FLOAT_EQ(values.panLeftRight, c.threeD ? 0.0f : 10.0f);
  if (c.threeD) {
    ASSERT_FALSE(sound->notices.empty());
    EXPECT_EQ(sound->notices.back().kind, SndTestNotice::Kind::Positioning);
    EXPECT_EQ(sound->notices.back().id, SndParam_PanLeftRight);
    EXPECT_EQ(sound->notices.back().value, 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Pans, PanRTPCTest, ::testing::ValuesIn(kPans),
                         [](const ::testing::TestParamInfo<PanCase>& info) { return info.param.name; });

// ---- the positioning part ---------------------------------------------------------------

const std::vector<SndPathVertexDesc> kFourVertices = {
    {0.0f, 0.0f, 0.0f, 100}, {1.0f, 0.0f, 0.0f, 200}, {2.0f, 0.0f, 0.0f, 300}, {3.0f, 0.0f, 0.0f, 400}};

// One positioning part and what must be left on the node after reading it. In the refused cases
// overrides and record are still true: the node keeps its flag and its record, but no playlist.
struct PartCase {
  const char* name;
  SndPositioningDesc positioning;
  SNDRESULT result;
  bool overrides;
  bool record;
  uint32_t items; // of the playlist kept
};

// Raises the counts written to the record without adding vertices or items to match, so the reader
// meets a count larger than the data behind it.
SndPositioningDesc Damaged(SndPositioningDesc desc, uint32_t extraVertices, uint32_t extraItems) {
  desc.extraVertices = extraVertices;
  desc.extraItems = extraItems;
  return desc;
}

// A game-defined part with only its type replaced. Type 5 is accepted and kept as it is, with no
// path.
SndPositioningDesc OfType(uint32_t type) {
  SndPositioningDesc desc = GameDefinedPositioning(kAttenuation);
  desc.type = type;
  return desc;
}

// The four vertices have indices 0 to 3. An item {4, 0} is refused for its start alone, and {2, 3}
// because it would need index 4. For {1, 0xFFFFFFFF} a 32-bit sum wraps round to 0, so adding
// start and count would not reveal the overrun. The table copies kFourVertices during static
// initialisation and has to stay below it.
const PartCase kParts[] = {
    {"LeavesItToTheParent", InheritedPositioning(), SND_Success, false, false, 0},
    {"TwoD", TwoDPositioning(-40.0f), SND_Success, true, false, 0},
    {"GameDefined", GameDefinedPositioning(kAttenuation), SND_Success, true, true, 0},
    {"OtherType", OfType(5), SND_Success, true, true, 0},
    {"Path", PathPositioning(0, true, kFourVertices, {{0, 2, 1.0f, 2.0f}, {2, 2, 3.0f, 4.0f}}, 55),
     SND_Success, true, true, 2},
    {"PathItemWithoutVertices", PathPositioning(0, false, kFourVertices, {{1, 0, 0.0f, 0.0f}, {0, 4}}, 55),
     SND_Success, true, true, 2},
    {"PathWithoutItems", PathPositioning(0, false, kFourVertices, {}), SND_Success, true, true, 0},
    {"PathItemStartingPastTheVertices", PathPositioning(0, false, kFourVertices, {{0, 1}, {4, 0}}), SND_Fail,
     true, true, 0},
    {"PathItemRunningPastTheVertices", PathPositioning(0, false, kFourVertices, {{0, 1}, {2, 3}}), SND_Fail,
     true, true, 0},
    {"PathItemOfFourBillionVertices", PathPositioning(0, false, kFourVertices, {{1, 0xFFFFFFFF}}), SND_Fail,
     true, true, 0},
    {"MoreVerticesThanTheRecordHolds", Damaged(PathPositioning(0, false, kFourVertices, {{0, 4}}), 1000, 0),
     SND_Fail, true, true, 0},
    {"MoreItemsThanTheRecordHolds", Damaged(PathPositioning(0, false, kFourVertices, {{0, 4}}), 0, 2),
     SND_Fail, true, true, 0},
    {"CountOfFourBillionVertices", Damaged(PathPositioning(0, false, {}, {}), 0xFFFFFFFF, 0), SND_Fail, true,
     true, 0},
};

class PositioningPartTest : public NodePositioningTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(PositioningPartTest, ReadsOrRefusesThePart) {
  const PartCase& c = GetParam();
  // Created directly instead of through Make, because Make expects the read to succeed and several
  // cases here must fail.
  SndTestSound* const sound = Keep(SndTestSound::Create(kSound));
  SndNodeBaseDesc desc;
  desc.positioning = PositioningPart(c.positioning);
  EXPECT_EQ(Read(*sound, NodeBaseRecord(desc, false)), c.result);
  EXPECT_EQ((sound->GetFlags() & kSndNodePositioningOverridesParent) != 0, c.overrides);
  // An ASSERT, since the record is dereferenced below and a wrong answer here would mean a null
  // pointer.
  ASSERT_EQ(sound->HasPositioning(), c.record);
  if (!c.record) {
    return;
  }
  const SndNodePositioning& positioning = *sound->GetPositioning();
  EXPECT_EQ(positioning.type, c.positioning.type);
  EXPECT_EQ(positioning.attenuationID, c.positioning.attenuationID);
  EXPECT_EQ(positioning.numItems, c.items);
  // A refused path and a path without items end alike, with a null playlist, so the loops below
  // run only when there are items to look at.
  if (c.result != SND_Success || c.items == 0) {
    EXPECT_EQ(positioning.pPlaylist, nullptr) << "no half-built path";
    return;
  }
  EXPECT_EQ(positioning.numVertices, c.positioning.vertices.size());
  for (uint32_t i = 0; i < c.items; ++i) {
    const SndPathItemDesc& item = c.positioning.items[i];
    const SndPathListItem& kept = positioning.pPlaylist[i];
    // Compares pointers: an item points into the node's one vertex array at its first index and
    // has no vertices of its own. For {2, 2} that is pVertices + 2.
    EXPECT_EQ(kept.pVertices, positioning.pVertices + item.firstVertex);
    EXPECT_EQ(kept.numVertices, item.numVertices);
    EXPECT_EQ(kept.rangeX, item.rangeX);
    EXPECT_EQ(kept.rangeZ, item.rangeZ);
  }
  // Each item's last vertex holds the time to the next item; an item without vertices
  // changes none, so vertex 0 (ending no item) keeps its own time.
  for (uint32_t v = 0; v < positioning.numVertices; ++v) {
    bool ends = false;
    for (uint32_t i = 0; i < c.items; ++i) {
      const SndPathItemDesc& item = c.positioning.items[i];
      ends = ends || (item.numVertices != 0 && item.firstVertex + item.numVertices - 1 == v);
    }
    EXPECT_EQ(positioning.pVertices[v].durationMs,
              ends ? c.positioning.transitionMs : kFourVertices[v].durationMs)
        << "vertex " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, PositioningPartTest, ::testing::ValuesIn(kParts),
                         [](const ::testing::TestParamInfo<PartCase>& info) { return info.param.name; });

TEST_F(NodePositioningTest, EveryCutOfAPathIsRefused) {
  SndNodeBaseDesc desc;
  desc.positioning = PositioningPart(PathPositioning(3, false, kFourVertices, {{0, 2, 1.0f, 1.0f}, {2, 2}}));
  const std::vector<uint8_t> record = NodeBaseRecord(desc, false);
  // The part starts after the effects, owners, priority and properties.
  const size_t partStart = 2 + 8 + 4 + 48;
  // Cuts run from just before the part's first byte, at 2 + 8 + 4 + 48 = 62, to one byte short of
  // its end. The full part is left out because the loop checks refusals only.
  for (size_t cut = partStart; cut < partStart + desc.positioning.size(); ++cut) {
    // Not kept by the fixture: each pass needs a fresh node under the same ID, so the last one has
    // to be gone first.
    SndTestSound* const sound = SndTestSound::Create(kSound);
    const std::vector<uint8_t> part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Read(*sound, part), SND_Fail) << "cut at " << cut;
    // A count of 0 shows that the refused read left no reference to the node behind.
    EXPECT_EQ(sound->Release(), 0u);
  }
}

// ---- the path playlist ------------------------------------------------------------------

class PositionRecorder final : public ISndPathUser {
public:
  // Stores each position in the order it comes, so the front one is where the path started.
  void SetPathPosition(const SndVector& position) override { positions.push_back(position); }
  std::vector<SndVector> positions;
};

TEST_F(NodePositioningTest, TheNodesPlaylistAndSavedStateGoToThePath) {
  // Two items of one vertex each, at x = 5 and x = 6, so the start position alone tells which item
  // a play was given.
  const std::vector<SndPathVertexDesc> vertices = {{5.0f, 0.0f, 0.0f, 0}, {6.0f, 0.0f, 0.0f, 0}};
  SndTestContainer* const top =
      Make<SndTestContainer>(kTop, 0, PathPositioning(0, false, vertices, {{0, 1}, {1, 1}}, 42));
  SndTestSound* const sound = Make<SndTestSound>(kSound, kTop, TwoDPositioning(0.0f));
  // The sound overrides with 2D, which ends the search for positioning parameters, yet the path
  // state is still the top's.
  EXPECT_EQ(sound->GetPathState(), &top->GetPositioning()->pathState) << "whatever the overrides";
  EXPECT_EQ(sound->SetPathPlayList(nullptr), SND_InvalidParameter) << "the sound has no playlist";

  std::vector<float> starts;
  // Each play takes a new path and a new user, so only the state saved in the top node can carry
  // the place in the sequence from one play to the next: item 0, item 1, then round to item 0.
  for (int play = 0; play < 3; ++play) {
    PositionRecorder user;
    CSndPath* const path = paths.AddPathToList();
    ASSERT_NE(path, nullptr);
    // The user has to be added before Start, because the start position is read from it right
    // after Start and before any frame has run.
    ASSERT_EQ(paths.AddPathUser(path, &user), SND_Success);
    ASSERT_EQ(top->SetPathPlayList(path), SND_Success);
    ASSERT_EQ(paths.Start(path, top->GetPathState()), SND_Success);
    starts.push_back(user.positions.front().x);
    Frame(2);
    // The user lives on the stack for one pass only, so the path must let go of it before the pass
    // ends.
    ASSERT_EQ(paths.RemovePathUser(path, &user), SND_Success);
  }
  EXPECT_EQ(starts, (std::vector<float>{5.0f, 6.0f, 5.0f})) << "one item per play, in sequence";

  // Replaces the 42 from the record. Both items have a single vertex, so each vertex is the last
  // of its item and both change.
  top->SetTransitionTime(84);
  EXPECT_EQ(top->GetPositioning()->pVertices[0].durationMs, 84u);
  EXPECT_EQ(top->GetPositioning()->pVertices[1].durationMs, 84u);
}

} // namespace
