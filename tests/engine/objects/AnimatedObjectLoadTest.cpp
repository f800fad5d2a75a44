#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CAnimationClip.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "tools/formats/MebSkinnedWriter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

class Walker final : public IAnimatedObject {
public:
  void Update(float) override {}
  void Render() override {}
};

// The skinned-mesh loader binds every clip it loads for an animated object to the
// object's own animation instance.
class AnimatedObjectLoadTest : public ResourceTest {
protected:
  AnimatedObjectLoadTest() {
    Write("resources/meshes/walker.meb", AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb(2.0))));
    Write("resources/meshes/walker_run.meb", AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb(1.0))));
  }

  static GameServices WithVideo(CVideoManager& video) {
    GameServices services = GameServices::Installed();
    services.video = &video;
    return services;
  }

  // The object gives its uses back to the manager of the test.
  ScopedGameServices services_{WithVideo(manager)};
};

TEST_F(AnimatedObjectLoadTest, EachClipLoadedForTheObjectIsBoundToItsInstance) {
  Walker walker;
  walker.ReplaceRenderInstance(MakePooled<CAnimatedRenderInstance>());
  const std::int32_t mesh = manager.LoadAnimation(walker, "../resources/meshes/walker.meb", 0, -1);
  ASSERT_GE(mesh, 0);
  EXPECT_EQ(walker.GetRenderInstance()->meshIndex, mesh);
  CAnimationClip* const base = manager.GetAnimationClipIndex(mesh, 0);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(walker.AnimationInstance().clip, base);
  EXPECT_EQ(walker.AnimationInstance().nodes.size(), 2u);
  EXPECT_EQ(walker.AnimationInstance().time, 0.0);

  ASSERT_EQ(manager.LoadAnimation(walker, "../resources/meshes/walker_run.meb", 1, mesh), mesh);
  CAnimationClip* const run = manager.GetAnimationClipIndex(mesh, 1);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(walker.AnimationInstance().clip, run);
  EXPECT_EQ(manager.GetResource(mesh)->useCount, 1);
}

// An exporter keys each joint only where it changes: a joint that holds still has one
// key, and joints keyed at times of their own leave every other joint without a key at
// those times. Between its own keys a joint follows its own track, whatever keys the
// other joints bring.
struct SparseKey {
  double time;
  float y;
};

struct SparseTrackCase {
  const char* name;
  std::vector<SparseKey> rootKeys; // the root moves along x, the second joint along y
  std::vector<SparseKey> jointKeys;
  double at;    // seconds played
  float jointY; // where the second joint's own keys put it then
};

void PrintTo(const SparseTrackCase& c, std::ostream* out) {
  *out << c.name;
}

class SparseTrackTest : public AnimatedObjectLoadTest,
                        public ::testing::WithParamInterface<SparseTrackCase> {};

TEST_P(SparseTrackTest, EachJointFollowsItsOwnKeys) {
  const SparseTrackCase& c = GetParam();
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(2.0);
  for (std::size_t j = 0; j < 2; ++j) {
    source.tracks[j].keys.clear();
    for (const SparseKey& k : j == 0 ? c.rootKeys : c.jointKeys) {
      tools::SkinnedMeb::Key key;
      key.time = k.time;
      tools::SetTranslation(key.local, j == 0 ? k.y : 0.0f, j == 0 ? 0.0f : k.y, 0);
      source.tracks[j].keys.push_back(key);
    }
  }
  Write("resources/meshes/sparse.meb", AsText(tools::WriteSkinnedMeb(source)));

  Walker walker;
  walker.ReplaceRenderInstance(MakePooled<CAnimatedRenderInstance>());
  const std::int32_t mesh = manager.LoadAnimation(walker, "../resources/meshes/sparse.meb", 0, -1);
  ASSERT_GE(mesh, 0);
  CAnimationController controller;
  controller.Init(manager.GetAnimationClipIndex(mesh, 0));
  CMatrix world;
  world.SetIdentity();
  controller.Update(static_cast<float>(c.at), world);
  auto* const instance = static_cast<CAnimatedRenderInstance*>(walker.GetRenderInstance());
  const auto& pose = controller.Output();
  ASSERT_EQ(pose.size(), 2u);
  for (std::size_t i = 0; i < pose.size(); ++i) {
    instance->palette[i] = pose[i].combined;
  }
  // The second joint's bone offset lowers it by one.
  EXPECT_NEAR(instance->palette[1].m[3][1], c.jointY - 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, SparseTrackTest,
    ::testing::Values(
        SparseTrackCase{"a_still_joint_keyed_once", {{0.0, 0.0f}, {1.0, 2.0f}}, {{0.0, 3.0f}}, 0.5, 3.0f},
        SparseTrackCase{"tracks_keyed_at_times_of_their_own",
                        {{0.0, 0.0f}, {1.0, 2.0f}},
                        {{0.0, 1.0f}, {1.5, 4.0f}},
                        0.5,
                        2.0f},
        SparseTrackCase{"a_track_that_starts_late", {{0.0, 0.0f}, {1.0, 2.0f}}, {{1.0, 5.0f}}, 0.5, 5.0f},
        // Without keys the joint stands where its bone offset bound it: 1 above the root.
        SparseTrackCase{"a_joint_without_keys", {{0.0, 0.0f}, {1.0, 2.0f}}, {}, 0.5, 1.0f},
        // One track's times written in single precision, the other's in double: the
        // "same" frame becomes two keyframes a hair apart.
        SparseTrackCase{"a_frame_time_in_single_and_in_double_precision",
                        {{0.0, 0.0f}, {0.7, 2.0f}},
                        {{0.0, 1.0f}, {static_cast<double>(0.7f), 3.0f}},
                        1.35,
                        2.0f}),
    [](const ::testing::TestParamInfo<SparseTrackCase>& info) { return std::string(info.param.name); });

// An exporter that leaves the clip's length unset writes 0 (or less): the clip stood in
// its first pose for good, and every action waiting for its end ended at once.
struct UnsetLengthCase {
  const char* name;
  double length;
};

void PrintTo(const UnsetLengthCase& c, std::ostream* out) {
  *out << c.name;
}

class UnsetLengthTest : public AnimatedObjectLoadTest,
                        public ::testing::WithParamInterface<UnsetLengthCase> {};

TEST_P(UnsetLengthTest, TheClipRunsAsLongAsItsKeys) {
  // The root goes from x = 0 to x = 2 over keys at 0 and 1 s.
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(2.0);
  source.clipLength = GetParam().length;
  Write("resources/meshes/unset.meb", AsText(tools::WriteSkinnedMeb(source)));

  Walker walker;
  walker.ReplaceRenderInstance(MakePooled<CAnimatedRenderInstance>());
  const std::int32_t mesh = manager.LoadAnimation(walker, "../resources/meshes/unset.meb", 0, -1);
  ASSERT_GE(mesh, 0);
  CAnimationClip* const clip = manager.GetAnimationClipIndex(mesh, 0);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->length, 1.0);
  CAnimationController controller;
  controller.Init(clip);
  CMatrix world;
  world.SetIdentity();
  controller.Update(0.5f, world);
  ASSERT_EQ(controller.Output().size(), 2u);
  EXPECT_NEAR(controller.Output()[0].combined.m[3][0], 1.0f, 1e-5f);
  controller.Update(0.75f, world); // past the last key: back to the start, 0.25 s in
  EXPECT_NEAR(controller.Output()[0].combined.m[3][0], 0.5f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Exports, UnsetLengthTest,
                         ::testing::Values(UnsetLengthCase{"length_zero", 0.0},
                                           UnsetLengthCase{"length_below_zero", -1.0}),
                         [](const ::testing::TestParamInfo<UnsetLengthCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
