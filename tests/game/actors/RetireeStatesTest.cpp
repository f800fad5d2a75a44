/*
 * Puts retirees into their states by hand and checks both what entering leaves behind and what the
 * frames after it do. A table of cases covers entering: each row gives a kind, a state and what
 * the retiree holds, and one test body compares speed, clip, icon, timers and bounces. Other tests
 * follow a state through time, counting frames of 1/32 s against its timer, and read the sounds
 * posted, the registry and the play's counts. Setup order matters: hyper time and bounces go in
 * before SetState, while a speed or time the test wants to force goes in after, since entering
 * sets its own.
 */
#include "support/game/RetireeTestSupport.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>

namespace quill::test {
namespace {

// NaN marks a float that is not checked, because 0 is a real expectation, as in the walking timer.
// It compares unequal even to itself, so the test must ask std::isnan and cannot use ==.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();
// The lowest value stays clear of the clips, icons and counts; 0 would not, since one row expects
// icon 0.
constexpr std::int32_t kAnyInt = std::numeric_limits<std::int32_t>::min();

// One state entered from walking, with what the retiree holds before.
struct EnterCase {
  // Not owned: the text has to outlive the suite, so it is a literal or a string in the static
  // deque below.
  const char* name;
  std::int32_t kind;
  std::int32_t state;
  float hyper = 0.0f;
  std::int32_t bounce = 0;
  // What entering leaves; kAny / kAnyInt: not checked.
  float speed = kAny;
  std::int32_t clip = kAnyInt;
  std::int32_t icon = kAnyInt;
  float timer = kAny;
  std::int32_t bounceAfter = kAnyInt;
  float secondTimer = kAny;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const EnterCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeEnterTest : public RetireeTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(RetireeEnterTest, EnteringSetsSpeedClipIconAndTimers) {
  const EnterCase& c = GetParam();
  CRetiree* const retiree = Make(c.kind);
  // Entering reads both of these, so they must be in place before SetState: a hurry with 2 bounces
  // starts at 30 s, with none at 0.
  retiree->SetHyperTimer(c.hyper);
  retiree->SetBounceCount(c.bounce);
  retiree->SetState(c.state);
  EXPECT_EQ(retiree->GetState(), c.state);
  EXPECT_EQ(retiree->PreviousState(), CRetiree::kWalking);
  if (!std::isnan(c.speed)) {
    EXPECT_EQ(retiree->Speed(), c.speed);
  }
  if (c.clip != kAnyInt) {
    EXPECT_EQ(retiree->CurrentClip(), c.clip);
  }
  if (c.icon != kAnyInt) {
    EXPECT_EQ(retiree->ThoughtIcon(), c.icon);
  }
  if (!std::isnan(c.timer)) {
    EXPECT_FLOAT_EQ(retiree->StateTimer(), c.timer);
  }
  if (c.bounceAfter != kAnyInt) {
    EXPECT_EQ(retiree->BounceCount(), c.bounceAfter);
  }
  if (!std::isnan(c.secondTimer)) {
    EXPECT_EQ(retiree->SecondTimer(), c.secondTimer);
  }
}

// Fills only the inputs; the expectations keep their unchecked defaults until the caller sets
// them.
EnterCase Case(const char* name, std::int32_t kind, std::int32_t state) {
  EnterCase c;
  c.name = name;
  c.kind = kind;
  c.state = state;
  return c;
}

// Rows are built by changing one EnterCase and copying it into the list at each add, so a field
// set for one row carries into the next until Case() starts a new one.
std::vector<EnterCase> EnterCases() {
  std::vector<EnterCase> out;
  auto add = [&out](EnterCase c) { out.push_back(c); };
  // Walking and hurrying speeds, normal and hyper.
  for (const auto& [kind, name, walk, hurry, hyper] :
       {std::tuple{1, "Waddler", 15.0f, 30.0f, 60.0f}, std::tuple{2, "Walker", 20.0f, 40.0f, 80.0f},
        std::tuple{3, "Wheeler", 30.0f, 60.0f, 120.0f}}) {
    // A deque leaves its elements where they are when it grows at the end. A vector would move the
    // strings, and a short string's characters can move with it, which would leave earlier names
    // dangling. Static, because the rows are used after this function returns.
    static std::deque<std::string> names; // the cases keep pointers into it
    names.push_back(std::string("Walking") + name);
    EnterCase c = Case(names.back().c_str(), kind, CRetiree::kWalking);
    c.speed = walk;
    c.clip = CRetiree::kClipWalk;
    c.timer = 0.0f;
    // From walking to walking: the walking clip plays on.
    add(c);
    names.push_back(std::string("WalkingHyper") + name);
    c.name = names.back().c_str();
    // The clip and the timer of the plain walk still apply here; hyper changes the speed and the
    // icon. For the Waddler that is 60 in place of 15, and the same 60 when hurrying.
    c.hyper = 5.0f;
    c.speed = hyper;
    c.icon = 17;
    add(c);
    names.push_back(std::string("Hurrying") + name);
    // Starting afresh also puts hyper back to 0; left at 5, the plain hurry would run at the hyper
    // speed and not at its own.
    c = Case(names.back().c_str(), kind, CRetiree::kHurrying);
    c.speed = hurry;
    c.clip = CRetiree::kClipPush;
    c.icon = 18;
    c.secondTimer = 5.0f;
    add(c);
    names.push_back(std::string("HurryingHyper") + name);
    c.name = names.back().c_str();
    c.hyper = 5.0f;
    c.speed = hyper;
    c.icon = 17;
    add(c);
  }
  // The hurry time by bounce count: 15 s a bounce, 60 s for three.
  for (const auto& [bounce, name, timer] :
       {std::tuple{0, "HurryNoBounce", 0.0f}, std::tuple{1, "HurryOneBounce", 15.0f},
        std::tuple{2, "HurryTwoBounces", 30.0f}, std::tuple{3, "HurryThreeBounces", 60.0f}}) {
    EnterCase c = Case(name, 1, CRetiree::kHurrying);
    c.bounce = bounce;
    c.timer = timer;
    // Starting a hurry reads the bounces without spending any; the bouncing state is what takes
    // one off.
    c.bounceAfter = bounce;
    add(c);
  }
  {
    EnterCase c = Case("IdleWaddler", 1, CRetiree::kIdle);
    c.clip = CRetiree::kClipIdle;
    c.icon = 15;
    // Bounces start at 0 in this row, so standing idle fills the count up to 3.
    c.bounceAfter = 3;
    add(c);
    c.name = "IdleWheeler";
    c.kind = 3;
    add(c);
  }
  {
    EnterCase c = Case("Entering", 2, CRetiree::kEntering);
    c.speed = 75.0f;
    c.timer = 1.0f;
    add(c);
    c = Case("HeadingForLine", 3, CRetiree::kHeadingForLine);
    c.speed = 60.0f;
    // Starts at 2 so that the expected 0 shows the count being cleared and not merely never set.
    c.bounce = 2;
    c.bounceAfter = 0;
    c.icon = 0;
    add(c);
    c = Case("Leaving", 1, CRetiree::kLeaving);
    c.speed = 60.0f;
    add(c);
    c = Case("LiningUpWalker", 2, CRetiree::kLiningUp);
    c.speed = 20.0f;
    c.clip = CRetiree::kClipIdle;
    add(c);
    c = Case("Sombrero", 1, CRetiree::kSombrero);
    c.speed = 40.0f;
    c.clip = CRetiree::kClipPush;
    c.icon = 20;
    c.timer = 10.0f;
    c.secondTimer = 5.0f;
    add(c);
    c = Case("Following", 2, CRetiree::kFollowing);
    c.speed = 45.0f;
    c.icon = 20;
    add(c);
    c = Case("Electrocuted", 2, CRetiree::kElectrocuted);
    c.bounce = 2;
    c.bounceAfter = 0;
    c.clip = CRetiree::kClipShock;
    c.icon = 14;
    c.timer = 3.0f;
    add(c);
    c = Case("Struck", 1, CRetiree::kStruck);
    c.clip = CRetiree::kClipIdle;
    add(c);
    c = Case("WaitingAtLine", 1, CRetiree::kWaitingAtLine);
    c.timer = 10.0f;
    c.clip = CRetiree::kClipIdle;
    add(c);
    c = Case("SetDown", 3, CRetiree::kSetDown);
    c.timer = 3.0f;
    add(c);
    c = Case("SeekingFood", 3, CRetiree::kSeekingFood);
    c.icon = 8;
    add(c);
    c = Case("Eating", 1, CRetiree::kEating);
    c.clip = CRetiree::kClipEatStart;
    c.timer = 10.0f;
    add(c);
    c = Case("Stunned", 2, CRetiree::kWhistleStunned);
    c.clip = CRetiree::kClipStun;
    add(c);
    c = Case("Held", 2, CRetiree::kHeld);
    c.clip = CRetiree::kClipIdle;
    add(c);
    c = Case("HeldInTutorial", 3, CRetiree::kHeldInTutorial);
    c.clip = CRetiree::kClipIdle;
    add(c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(States, RetireeEnterTest, ::testing::ValuesIn(EnterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, EatingMakesItHyperForEightSecondsAndRunsTheFoodsAction) {
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  StandInFood* const food = Add<StandInFood>();
  food->SetEater(retiree);
  retiree->SetFood(food);
  retiree->SetState(CRetiree::kEating);
  EXPECT_EQ(retiree->HyperTimer(), 8.0f);
  EXPECT_EQ(food->eatenCalls, 1);
  Frames(32);
  EXPECT_EQ(retiree->HyperTimer(), 8.0f) << "the hyper time does not run while eating";
  // The start clip (1 s) played to within 0.05 s of its end: the eating clip and its sound.
  EXPECT_EQ(retiree->CurrentClip(), CRetiree::kClipEatIdle);
  EXPECT_EQ(CountPosts(Code(73)), 1u);
  // Eating lasts 10 s, which is 320 frames, and 32 have run. The 8 s of hyper time do not run down
  // during the meal, so the walk that follows is a hyper one.
  Frames(320 - 32);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
  EXPECT_EQ(retiree->Food(), nullptr);
  EXPECT_EQ(retiree->Speed(), 60.0f) << "hyper walk";
  EXPECT_EQ(CountPosts(CRetiree::kEatingStopSound), 1u);
  // The hyper time runs out: the normal walk and "time over".
  Frames(257);
  // 8 s are 256 frames; one more takes the timer past its end.
  EXPECT_EQ(retiree->Speed(), 15.0f);
  EXPECT_EQ(retiree->ThoughtIcon(), 16);
}

TEST_F(RetireeTest, TheWheelerEatsWithItsStraw) {
  CRetiree* const retiree = Make(CRetiree::kWheeler);
  retiree->SetState(CRetiree::kEating);
  ASSERT_NE(retiree->Straw(), nullptr);
  EXPECT_TRUE(retiree->Straw()->IsPlaying());
  Frames(4); // an eighth of the start clip: no straw yet
  EXPECT_FALSE(retiree->Straw()->GetRenderInstance()->visible);
  // Twelve frames are 0.375 s into the 1 s start clip, by when the straw has come into view.
  Frames(8);
  EXPECT_TRUE(retiree->Straw()->GetRenderInstance()->visible);
  Frames(20);
  EXPECT_EQ(retiree->CurrentClip(), CRetiree::kClipEatIdle);
  EXPECT_EQ(CountPosts(Code(74)), 1u);
  EXPECT_FALSE(retiree->Straw()->IsPlaying()) << "held at the end of its clip";
  EXPECT_TRUE(retiree->Straw()->GetRenderInstance()->visible);
  retiree->SetState(CRetiree::kWalking);
  Frames(1);
  EXPECT_FALSE(retiree->Straw()->GetRenderInstance()->visible);
  EXPECT_EQ(CountPosts(CRetiree::kEatingStopSound), 0u) << "the Wheeler makes no eating sound to stop";
}

// The straw as it is seen, its place and every matrix of its palette on each frame it
// shows, over two meals with a walk between them, taken down as they were before an
// unseen straw's pose was left unworked: the straw shows each meal as it did.
TEST_F(RetireeTest, TheStrawShowsTheSamePoseAtEveryMeal) {
  CRetiree* const retiree = Make(CRetiree::kWheeler);
  ASSERT_NE(retiree->Straw(), nullptr);
  // Fetched once and read on each frame, so the test counts on the straw keeping one render
  // instance.
  const auto* const straw =
      static_cast<const CAnimatedRenderInstance*>(retiree->Straw()->GetRenderInstance());
  std::uint64_t digest = 0xCBF29CE484222325ull;
  int shown = 0;
  // Folds in the exact bits of each float, by xor and then multiply, so the order of the values
  // counts too and even a last-bit rounding change gives another digest.
  const auto mix = [&](float v) { digest = (digest ^ std::bit_cast<std::uint32_t>(v)) * 0x100000001B3ull; };
  const auto watch = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      // Hidden frames are left out: the pose of an unseen straw may be stale, and the digest must
      // not depend on it.
      if (!straw->visible) {
        continue;
      }
      ++shown;
      for (const auto& row : straw->world.m) {
        for (const float v : row) {
          mix(v);
        }
      }
      for (const CMatrix& matrix : straw->palette) {
        for (const auto& row : matrix.m) {
          for (const float v : row) {
            mix(v);
          }
        }
      }
    }
  };
  for (int meal = 0; meal < 2; ++meal) {
    retiree->SetState(CRetiree::kEating);
    watch(40);
    retiree->SetState(CRetiree::kWalking);
    watch(60);
  }
  // Guards against a digest of too little. A meal is watched for 40 frames and the straw is hidden
  // in the first few, so more than 40 shown frames need both meals.
  EXPECT_GT(shown, 40);
  // Bit-exact, so an intended change to the straw's pose, or to the order the values are mixed in,
  // needs a new number here.
  EXPECT_EQ(digest, 7739719349465353509ull);
}

// The Wheeler holds its straw at its joint "joint108": the joint's own frame in the
// frame's pose (its bone offset taken back out), turned half a turn about Y, a quarter
// about Z and a quarter about X, in the retiree's world; the straw then takes its own
// turn and step from there. A mesh without the joint holds it at the retiree's matrix.
struct StrawJointCase {
  const char* name;
  const char* joint; // null: the Wheeler's files have no such joint
};

void PrintTo(const StrawJointCase& c, std::ostream* os) {
  *os << c.name;
}

class StrawJointTest : public RetireeTest, public ::testing::WithParamInterface<StrawJointCase> {
protected:
  static CMatrix RotationX(float angle) {
    CMatrix m;
    plat::gfx::MatrixRotationX(&m, angle);
    return m;
  }
  static CMatrix RotationY(float angle) {
    CMatrix m;
    plat::gfx::MatrixRotationY(&m, angle);
    return m;
  }
  static CMatrix RotationZ(float angle) {
    CMatrix m;
    plat::gfx::MatrixRotationZ(&m, angle);
    return m;
  }
};

TEST_P(StrawJointTest, TheStrawIsHeldAtTheWheelersJoint) {
  const StrawJointCase& c = GetParam();
  // The joint stands tilted, away from where the mesh was bound to it, in every clip.
  CMatrix pose = RotationZ(0.4f);
  pose.m[3][0] = 3.0f;
  pose.m[3][1] = 20.0f;
  pose.m[3][2] = 1.0f;
  const float minimum[3] = {-5.0f, 0.0f, -5.0f};
  const float maximum[3] = {5.0f, 30.0f, 5.0f};
  tools::SkinnedMeb wheeler = tools::BoxSkinnedMeb("wheeler", minimum, maximum);
  if (c.joint != nullptr) {
    tools::SkinnedMeb::Joint& joint = wheeler.joints.emplace_back();
    joint.name = c.joint;
    joint.parent = 0;
    // The bone offset differs from the pose on purpose: if it were left in, the straw would be
    // held away from the place expected below, which is built from the pose alone.
    tools::SetTranslation(joint.offset, 0.0f, -18.0f, 0.0f);
    tools::SkinnedMeb::Track& track = wheeler.tracks.emplace_back();
    // The joint just added is index 1, which holds as long as the box mesh brings exactly one
    // joint, its parent at index 0.
    track.joint = 1;
    // With a single key the pose is the same at any clip time, so the expectation does not need
    // the animation time.
    track.keys.resize(1);
    std::memcpy(track.keys[0].local, pose.m, sizeof pose.m);
  }
  // The same mesh goes into each Wheeler clip file, so whichever clip the state plays has the
  // joint. This has to happen before Make, which builds the retiree from these files.
  for (const std::string& clip : tools::RetireeClipFiles()) {
    if (clip.rfind("Wheeler", 0) == 0) {
      dir_.Write("Resources/Meshes/" + clip, AsText(tools::WriteSkinnedMeb(wheeler)));
    }
  }
  CRetiree* const retiree = Make(CRetiree::kWheeler, 10.0f, -5.0f, 30.0f);
  ASSERT_NE(retiree, nullptr);
  ASSERT_NE(retiree->Straw(), nullptr);
  retiree->SetState(CRetiree::kEating);

  for (int frame = 0; frame < 3; ++frame) {
    // The straw is placed before the retiree's step moves it on.
    const CMatrix world = retiree->World();
    Frames(1);
    // Translation sits in row 3, so products read from left to right: quarter turn about X,
    // quarter about Z, half about Y, then the joint, then the retiree.
    const CMatrix held = c.joint != nullptr ? RotationX(std::numbers::pi_v<float> / 2.0f)
                                                  .Times(RotationZ(std::numbers::pi_v<float> / 2.0f))
                                                  .Times(RotationY(std::numbers::pi_v<float>))
                                                  .Times(pose)
                                                  .Times(world)
                                            : world;
    CMatrix step;
    plat::gfx::MatrixTranslation(&step, 0.0f, 0.0f, -3.0f);
    // The straw's own move comes first, 3 back along z, then its turns about Z, Y and X, and only
    // then the place it is held at.
    const CMatrix expected =
        step.Times(RotationZ(1.1f)).Times(RotationY(1.2f)).Times(RotationX(0.7f)).Times(held);
    const CMatrix& straw = retiree->Straw()->GetRenderInstance()->world;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        EXPECT_NEAR(straw.m[row][column], expected.m[row][column], 1e-4f)
            << "frame " << frame << ", [" << row << "][" << column << "]";
      }
    }
  }
}

// The middle row holds the lookup to ignoring letter case; the last expects the fall back to the
// retiree's matrix.
INSTANTIATE_TEST_SUITE_P(Meshes, StrawJointTest,
                         ::testing::Values(StrawJointCase{"at_the_joint", "joint108"},
                                           StrawJointCase{"at_the_joint_named_in_capitals", "JOINT108"},
                                           StrawJointCase{"at_the_retiree_without_the_joint", nullptr}),
                         [](const ::testing::TestParamInfo<StrawJointCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RetireeTest, EachBounceShortensARunningHurryByFifteenSeconds) {
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  retiree->SetBounceCount(3);
  retiree->SetState(CRetiree::kHurrying);
  EXPECT_EQ(retiree->StateTimer(), 60.0f);
  // The hurry's timer lives on through the bounce: 60 - 15 = 45, and 45 - 15 = 30 for the next.
  retiree->SetState(CRetiree::kBouncing);
  EXPECT_EQ(retiree->BounceCount(), 2);
  EXPECT_EQ(retiree->StateTimer(), 45.0f);
  EXPECT_EQ(retiree->BumpSoundTimer(), 0.5f);
  EXPECT_EQ(CountPosts(Code(41)), 1u);
  // Entering the state it is already in counts as another bounce. No frame has run, so the 0.5 s
  // rest of the bump sound is still whole.
  retiree->SetState(CRetiree::kBouncing);
  EXPECT_EQ(retiree->BounceCount(), 1);
  EXPECT_EQ(retiree->StateTimer(), 30.0f);
  EXPECT_EQ(CountPosts(Code(41)), 1u) << "the bump sound rests for 0.5 s";
  retiree->SetBounceCount(0);
  retiree->SetState(CRetiree::kBouncing);
  EXPECT_EQ(retiree->BounceCount(), 0) << "never below none";
  EXPECT_EQ(retiree->StateTimer(), 30.0f);
}

TEST_F(RetireeTest, AHurryEndsInAWalkAndTheSetDownChoosesByBounces) {
  CRetiree* const retiree = Make(CRetiree::kWalker);
  retiree->SetBounceCount(1);
  retiree->SetState(CRetiree::kHurrying);
  retiree->SetSpeed(0.0f); // clear of the walls for the whole hurry
  // One bounce gives 15 s, or 480 frames: at 479 the hurry still runs, at 481 it is over.
  Frames(479);
  EXPECT_EQ(retiree->GetState(), CRetiree::kHurrying);
  Frames(2);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
  retiree->SetBounceCount(0);
  retiree->SetState(CRetiree::kSetDown);
  // The set-down lasts 3 s, which is 96 frames, and one more ends it. With no bounces it walks on,
  // with 2 it hurries.
  Frames(97);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
  retiree->SetBounceCount(2);
  retiree->SetState(CRetiree::kSetDown);
  Frames(97);
  EXPECT_EQ(retiree->GetState(), CRetiree::kHurrying);
}

TEST_F(RetireeTest, EnteringWalksInAtSeventyFiveForASecond) {
  CRetiree* const retiree = Make(CRetiree::kWheeler, 0.0f, -50.0f);
  retiree->SetState(CRetiree::kEntering);
  Frames(31);
  EXPECT_EQ(retiree->GetState(), CRetiree::kEntering);
  EXPECT_NEAR(At(retiree).z, -50.0f + 75.0f * 31 * kFrame, 1e-3f);
  EXPECT_NEAR(At(retiree).x, 0.0f, 1e-4f);
  Frames(2);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
}

TEST_F(RetireeTest, TheWalkingClipRunsAtTheRateOfTheGroundSpeed) {
  struct Rate {
    std::int32_t kind;
    float speed;
    double rate;
  };
  // The rates are clip seconds per second. The Walker's is speed / 20, so 80 gives 4.0 and a frame
  // of 0.0625 s moves the clip by 0.25 s. The Wheeler's 30 and 120 fit speed / 60, but at 45 its
  // clip is expected to stand still.
  for (const Rate& r :
       {Rate{1, 15.0f, 0.775}, Rate{1, 75.0f, 3.875}, Rate{2, 80.0f, 4.0}, Rate{2, 20.0f, 1.0},
        Rate{3, 120.0f, 2.0}, Rate{3, 30.0f, 0.5}, Rate{3, 45.0f, 0.0}}) {
    CRetiree* const retiree = Make(r.kind);
    retiree->SetState(CRetiree::kHeld); // stands still
    // Played after SetState, because entering the held state starts the idle clip.
    retiree->PlayAnimation(CRetiree::kClipWalk, 0.0f);
    retiree->SetSpeed(r.speed);
    Frames(1, 0.0625f);
    EXPECT_NEAR(retiree->AnimationTime(), 0.0625 * r.rate, 1e-6) << r.kind << " at " << r.speed;
    retiree->Remove();
  }
  CRetiree* const shocked = Make(CRetiree::kWaddler);
  shocked->SetState(CRetiree::kHeld);
  shocked->PlayAnimation(CRetiree::kClipShock, 0.0f);
  Frames(1, 0.0625f);
  EXPECT_NEAR(shocked->AnimationTime(), 0.625, 1e-6) << "the shock runs ten times as fast";
}

TEST_F(RetireeTest, ElectrocutedItFlashesEveryFortiethOfASecondThenGoesInAPoof) {
  CRetiree* const retiree = Make(CRetiree::kWalker);
  retiree->SetState(CRetiree::kElectrocuted);
  EXPECT_TRUE(retiree->IsFlashing());
  const RenderColor& colour = retiree->GetRenderInstance()->ambient;
  // 0.06 s: two steps (white, then yellow), 0.01 s carried over.
  Frames(1, 0.06f);
  EXPECT_EQ(colour.b, 0.0f);
  EXPECT_EQ(colour.g, 1.0f);
  // 0.07 s more: black, then white again.
  Frames(1, 0.06f);
  EXPECT_EQ(colour.r, 1.0f);
  EXPECT_EQ(colour.b, 1.0f);
  EXPECT_EQ(retiree->FloorMarker()->GetRenderInstance()->ambient.r, 1.0f);
  // A long frame steps as many times as it holds fortieths.
  Frames(1, 0.05f); // 0.07 carried: two steps, to black
  EXPECT_EQ(colour.r, 0.0f);
  const std::size_t before = registry.Objects().size();
  sound.calls.clear();
  // 0.17 s have passed; with 2.7 more it is 2.87 of the 3 s, so the retiree is still there.
  Frames(1, 2.7f);
  EXPECT_TRUE(Live(retiree));
  retiree->SetStateTimer(0.001f);
  // Read before the frame that removes it, as the pointer is not to be followed afterwards.
  const std::uint32_t id = retiree->GetID();
  Frames(1);
  EXPECT_GT(registry.Objects().back()->GetID(), id) << "the poof, made after it";
  EXPECT_EQ(play.lost, 1);
  EXPECT_EQ(play.removed, 1);
  EXPECT_EQ(CountPosts(Code(14)), 1u);
  // The poof is left in the registry in the retiree's place.
  ASSERT_EQ(registry.Objects().size(), before);
  EXPECT_EQ(registry.Objects().back()->GetType(), GameObjectType::Effect);
}

TEST_F(RetireeTest, DizzyItSpinsForTwoToFourSecondsThenHurries) {
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  retiree->SetBounceCount(2); // so that the hurry lasts
  plat::SRand(7);
  const float expected = 2.0f + static_cast<float>(plat::Rand()) / 32767.0f * 2.0f;
  // Seeding again makes the state draw the same number as the line above, so the random time can
  // be known in advance. A draw of 0 gives 2 s, one of 32767 gives 4 s.
  plat::SRand(7);
  retiree->SetState(CRetiree::kDizzy);
  EXPECT_FLOAT_EQ(retiree->StateTimer(), expected);
  EXPECT_EQ(retiree->CurrentClip(), CRetiree::kClipSpin);
  EXPECT_EQ(retiree->ThoughtIcon(), 2);
  EXPECT_TRUE(retiree->StunSoundFlag());
  EXPECT_EQ(CountPosts(Code(80)), 1u);
  retiree->SetState(CRetiree::kDizzy);
  EXPECT_EQ(CountPosts(Code(80)), 1u) << "once until it hurries on";
  // 4 s is the longest spin, 128 frames, so 129 are enough whatever was drawn.
  Frames(static_cast<int>(std::ceil(4.0f / kFrame)) + 1);
  EXPECT_EQ(retiree->GetState(), CRetiree::kHurrying);
  EXPECT_TRUE(retiree->IsDrifting());
  EXPECT_FALSE(retiree->StunSoundFlag());
  EXPECT_EQ(CountPosts(CRetiree::kStunEndSound), 1u);
  EXPECT_TRUE(Finite(retiree->World()));
}

TEST_F(RetireeTest, DizzyItDriftsTowardsItsTarget) {
  CRetiree* const retiree = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  retiree->SetTargetPoint(CVector3(40.0f, 0.0f, 0.0f));
  retiree->SetState(CRetiree::kDizzy);
  Frames(1, 0.25f);
  // The drift closes the share of the remaining way that the frame time gives: a quarter of 40 is
  // 10, then a quarter of the 30 left is 7.5, making 17.5.
  EXPECT_FLOAT_EQ(At(retiree).x, 10.0f);
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(At(retiree).x, 17.5f);
}

TEST_F(RetireeTest, WhistleStunnedItShowsTheStunSoundsOnceAndWalksOn) {
  CRetiree* const retiree = Make(CRetiree::kWalker, 20.0f, -10.0f);
  retiree->SetState(CRetiree::kWhistleStunned);
  // Forces the length after entering: 3 and then 30 frames make 33, one past the 32 of a second.
  retiree->SetStateTimer(1.0f);
  EXPECT_TRUE(retiree->StunEffect()->GetRenderInstance()->visible);
  Frames(3);
  EXPECT_EQ(CountPosts(Code(81)), 1u);
  EXPECT_TRUE(retiree->WhistleSoundFlag());
  EXPECT_EQ(retiree->StunEffect()->GetRenderInstance()->world.m[3][0], 20.0f);
  Frames(30);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
  EXPECT_FALSE(retiree->WhistleSoundFlag());
  EXPECT_EQ(CountPosts(CRetiree::kWhistleStunEndSound), 1u);
  EXPECT_FALSE(retiree->StunEffect()->GetRenderInstance()->visible);
}

struct TurnCase {
  const char* name;
  std::int32_t kind;
  float angle;
  std::int32_t clip;
  std::int32_t sound;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeTurnTest : public RetireeTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(RetireeTurnTest, TurnedByTheHeroItRotatesThenStandsIdle) {
  const TurnCase& c = GetParam();
  CRetiree* const retiree = Make(c.kind);
  // The sign picks the clip, positive for clockwise and negative for counter-clockwise; the
  // Wheeler's row expects the walking clip.
  retiree->SetTurnAngle(c.angle);
  retiree->SetFacing(retiree->World());
  retiree->SetState(CRetiree::kTurnedByHero);
  EXPECT_EQ(retiree->CurrentClip(), c.clip);
  Frames(2);
  EXPECT_EQ(retiree->GetState(), CRetiree::kIdle);
  EXPECT_EQ(CountPosts(Code(c.sound)), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RetireeTurnTest,
    ::testing::Values(TurnCase{"WaddlerClockwise", 1, 10.0f, CRetiree::kClipRotateCW, 25},
                      TurnCase{"WalkerCounterClockwise", 2, -10.0f, CRetiree::kClipRotateCCW, 32},
                      TurnCase{"WheelerHasNoRotateClips", 3, 10.0f, CRetiree::kClipWalk, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, AttractedItSaysSoOnceAndNotOnTheMainMenu) {
  std::vector<std::string> log;
  FakeFlow flow(log);
  RecordingState menu("Menu", log);
  flow.roles = {{&menu, IGameFlow::Role::MainMenu}};
  GameServices services = GameServices::Installed();
  services.flow = &flow;
  ScopedGameServices scoped(services);
  CGame::GetInstance()->SetServices(services);

  struct Heard {
    std::int32_t distraction;
    std::int32_t kind;
    std::int32_t code;
    std::int32_t icon;
  };
  // What it says depends on both kinds: distraction 0 gives the Waddler code 23, distraction 3
  // gives it 24. An icon of -1 is not checked.
  for (const Heard& h : {Heard{0, 1, 23, 10}, Heard{1, 2, 28, 4}, Heard{2, 3, 37, 6}, Heard{3, 1, 24, 12},
                         Heard{4, 3, 39, 19}, Heard{9, 2, 31, -1}}) {
    CRetiree* const retiree = Make(h.kind);
    StandInDistraction* const stall = Add<StandInDistraction>(h.distraction);
    retiree->SetDistraction(stall);
    sound.calls.clear();
    retiree->SetState(CRetiree::kAttracted);
    EXPECT_EQ(Posts(), std::vector<std::string>{PostOf(Code(h.code), CSoundManager::kDefaultGameObject)})
        << h.distraction << " " << h.kind;
    if (h.icon >= 0) {
      EXPECT_EQ(retiree->ThoughtIcon(), h.icon);
    }
    sound.calls.clear();
    retiree->SetState(CRetiree::kAttracted);
    EXPECT_TRUE(Posts().empty()) << "from 6 to 6";
    // Back to walking first, or the silence on the menu could come from entering the same state
    // twice.
    retiree->SetState(CRetiree::kWalking);
    CGame::GetInstance()->PushState(&menu);
    retiree->SetState(CRetiree::kAttracted);
    EXPECT_TRUE(Posts().empty()) << "on the main menu";
    // The menu is taken off again so that the next silence has one cause, the missing distraction.
    CGame::GetInstance()->PopState(&menu);
    // Without a distraction there is nothing to say.
    retiree->SetDistraction(nullptr);
    retiree->SetState(CRetiree::kWalking);
    retiree->SetState(CRetiree::kAttracted);
    EXPECT_TRUE(Posts().empty());
    retiree->Remove();
  }
}

struct DistractedCase {
  const char* name;
  std::int32_t kind; // -1: none
  float timer;
  bool dances;
};

void PrintTo(const DistractedCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeDistractedTest : public RetireeTest, public ::testing::WithParamInterface<DistractedCase> {};

TEST_P(RetireeDistractedTest, DistractedItStaysForTheKindsTime) {
  const DistractedCase& c = GetParam();
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  if (c.kind >= 0) {
    StandInDistraction* const stall = Add<StandInDistraction>(c.kind);
    PlaceObject(*stall, 0.0f, 5.0f);
    retiree->SetDistraction(stall);
  }
  // The rows for another kind and for no distraction expect the timer to be left alone, so it is
  // zeroed first and read as 0 after.
  retiree->SetStateTimer(0.0f);
  retiree->SetState(CRetiree::kDistracted);
  EXPECT_EQ(retiree->StateTimer(), c.timer);
  EXPECT_EQ(retiree->CurrentClip(), c.dances ? CRetiree::kClipDance : CRetiree::kClipWalk);
  Frames(3);
  EXPECT_TRUE(Finite(retiree->World()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RetireeDistractedTest,
                         ::testing::Values(DistractedCase{"Kind0", 0, 15.0f, true},
                                           DistractedCase{"Kind1", 1, 10.0f, true},
                                           DistractedCase{"Kind2", 2, 20.0f, true},
                                           DistractedCase{"Kind3", 3, 15.0f, true},
                                           DistractedCase{"SlotMachineItsOwnDuration", 4, 7.5f, true},
                                           DistractedCase{"OtherKind", 5, 0.0f, false},
                                           DistractedCase{"NoDistraction", -1, 0.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, HeadingForTheLineItArrivesAndTellsTheEndLine) {
  CRetiree* const retiree = Make(CRetiree::kWaddler, -30.0f, -30.0f);
  retiree->SetTargetPoint(CVector3(20.0f, 0.0f, 40.0f));
  retiree->SetState(CRetiree::kHeadingForLine);
  EXPECT_GT(retiree->TurnAngle(), 0.0f) << "the point lies to its right";
  // About 86 units at 60 a second take some 46 frames; 200 is only a limit. Leaving the loop at
  // the change of state catches the arrival before the next state replaces it.
  for (int i = 0; i < 200 && retiree->GetState() == CRetiree::kHeadingForLine; ++i) {
    Frames(1);
  }
  EXPECT_EQ(retiree->GetState(), CRetiree::kArrived);
  EXPECT_NEAR(At(retiree).x, 20.0f, 5.0f);
  EXPECT_NEAR(At(retiree).z, 40.0f, 5.0f);
  EXPECT_EQ(CEventSystem::GetInstance()->QueuedCount(), 1u) << "event 17 with the retiree";
  Frames(40);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWaitingAtLine);
  EXPECT_NEAR(retiree->World().m[2][2], 1.0f, 1e-4f) << "turned to face +z";
}

TEST_F(RetireeTest, LeavingItGoesPastTheExitPointAndIsRemoved) {
  play.endline.SetExitPoint(CVector3(0.0f, 0.0f, 20.0f));
  CRetiree* const retiree = Make(CRetiree::kWheeler, 0.0f, 0.0f);
  retiree->SetState(CRetiree::kLeaving);
  Frames(10); // 60 * 10/32 = 18.75
  EXPECT_EQ(retiree->GetState(), CRetiree::kLeaving);
  // The eleventh frame makes it 20.625, past the exit at 20. That only sets the removed state; the
  // update after it takes the retiree out.
  Frames(1);
  EXPECT_EQ(retiree->GetState(), CRetiree::kRemoved);
  Frames(1);
  EXPECT_FALSE(Live(retiree));
  EXPECT_EQ(play.removed, 1);
}

// The Walker steps with its walking clip; one whose clip cannot carry it through a step
// (its file missing, or a clip that ends before the step starts) still walks, or a
// group it boarded with would never be done leaving.
struct WalkerClipCase {
  const char* name;
  // The walking clip's length in seconds; 0 for no file.
  double length;
};

void PrintTo(const WalkerClipCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeWalkerClipTest : public RetireeTest, public ::testing::WithParamInterface<WalkerClipCase> {};

TEST_P(RetireeWalkerClipTest, LeavingAWalkerGoesPastTheExitPoint) {
  const std::filesystem::path walk = dir_.Path() / "Resources/Meshes/WalkerWalk.meb";
  // The clip file is replaced, or removed for a length of 0, before Make builds the Walker from
  // it.
  if (GetParam().length > 0.0) {
    const float minimum[3] = {-5.0f, 0.0f, -5.0f};
    const float maximum[3] = {5.0f, 30.0f, 5.0f};
    dir_.Write(
        "Resources/Meshes/WalkerWalk.meb",
        AsText(tools::WriteSkinnedMeb(tools::BoxSkinnedMeb("retiree", minimum, maximum, GetParam().length))));
  } else {
    std::filesystem::remove(walk);
  }
  play.endline.SetExitPoint(CVector3(0.0f, 0.0f, 20.0f));
  CRetiree* const walker = Make(CRetiree::kWalker, 0.0f, 0.0f);
  walker->SetState(CRetiree::kLeaving);
  // Gives the Walker up to 3 s, and stops as soon as it has gone.
  for (int i = 0; i < 3 * 32 && Live(walker); ++i) {
    Frames(1);
  }
  EXPECT_FALSE(Live(walker));
  EXPECT_EQ(play.removed, 1);
}

INSTANTIATE_TEST_SUITE_P(Clips, RetireeWalkerClipTest,
                         ::testing::Values(WalkerClipCase{"OfASecond", 1.0},
                                           WalkerClipCase{"EndingBeforeItsStep", 0.2},
                                           WalkerClipCase{"Missing", 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeTest, LiningUpItTurnsAQuarterTowardsItsSideOfTheLine) {
  play.endline.AddSlotPoint(CVector3(-10.0f, 0.0f, 85.0f));
  play.endline.AddSlotPoint(CVector3(10.0f, 0.0f, 85.0f));
  CRetiree* const left = Make(CRetiree::kWaddler, -20.0f, 0.0f);
  CRetiree* const right = Make(CRetiree::kWaddler, 30.0f, 0.0f);
  left->SetState(CRetiree::kLiningUp);
  right->SetState(CRetiree::kLiningUp);
  EXPECT_EQ(left->TurnAngle(), -90.0f);
  EXPECT_EQ(right->TurnAngle(), 90.0f);
  Frames(30);
  // Row 2 of the matrix is the way it faces: -90 degrees turns +z into -x, 90 into +x.
  EXPECT_NEAR(left->World().m[2][0], -1.0f, 1e-4f);
  EXPECT_NEAR(right->World().m[2][0], 1.0f, 1e-4f);
  EXPECT_EQ(left->CurrentClip(), CRetiree::kClipWalk);
}

TEST_F(RetireeTest, TheSombreroLineBreaksUpWhenTheWearerTakesItOff) {
  CRetiree* const wearer = Make(CRetiree::kWalker, 0.0f, 0.0f);
  CRetiree* const follower = Make(CRetiree::kWaddler, 0.0f, -70.0f);
  wearer->SetState(CRetiree::kSombrero);
  wearer->SetSpeed(0.0f); // clear of the walls
  EXPECT_EQ(CRetiree::LineTail(), wearer);
  follower->SetState(CRetiree::kFollowing);
  // The sombrero is worn for 10 s, 320 frames: after 318 it is still on, after 321 it is off.
  Frames(10 * 32 - 2);
  EXPECT_EQ(wearer->GetState(), CRetiree::kSombrero);
  Frames(3);
  EXPECT_EQ(wearer->GetState(), CRetiree::kWalking);
  EXPECT_EQ(CRetiree::LineTail(), nullptr);
  EXPECT_EQ(CountPosts(CRetiree::kSombreroStopSound), 1u);
  EXPECT_FALSE(wearer->Sombrero()->GetRenderInstance()->visible);
  EXPECT_NE(follower->GetState(), CRetiree::kFollowing);
  EXPECT_EQ(follower->Leader(), nullptr);
}

TEST_F(RetireeTest, TheLineTailIsClearedWhenTheWearerIsStruckDazedOrShocked) {
  for (const std::int32_t state :
       {CRetiree::kBouncing, CRetiree::kDizzy, CRetiree::kElectrocuted, CRetiree::kStruck}) {
    // LineTail is shared by the class, so each round ends with Remove and the next begins with a
    // wearer of its own at the tail.
    CRetiree* const wearer = Make(CRetiree::kWheeler);
    wearer->SetState(CRetiree::kSombrero);
    ASSERT_EQ(CRetiree::LineTail(), wearer);
    wearer->SetState(state);
    EXPECT_EQ(CRetiree::LineTail(), nullptr) << state;
    wearer->Remove();
  }
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// Where there is no direction to turn along, the turn is 0, not the 90 degrees that a
// zero vector's dot product reads as, and no NaN reaches the world matrix.
TEST_F(RetireeTest, AZeroDirectionTurnsByNothing) {
  CRetiree* const atTarget = Make(CRetiree::kWaddler, 10.0f, 10.0f);
  // The target is where it already stands, so the direction has length 0.
  atTarget->SetTargetPoint(CVector3(10.0f, 0.0f, 10.0f));
  atTarget->SetState(CRetiree::kHeadingForLine);
  EXPECT_EQ(atTarget->TurnAngle(), 0.0f);
  EXPECT_EQ(atTarget->TurnDuration(), 0.0f);

  CRetiree* const wearer = Make(CRetiree::kWalker, -40.0f, -40.0f);
  wearer->SetState(CRetiree::kSombrero);
  wearer->SetSpeed(0.0f);
  CRetiree* const follower = Make(CRetiree::kWaddler, -40.0f, -40.0f);
  follower->MoveAndCollide(kFrame);
  ASSERT_EQ(follower->Leader(), wearer);
  // Moving may have carried the follower off, so it is set back onto its leader, where the
  // direction to follow is again zero.
  follower->World().m[3][0] = -40.0f;
  follower->World().m[3][2] = -40.0f;
  Frames(1);
  EXPECT_TRUE(std::isfinite(follower->TurnAngle()));
  EXPECT_TRUE(Finite(follower->World()));
  EXPECT_TRUE(Finite(atTarget->World()));
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

TEST_F(RetireeTest, AShockedRetireeTheRegistryDoesNotHoldIsNotLostOverAndOver) {
  // Made with Create and not with Make, so the registry never holds it and the test runs its
  // updates itself.
  CRetiree* const outside = CRetiree::Create(CRetiree::kWaddler, false, true, CMatrix());
  outside->SetState(CRetiree::kElectrocuted);
  outside->SetStateTimer(0.0f);
  sound.calls.clear();
  // With the timer at 0 each of the five updates finds the shock over, and none may count a loss,
  // post the sound or make a poof.
  for (int i = 0; i < 5; ++i) {
    outside->Update(kFrame);
  }
  EXPECT_EQ(play.lost, 0);
  EXPECT_EQ(CountPosts(Code(14)), 0u);
  EXPECT_TRUE(registry.Objects().empty()) << "no poof either";
  // The registry does not own it, so the test frees it.
  PoolDelete(outside);
}

} // namespace
} // namespace quill::test
