/*
 * Checks how distractions behave towards the sound engine, the render instance and the retirees
 * they draw. The fixture puts objects into the registry, which owns them, and the tests read back
 * the pointers, the values and the recorded sound calls. Plain distractions are checked kind by
 * kind from a table, then set against each other and the slot machine for a retiree's attention.
 * The slot machine is also followed from placement through ringing and fading to its own removal.
 * Ids are copied before an object is destroyed, and the call log is cleared just before the
 * stretch a test measures.
 */
#include "support/game/RetireeTestSupport.h"

#include "engine/effects/IEffect.h"
#include "game/actors/CDistraction.h"
#include "game/actors/CSlotMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace quill::test {
namespace {

// A distraction of `kind` standing at (x, z), owned by the registry.
class DistractionTest : public RetireeTest {
protected:
  CDistraction* Place(std::int32_t kind, float x, float z) {
    CDistraction* const distraction = Add<CDistraction>(kind);
    PlaceObject(*distraction, x, z);
    return distraction;
  }
  // The sound engine's calls that name `object`.
  std::vector<std::string> CallsOn(std::uint32_t object) const {
    std::vector<std::string> out;
    // The leading space makes the whole last number match: for object 5 the suffix is " 5", which
    // a call ending in " 15" does not have.
    const std::string suffix = " " + std::to_string(object);
    for (const std::string& call : sound.calls) {
      // The size test comes first because the subtraction below is unsigned: for a call shorter
      // than the suffix it would wrap round, and compare would throw.
      if (call.size() > suffix.size() &&
          call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0) {
        out.push_back(call);
      }
    }
    return out;
  }
  std::vector<std::string> PostsOn(std::uint32_t object) const {
    std::vector<std::string> out;
    for (const std::string& call : CallsOn(object)) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (call.rfind("PostEvent ", 0) == 0) {
        out.push_back(call);
      }
    }
    return out;
  }
};

struct KindCase {
  const char* name;
  std::int32_t kind;
  float strength;
  std::int32_t priority;
  float radius;
  // Turned into an event by Code; a negative entry means that no loop is expected.
  std::int32_t loopEntry;
  // Compared as the event id itself, without Code; 0 means that no stop is expected.
  std::uint32_t stopEvent;
};

std::ostream& operator<<(std::ostream& os, const KindCase& c) {
  return os << c.name;
}

// The parameter comes in through WithParamInterface because the fixture already derives from the
// test base class; TestWithParam would bring in a second one.
class DistractionKindTest : public DistractionTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DistractionKindTest, TheKindSetsItsValuesItsLoopAndItsStop) {
  const KindCase& c = GetParam();
  CDistraction* const distraction = Place(c.kind, 30.0f, 40.0f);
  // Copied now, since the object is freed below while its calls are still to be looked up.
  const std::uint32_t object = distraction->GetSoundID();
  EXPECT_EQ(distraction->GetType(), GameObjectType::Distraction);
  EXPECT_EQ(distraction->DistractionKind(), c.kind);
  EXPECT_EQ(distraction->Strength(), c.strength);
  EXPECT_EQ(distraction->Priority(), c.priority);
  EXPECT_EQ(distraction->AttractionRadius(), c.radius);
  Capsule body;
  distraction->GetAttractionBody(body);
  EXPECT_EQ(body.bottom.x, 30.0f);
  EXPECT_EQ(body.bottom.z, 40.0f);
  EXPECT_EQ(body.top.y, body.bottom.y + 40.0f);
  EXPECT_EQ(body.radius, c.radius);
  // Nothing has been cleared and no frame has run, so the loop must have been posted once, and
  // nothing else with it, by the time the distraction was placed.
  const std::vector<std::string> made = PostsOn(object);
  if (c.loopEntry >= 0) {
    EXPECT_EQ(made, std::vector<std::string>{PostOf(Code(c.loopEntry), object)});
  } else {
    EXPECT_TRUE(made.empty()) << ::testing::PrintToString(made);
  }
  Frames(1);
  EXPECT_EQ(distraction->GetRenderInstance()->outlineGroup, 3);
  EXPECT_EQ(distraction->GetRenderInstance()->keyColor, 0.76537f);

  // Drops the loop's start, so that what is recorded below comes from the destruction.
  sound.calls.clear();
  registry.DestroyObject(distraction);
  const std::vector<std::string> gone = CallsOn(object);
  if (c.stopEvent != 0) {
    ASSERT_EQ(PostsOn(object), std::vector<std::string>{PostOf(c.stopEvent, object)});
  } else {
    EXPECT_TRUE(PostsOn(object).empty()) << "a silent kind posts nothing";
  }
  // A silent kind was just shown to post nothing, so for it a non-empty list means that another
  // sort of call named the object.
  EXPECT_FALSE(gone.empty()) << "its sound object is unregistered";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DistractionKindTest,
                         ::testing::Values(KindCase{"Kind0", 0, 10.0f, 1, 100.0f, 75, 0x8AF44D47u},
                                           KindCase{"Kind1", 1, 5.0f, 2, 80.0f, 76, 0x2518C6EFu},
                                           KindCase{"Kind2", 2, 15.0f, 1, 100.0f, 77, 0x891E1529u},
                                           KindCase{"Kind3Silent", 3, 35.0f, 2, 80.0f, -1, 0u},
                                           KindCase{"OtherKind", 7, 0.0f, 0, 0.0f, -1, 0u}),
                         [](const auto& info) { return std::string(info.param.name); });

// Kind 1 wins by its priority, 2 against 1: it is weaker (5 against 10) and slightly farther off
// (about 31.6 units against 30).
TEST_F(DistractionTest, ARetireeDrawnByKind0SwitchesToKind1) {
  CRetiree* const walker = Make(2, 0.0f, 0.0f);
  CDistraction* const low = Place(0, 0.0f, 30.0f);
  Frames(1);
  ASSERT_EQ(walker->Distraction(), low);
  CDistraction* const high = Place(1, 10.0f, 30.0f);
  Frames(1);
  EXPECT_EQ(walker->Distraction(), high);
}

TEST_F(DistractionTest, ARetireeDrawnByTheSlotMachineStaysWithIt) {
  CRetiree* const walker = Make(2, 0.0f, 0.0f);
  CMatrix placement;
  placement.SetIdentity();
  placement.m[3][2] = 10.0f; // the machine stands at z = 34
  CSlotMachine* const machine = Add<CSlotMachine>(placement);
  Frames(1);
  ASSERT_EQ(walker->Distraction(), machine);
  // Nearer than the machine (about 31.6 units against 34) and equal to it in strength, but of
  // priority 2 against the machine's 5.
  Place(1, 10.0f, 30.0f);
  Frames(1);
  EXPECT_EQ(walker->Distraction(), machine);
}

TEST_F(DistractionTest, ARetireeDrawnToADistractionForgetsItBeforeItIsFreed) {
  CRetiree* const walker = Make(2, 0.0f, 0.0f);
  CDistraction* const distraction = Place(0, 0.0f, 30.0f);
  Frames(1);
  ASSERT_EQ(walker->Distraction(), distraction);
  registry.DestroyObject(distraction);
  // No frame runs in between, so the pointer has to be cleared within DestroyObject itself.
  EXPECT_EQ(walker->Distraction(), nullptr);
  Frames(2);
  EXPECT_TRUE(Live(walker));
  EXPECT_EQ(walker->GetState(), CRetiree::kWalking) << "drawn by nothing, it roams";
}

// A hurrying retiree (deaf to distractions) walks head-on into one drawn by the slot
// machine, which turns about and bounces; the machine falls silent during the bounce.
// Drawn by nothing, the bounced retiree roams: it does not go back to being drawn.
TEST_F(DistractionTest, ARetireeBouncingWhenTheSlotMachineFallsSilentRoams) {
  CRetiree* const drawn = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  CMatrix placement;
  placement.SetIdentity();
  placement.m[3][2] = 40.0f; // the machine stands at z = 64
  CSlotMachine* const machine = Add<CSlotMachine>(placement);
  Frames(1);
  ASSERT_EQ(drawn->Distraction(), machine);
  ASSERT_EQ(drawn->GetState(), CRetiree::kAttracted);
  CRetiree* const oncoming = Make(CRetiree::kWalker, 0.0f, 30.0f, 180.0f);
  oncoming->SetState(CRetiree::kHurrying);
  // Stops at the first bouncing frame; the limit of 160 frames turns a missed collision into a
  // failed assertion instead of an endless loop.
  for (int i = 0; i < 5 * 32 && drawn->GetState() != CRetiree::kBouncing; ++i) {
    Frames(1);
  }
  ASSERT_EQ(drawn->GetState(), CRetiree::kBouncing);
  // The bounce must have interrupted the attracted state, or the count below would not test a
  // return to it.
  ASSERT_EQ(drawn->PreviousState(), CRetiree::kAttracted);
  ASSERT_GT(drawn->TurnDuration(), 1.0f) << "turning about";
  // Its ringing time all spent, it falls silent.
  machine->Update(CSlotMachine::kRingingTime);
  // The update that uses up the ringing time leaves the machine active; the next one silences it,
  // and a step of zero length is enough for that.
  machine->Update(0.0f);
  ASSERT_FALSE(machine->IsActive());
  // It fades out and takes itself out of the world meanwhile.
  int drawnByNothing = 0;
  for (int i = 0; i < 10 * 32; ++i) {
    Frames(1);
    // Counted on every frame, because a brief return to the attracted state would not show at the
    // end. The machine may be freed during this loop, so its pointer is not used again.
    drawnByNothing += drawn->GetState() == CRetiree::kAttracted && drawn->Distraction() == nullptr ? 1 : 0;
  }
  EXPECT_EQ(drawn->Distraction(), nullptr);
  EXPECT_EQ(drawnByNothing, 0);
}

TEST_F(DistractionTest, TheSlotMachineStands24UnitsAheadTurnedAndRaised) {
  CMatrix placement;
  placement.SetIdentity();
  placement.RotateYDegrees(90.0f); // the hero faces +x
  placement.m[3][0] = 10.0f;
  placement.m[3][2] = 20.0f;
  const std::size_t before = registry.Objects().size();
  CSlotMachine* const machine = Add<CSlotMachine>(placement);
  const CMatrix& w = machine->World();
  // 24 units along the hero's +x facing: 10 + 24 = 34, with z left at 20. The tolerance allows for
  // rounding in the rotation.
  EXPECT_NEAR(w.m[3][0], 34.0f, 1e-4f);
  EXPECT_EQ(w.m[3][1], 8.0f);
  EXPECT_NEAR(w.m[3][2], 20.0f, 1e-4f);
  // Turned by 90 degrees from the mirrored placement: its depth axis lies across the
  // hero's facing.
  EXPECT_NEAR(w.m[2][0], 0.0f, 1e-5f);
  // Either sign will do: the axis has to lie along z, whichever way it points.
  EXPECT_NEAR(std::abs(w.m[2][2]), 1.0f, 1e-5f);
  EXPECT_EQ(machine->DistractionKind(), 4);
  EXPECT_EQ(machine->Priority(), 5);
  EXPECT_EQ(machine->AttractionRadius(), 100.0f);
  EXPECT_EQ(machine->Strength(), 5.0f);
  EXPECT_TRUE(machine->IsActive());
  ASSERT_NE(machine->GetRenderInstance(), nullptr);
  EXPECT_EQ(registry.StaticInstances().at(machine->GetID()), machine->GetRenderInstance());
  EXPECT_GE(machine->GetRenderInstance()->meshIndex, 0);
  EXPECT_TRUE(machine->GetRenderInstance()->translucent);
  EXPECT_FALSE(machine->GetRenderInstance()->castsShadow);
  // The sparkle, owned by the registry, 6 units in front of the machine.
  ASSERT_EQ(registry.Objects().size(), before + 2u);
  // The old object count is the index of the first newcomer, so the sparkle enters the registry
  // ahead of the machine.
  IGameObject* const sparkle = registry.Objects()[before];
  EXPECT_EQ(sparkle->GetType(), GameObjectType::Effect);
}

TEST_F(DistractionTest, TheSlotMachineRingsFadesAndRemovesItself) {
  CMatrix placement;
  placement.SetIdentity();
  CSlotMachine* const machine = Add<CSlotMachine>(placement);
  const std::uint32_t object = machine->GetSoundID();
  const std::uint32_t id = machine->GetID();
  CRetiree* const walker = Make(2, 60.0f, 60.0f);
  // Set by hand, so the check at the end does not depend on the machine having drawn the walker.
  walker->SetDistraction(machine);
  sound.calls.clear();
  // Forty steps of 0.5 s use up the 20 s exactly; halves have no rounding error in binary, so the
  // loop can compare for equality.
  float expected = 20.0f;
  for (int i = 0; i < 40; ++i) {
    machine->Update(0.5f);
    expected -= 0.5f;
    ASSERT_EQ(machine->RingingTime(), expected) << i;
    ASSERT_TRUE(machine->IsActive());
  }
  EXPECT_EQ(machine->RingingTime(), 0.0f);
  EXPECT_EQ(PostsOn(object), std::vector<std::string>{PostOf(Code(CSlotMachine::kRingingEntry), object)})
      << "one ringing loop";
  machine->Update(0.5f);
  EXPECT_FALSE(machine->IsActive());
  EXPECT_EQ(machine->FadeTime(), 5.0f) << "the fade starts with the next update";
  EXPECT_EQ(PostsOn(object).back(), PostOf(CSlotMachine::kStopEvent, object));
  // Five steps take the fade from 5.0 to 2.5 s, and the alpha follows as 2.5 / 5.0 = 0.5.
  for (int i = 0; i < 5; ++i) {
    machine->Update(0.5f);
  }
  EXPECT_EQ(machine->FadeTime(), 2.5f);
  EXPECT_EQ(machine->GetRenderInstance()->ambient.a, 0.5f);
  EXPECT_TRUE(machine->GetRenderInstance()->translucent);
  for (int i = 0; i < 5; ++i) {
    Frames(1, 0.5f);
  }
  ASSERT_TRUE(Live(machine));
  EXPECT_EQ(machine->FadeTime(), 0.0f);
  // The fade reached 0 on the frame before with the machine still in the world; it takes one more
  // frame to remove it. From here its pointer is dead, hence the id saved at the top.
  Frames(1, 0.5f);
  EXPECT_FALSE(Live(machine)) << "gone after 5.0 s of fading";
  EXPECT_EQ(registry.StaticInstances().count(id), 0u);
  EXPECT_EQ(walker->Distraction(), nullptr) << "forgotten before it was freed";
}

} // namespace
} // namespace quill::test
