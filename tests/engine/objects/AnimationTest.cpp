#include "engine/base/CMemoryPool.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/objects/CAnimationController.h"
#include "engine/objects/CAnimationInstance.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/SkinnedMeshFile.h"
#include "support/game/PoolUse.h"
#include "tools/formats/MebSkinnedWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CAnimationClip> MakeClip(const tools::SkinnedMeb& source) {
  SkinnedMeshData data;
  std::string error;
  EXPECT_TRUE(ReadSkinnedMesh(tools::WriteSkinnedMeb(source), data, error)) << error;
  auto clip = std::make_unique<CAnimationClip>();
  clip->Build(data);
  return clip;
}

// The two-joint clip with the root held at x = `x` for the whole clip.
std::unique_ptr<CAnimationClip> MakeStillClip(float x, double length = 2.0) {
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(length);
  for (auto& key : source.tracks[0].keys) {
    tools::SetTranslation(key.local, x, 0, 0);
  }
  return MakeClip(source);
}

CMatrix Identity() {
  CMatrix m;
  m.SetIdentity();
  return m;
}

CMatrix Translation(float x, float y, float z) {
  CMatrix m;
  m.SetIdentity();
  m.Translate(x, y, z);
  return m;
}

TEST(AnimationInstanceTest, WrapKeepsTheTimeInsideTheClip) {
  auto clip = MakeClip(tools::TwoJointSkinnedMeb(2.0));
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  struct Case {
    double time;
    double expected;
  };
  const Case cases[] = {{2.5, 0.5}, {-0.5, 1.5}, {2.0, 0.0}, {1e9 + 0.25, 0.25}, {-4.0, 0.0}};
  for (const Case& c : cases) {
    instance.time = c.time;
    instance.WrapTime();
    EXPECT_NEAR(instance.time, c.expected, 1e-6) << c.time;
    EXPECT_GE(instance.time, 0.0);
    EXPECT_LT(instance.time, 2.0);
  }
}

TEST(AnimationInstanceTest, AClipOfLengthZeroStaysAtTimeZero) {
  auto clip = MakeClip(tools::TwoJointSkinnedMeb(0.0));
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  instance.time = 0.7;
  instance.WrapTime(); // must end
  EXPECT_EQ(instance.time, 0.0);

  CAnimationController controller;
  controller.Init(clip.get());
  controller.Update(0.1f, Identity());
  EXPECT_EQ(controller.Current()->time, 0.0);
}

TEST(AnimationInstanceTest, SetClipCopiesTheHierarchy) {
  auto clip = MakeClip(tools::TwoJointSkinnedMeb());
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  ASSERT_EQ(instance.nodes.size(), 2u);
  EXPECT_EQ(instance.nodes[0].parent, nullptr);
  EXPECT_EQ(instance.nodes[1].parent, &instance.nodes[0]);
  ASSERT_EQ(instance.nodes[0].children.size(), 1u);
  EXPECT_EQ(instance.nodes[0].children[0], &instance.nodes[1]);
  instance.SetClip(nullptr);
  EXPECT_TRUE(instance.nodes.empty());
}

// The clip: root at x = 2t over the first second and back to 0 over the second (the
// last keyframe runs towards keyframe 0); joint 1 one unit above the root, with a
// bone offset one unit down.
TEST(AnimationInstanceTest, SampleBlendsKeyframesAndLoops) {
  auto clip = MakeClip(tools::TwoJointSkinnedMeb(2.0));
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  struct Case {
    double time;
    std::uint32_t current;
    std::uint32_t next;
    float rootX;
  };
  const Case cases[] = {
      {0.5, 0, 1, 1.0f},
      {1.0, 1, 0, 2.0f}, // exactly at a keyframe's end: the next span with t = 0
      {1.5, 1, 0, 1.0f},
  };
  for (const Case& c : cases) {
    instance.time = c.time;
    instance.Sample(Identity());
    EXPECT_EQ(instance.currentKeyframe, c.current) << c.time;
    EXPECT_EQ(instance.nextKeyframe, c.next) << c.time;
    EXPECT_FLOAT_EQ(instance.nodes[0].combined.m[3][0], c.rootX) << c.time;
    // local (x, 1) under the root at x, then the offset's unit down: (2x, 0).
    EXPECT_FLOAT_EQ(instance.nodes[1].combined.m[3][0], 2 * c.rootX) << c.time;
    EXPECT_FLOAT_EQ(instance.nodes[1].combined.m[3][1], 0.0f) << c.time;
  }
}

// A clip whose keys come after its start, as a tool writes a take cut from a longer
// one: keyed at 0.5 s (root at x = 0) and 1.0 s (x = 2) in a clip of 2 s. Before its
// first key it holds the first pose; past it, it blends as ever.
TEST(AnimationInstanceTest, BeforeItsFirstKeyAClipHoldsItsFirstPose) {
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(2.0);
  for (auto& track : source.tracks) {
    track.keys[0].time = 0.5;
    track.keys[1].time = 1.0;
  }
  auto clip = MakeClip(source);
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  struct Case {
    double time;
    float rootX;
  };
  const Case cases[] = {{0.0, 0.0f}, {0.25, 0.0f}, {0.5, 0.0f}, {0.75, 1.0f}, {1.5, 1.0f}};
  for (const Case& c : cases) {
    instance.time = c.time;
    instance.Sample(Identity());
    EXPECT_FLOAT_EQ(instance.nodes[0].combined.m[3][0], c.rootX) << c.time;
    EXPECT_FLOAT_EQ(instance.nodes[1].combined.m[3][0], 2 * c.rootX) << c.time;
  }
}

TEST(AnimationInstanceTest, ThePoseStaysInTheMeshsOwnSpace) {
  auto clip = MakeClip(tools::TwoJointSkinnedMeb(2.0));
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  instance.time = 0.5;
  instance.Sample(Translation(5, 0, 0));
  EXPECT_FLOAT_EQ(instance.nodes[0].combined.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(instance.nodes[1].combined.m[3][0], 2.0f);
}

// A caller that works out the world's inverse once for two clips gets the very pose,
// to the bit, that each clip's own sample gives: at plain worlds, at a turned and
// scaled one, and at a world without an inverse (a zero scale), where both hang the
// roots from the identity.
TEST(AnimationInstanceTest, AnInverseWorkedOutOnceGivesTheSamePose) {
  struct WorldCase {
    const char* name;
    CMatrix world;
  };
  CMatrix turned = Translation(-12.5f, 0.0f, 40.25f);
  turned.RotateY(0.7f);
  turned.m[0][0] *= 1.5f;
  CMatrix flat = Translation(3.0f, 0.0f, 4.0f);
  flat.m[1][1] = 0.0f;
  const WorldCase worlds[] = {{"identity", Identity()},
                              {"moved", Translation(5.0f, 0.0f, -3.0f)},
                              {"turned and scaled", turned},
                              {"without an inverse", flat}};
  auto clip = MakeClip(tools::TwoJointSkinnedMeb(2.0));
  for (const WorldCase& w : worlds) {
    SCOPED_TRACE(w.name);
    for (const double time : {0.0, 0.5, 1.3}) {
      CAnimationInstance own;
      CAnimationInstance shared;
      own.SetClip(clip.get());
      shared.SetClip(clip.get());
      own.time = time;
      shared.time = time;
      own.Sample(w.world);
      shared.Sample(w.world, CAnimationInstance::InverseWorld(w.world));
      ASSERT_EQ(own.nodes.size(), shared.nodes.size());
      for (std::size_t j = 0; j < own.nodes.size(); ++j) {
        EXPECT_EQ(std::memcmp(own.nodes[j].combined.m, shared.nodes[j].combined.m, sizeof(CMatrix::m)), 0)
            << "joint " << j << " at " << time;
      }
    }
  }
}

// Skeletons as outside tools write them: a second root, or a joint listed before its
// parent. Every joint ends in the mesh's own space, whatever the world, and a child
// carries its parent's pose. Sampled half-way into the two-joint clip, where the first
// joint stands at x = 1 and the second at (1, 1) over an offset of y = -1.
struct RootsCase {
  const char* name;
  std::int32_t parents[2];
  float expected[2][2]; // each joint's x and y
};

void PrintTo(const RootsCase& c, std::ostream* out) {
  *out << c.name;
}

class AnimationRootsTest : public ::testing::TestWithParam<RootsCase> {};

TEST_P(AnimationRootsTest, EveryJointEndsInTheMeshsOwnSpace) {
  const RootsCase& k = GetParam();
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(2.0);
  for (std::size_t j = 0; j < 2; ++j) {
    source.joints[j].parent = k.parents[j];
  }
  auto clip = MakeClip(source);
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  ASSERT_EQ(instance.nodes.size(), 2u);
  for (const CMatrix& world : {Identity(), Translation(5, 0, -3)}) {
    instance.time = 0.5;
    instance.Sample(world);
    for (std::size_t j = 0; j < 2; ++j) {
      EXPECT_FLOAT_EQ(instance.nodes[j].combined.m[3][0], k.expected[j][0])
          << "joint " << j << " in world x " << world.m[3][0];
      EXPECT_FLOAT_EQ(instance.nodes[j].combined.m[3][1], k.expected[j][1])
          << "joint " << j << " in world x " << world.m[3][0];
      EXPECT_FLOAT_EQ(instance.nodes[j].combined.m[3][2], 0.0f)
          << "joint " << j << " in world x " << world.m[3][0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Skeletons, AnimationRootsTest,
    ::testing::Values(RootsCase{"root_listed_first", {-1, 0}, {{1.0f, 0.0f}, {2.0f, 0.0f}}},
                      RootsCase{"two_roots", {-1, -1}, {{1.0f, 0.0f}, {1.0f, 0.0f}}},
                      RootsCase{"parent_listed_after_its_child", {1, -1}, {{2.0f, 1.0f}, {1.0f, 0.0f}}}),
    [](const ::testing::TestParamInfo<RootsCase>& info) { return std::string(info.param.name); });

// Keys and offsets that are each finite can still overflow once multiplied down a chain
// of joints; what the pose hands the palette and the joints' carriers stays finite.
struct OverflowCase {
  const char* name;
  void (*damage)(tools::SkinnedMeb& source);
};

void PrintTo(const OverflowCase& c, std::ostream* out) {
  *out << c.name;
}

void Scale(float m[4][4], float by) {
  for (int i = 0; i < 3; ++i) {
    m[i][i] = by;
  }
}

bool IsIdentity(const CMatrix& m) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (m.m[row][column] != (row == column ? 1.0f : 0.0f)) {
        return false;
      }
    }
  }
  return true;
}

class AnimationOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(AnimationOverflowTest, APoseThatOverflowsStandsInTheBindPose) {
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(2.0);
  GetParam().damage(source);
  auto clip = MakeClip(source);
  CAnimationInstance instance;
  instance.SetClip(clip.get());
  for (const double time : {0.0, 0.5, 1.5}) {
    instance.time = time;
    instance.Sample(Translation(3, 0, 0));
    ASSERT_EQ(instance.nodes.size(), 2u);
    // The root alone stays within the floats: its pose is kept as sampled.
    EXPECT_TRUE(instance.nodes[0].combined.IsFinite()) << time;
    EXPECT_FLOAT_EQ(instance.nodes[0].combined.m[0][0], 1e20f) << time;
    // The joint under it went past them: the bind pose, not infinity or NaN.
    EXPECT_TRUE(instance.nodes[1].combined.IsFinite()) << time;
    EXPECT_TRUE(IsIdentity(instance.nodes[1].combined)) << time;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AnimationOverflowTest,
                         ::testing::Values(OverflowCase{"KeysScaledDownTheChain",
                                                        [](tools::SkinnedMeb& m) {
                                                          for (auto& track : m.tracks) {
                                                            for (auto& key : track.keys) {
                                                              Scale(key.local, 1e20f);
                                                            }
                                                          }
                                                        }},
                                           OverflowCase{"AnOffsetOverAScaledRoot",
                                                        [](tools::SkinnedMeb& m) {
                                                          for (auto& key : m.tracks[0].keys) {
                                                            Scale(key.local, 1e20f);
                                                          }
                                                          Scale(m.joints[1].offset, 1e30f);
                                                        }}),
                         [](const ::testing::TestParamInfo<OverflowCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AnimationControllerTest, CrossFadeBlendsThenHandsOver) {
  auto a = MakeStillClip(0.0f);
  auto b = MakeStillClip(8.0f);
  CAnimationController controller;
  controller.Init(a.get());
  ASSERT_EQ(controller.Output().size(), 2u);
  controller.Update(0.125f, Identity());
  EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], 0.0f);

  controller.BlendTo(0.25f, b.get());
  EXPECT_TRUE(controller.Blending());
  controller.Update(0.125f, Identity());
  EXPECT_TRUE(controller.Blending());
  EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], 4.0f); // f = 0.5
  controller.Update(0.125f, Identity());
  EXPECT_FALSE(controller.Blending());
  EXPECT_EQ(controller.Current()->clip, b.get());
  EXPECT_EQ(controller.Next()->clip, nullptr);
  EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], 8.0f);
  // Out of a fade the output copies the current pose with its links.
  EXPECT_EQ(controller.Output()[1].parent, &controller.Current()->nodes[0]);
}

// A 0.3 s fade in frames of 0.1 s: thirds of the way, then the new pose. The times
// add up in double from single-precision steps, so the third frame's elapsed time
// falls just short of the single-precision 0.3; its fraction rounds to 1 all the same.
TEST(AnimationControllerTest, AFadeInTenthsOfASecond) {
  auto a = MakeStillClip(0.0f);
  auto b = MakeStillClip(9.0f);
  CAnimationController controller;
  controller.Init(a.get());
  controller.BlendTo(0.3f, b.get());
  const double step = 0.1f;
  const float expected[] = {9.0f * (static_cast<float>(step) / 0.3f),
                            9.0f * (static_cast<float>(step + step) / 0.3f), 9.0f, 9.0f};
  for (int frame = 0; frame < 4; ++frame) {
    controller.Update(0.1f, Identity());
    EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], expected[frame]) << frame;
  }
  EXPECT_NEAR(expected[0], 3.0f, 1e-5f);
  EXPECT_NEAR(expected[1], 6.0f, 1e-5f);
  EXPECT_FALSE(controller.Blending());
  EXPECT_EQ(controller.Current()->clip, b.get());
}

TEST(AnimationControllerTest, ASecondFadeStartsFromTheClipFadingIn) {
  auto a = MakeStillClip(0.0f);
  auto b = MakeStillClip(8.0f);
  auto c = MakeStillClip(16.0f);
  CAnimationController controller;
  controller.Init(a.get());
  controller.BlendTo(0.25f, b.get());
  controller.Update(0.125f, Identity());
  controller.BlendTo(0.25f, c.get());
  EXPECT_EQ(controller.Current()->clip, b.get());
  EXPECT_EQ(controller.Next()->clip, c.get());
  EXPECT_EQ(controller.BlendElapsed(), 0.0);
  controller.Update(0.0625f, Identity());
  EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], 10.0f); // f = 0.25 from b
}

TEST(AnimationControllerTest, CutsAndZeroBlends) {
  auto a = MakeStillClip(0.0f);
  auto b = MakeStillClip(8.0f);
  CAnimationController controller;
  controller.Init(a.get());
  controller.BlendTo(0.25f, b.get());
  controller.SetAnimation(a.get());
  EXPECT_FALSE(controller.Blending());
  EXPECT_EQ(controller.Next()->clip, nullptr);
  EXPECT_EQ(controller.Current()->clip, a.get());

  controller.BlendTo(0.0f, b.get());
  controller.Update(0.01f, Identity());
  EXPECT_FALSE(controller.Blending());
  EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], 8.0f);
}

// Time steps and fade lengths that are no finite number, as a speed or a blend time
// worked out from NaN hands them over: each frame's pose stays finite, and the fade ends
// once frames of real time have passed its length, with the new clip's pose.
struct BadTimeCase {
  const char* name;
  float fade;
  std::vector<float> steps; // before two frames of 0.125 s
};

void PrintTo(const BadTimeCase& c, std::ostream* out) {
  *out << c.name;
}

class AnimationBadTimeTest : public ::testing::TestWithParam<BadTimeCase> {};

TEST_P(AnimationBadTimeTest, KeepsThePoseFiniteAndTheFadeEnding) {
  const BadTimeCase& k = GetParam();
  auto a = MakeStillClip(0.0f);
  auto b = MakeStillClip(8.0f);
  CAnimationController controller;
  controller.Init(a.get());
  controller.BlendTo(k.fade, b.get());
  std::vector<float> steps = k.steps;
  steps.insert(steps.end(), {0.125f, 0.125f});
  for (std::size_t i = 0; i < steps.size(); ++i) {
    controller.Update(steps[i], Identity());
    for (const CAnimationFrame& node : controller.Output()) {
      EXPECT_TRUE(node.combined.IsFinite()) << "after step " << i << " of " << steps[i] << " s";
    }
  }
  EXPECT_FALSE(controller.Blending());
  EXPECT_EQ(controller.Current()->clip, b.get());
  EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], 8.0f);
  EXPECT_GE(controller.Current()->time, 0.0);
  EXPECT_LT(controller.Current()->time, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Times, AnimationBadTimeTest,
                         ::testing::Values(BadTimeCase{"a_step_that_is_nan", 0.25f, {std::nanf("")}},
                                           BadTimeCase{"steps_of_minus_then_plus_infinity",
                                                       0.25f,
                                                       {-std::numeric_limits<float>::infinity(),
                                                        std::numeric_limits<float>::infinity()}},
                                           BadTimeCase{"a_fade_that_is_nan", std::nanf(""), {}},
                                           BadTimeCase{"a_huge_step", 0.25f, {3e38f}}),
                         [](const ::testing::TestParamInfo<BadTimeCase>& info) {
                           return std::string(info.param.name);
                         });

// Fades whose blended pose would leave the floats: two clips that each hold their root
// within them at opposite ends, and a fade of endless length under steps that add up
// past them. Every joint the fade hands out stays finite; the root stands where the
// case says (the bind pose at the origin, or the clip faded from).
struct BlendedPoseCase {
  const char* name;
  float fromX;
  float toX;
  float fade;
  std::vector<float> steps;
  float rootX; // after the last step
};

void PrintTo(const BlendedPoseCase& c, std::ostream* out) {
  *out << c.name;
}

class AnimationBlendedPoseTest : public ::testing::TestWithParam<BlendedPoseCase> {};

TEST_P(AnimationBlendedPoseTest, StaysFinite) {
  const BlendedPoseCase& k = GetParam();
  auto from = MakeStillClip(k.fromX);
  auto to = MakeStillClip(k.toX);
  CAnimationController controller;
  controller.Init(from.get());
  controller.Update(0.0f, Identity());
  controller.BlendTo(k.fade, to.get());
  for (std::size_t i = 0; i < k.steps.size(); ++i) {
    controller.Update(k.steps[i], Identity());
    ASSERT_TRUE(controller.Blending()) << "after step " << i;
    for (std::size_t j = 0; j < controller.Output().size(); ++j) {
      EXPECT_TRUE(controller.Output()[j].combined.IsFinite())
          << "joint " << j << " after step " << i << " of " << k.steps[i]
          << " s: " << controller.Output()[j].combined.m[3][0];
    }
  }
  EXPECT_EQ(controller.Output()[0].combined.m[3][0], k.rootX);
}

INSTANTIATE_TEST_SUITE_P(
    Fades, AnimationBlendedPoseTest,
    ::testing::Values(
        BlendedPoseCase{"poses_at_opposite_ends_of_the_floats", 3e38f, -3e38f, 0.5f, {0.0f, 0.125f}, 0.0f},
        BlendedPoseCase{"an_endless_fade_under_huge_steps",
                        4.0f,
                        8.0f,
                        std::numeric_limits<float>::infinity(),
                        {3e38f, 3e38f, 3e38f},
                        4.0f}),
    [](const ::testing::TestParamInfo<BlendedPoseCase>& info) { return std::string(info.param.name); });

TEST(AnimationControllerTest, AnEmptyControllerOrClipIsHarmless) {
  CAnimationController idle;
  idle.Update(0.1f, Identity());
  EXPECT_TRUE(idle.Output().empty());

  CAnimationClip empty;
  CAnimationController controller;
  controller.Init(&empty);
  controller.Update(0.1f, Identity());
  EXPECT_TRUE(controller.Output().empty());
}

// The pool had room for one of the controller's two instances: every action an object
// asks for is still played, as a cut, and the playing clip keeps its instance.
TEST(AnimationControllerTest, WithoutRoomForASecondInstanceFadesBecomeCuts) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  auto a = MakeStillClip(0.0f);
  auto b = MakeStillClip(8.0f);
  auto c = MakeStillClip(-3.0f);
  CAnimationController controller;
  {
    const quill::test::PoolWithRoom room(PoolBlockSize<CAnimationInstance>());
    controller.Init(a.get());
  }
  ASSERT_NE(controller.Current(), nullptr);
  ASSERT_EQ(controller.Next(), nullptr);

  const struct {
    CAnimationClip* clip;
    float x;
  } requests[] = {{b.get(), 8.0f}, {c.get(), -3.0f}, {a.get(), 0.0f}};
  for (const auto& request : requests) {
    SCOPED_TRACE(request.x);
    controller.BlendTo(0.3f, request.clip);
    controller.Update(0.1f, Identity());
    ASSERT_NE(controller.Current(), nullptr);
    EXPECT_EQ(controller.Current()->clip, request.clip);
    EXPECT_FALSE(controller.Blending());
    ASSERT_FALSE(controller.Output().empty());
    EXPECT_FLOAT_EQ(controller.Output()[0].combined.m[3][0], request.x);
  }
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

TEST(FindJointByNameTest, IgnoresCase) {
  auto clip = MakeClip(tools::TwoJointSkinnedMeb());
  CAnimationInstance instance;
  EXPECT_EQ(FindJointByName(instance, "root"), -1);
  instance.SetClip(clip.get());
  EXPECT_EQ(FindJointByName(instance, "JOINT101"), 1);
  EXPECT_EQ(FindJointByName(instance, "Root"), 0);
  EXPECT_EQ(FindJointByName(instance, "joint102"), -1);
}

} // namespace
