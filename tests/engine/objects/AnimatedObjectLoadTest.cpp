#include "engine/objects/IAnimatedObject.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CAnimationClip.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "tools/formats/MebSkinnedWriter.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace quill::test
