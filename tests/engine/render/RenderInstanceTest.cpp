/*
 * Checks how a render instance starts out, how CreateLock hands it a lock and the next key colour
 * from a process-wide counter, and that assignment shares the lock instead of making another.
 */
#include "engine/render/CRenderInstance.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderInstanceTest, ConstructedForBindingLater) {
  const CRenderInstance instance;
  EXPECT_EQ(instance.lock, nullptr);
  EXPECT_TRUE(instance.visible);
  EXPECT_FALSE(instance.customRender);
  EXPECT_FALSE(instance.castsShadow);
  EXPECT_EQ(instance.outlineGroup, 0);
  EXPECT_EQ(instance.keyColor, 0.0f);
  // World does not start as identity: its first diagonal element is 0, so SetIdentity has to come
  // before Translate, as in the copy test.
  EXPECT_EQ(instance.world.m[0][0], 0.0f);
  EXPECT_EQ(instance.world.m[3][3], 1.0f);
}

TEST(RenderInstanceTest, KeyColoursCountUpInThousandths) {
  // The counter runs for the whole process; follow it from wherever it is.
  float expected = PeekNextKeyColor();
  CRenderInstance instances[3];
  for (CRenderInstance& instance : instances) {
    instance.CreateLock();
    EXPECT_EQ(instance.keyColor, expected);
    EXPECT_NE(instance.lock, nullptr);
    // Adds in double and rounds to float once per step, because EXPECT_EQ on floats tolerates no
    // drift.
    expected = static_cast<float>(static_cast<double>(expected) + static_cast<double>(0.001f));
  }
  EXPECT_EQ(PeekNextKeyColor(), expected);
  EXPECT_NE(instances[0].lock, instances[1].lock);
}

TEST(RenderInstanceTest, ACopySharesTheLock) {
  CRenderInstance source;
  source.CreateLock();
  source.meshIndex = 4;
  source.translucent = true;
  source.world.SetIdentity();
  source.world.Translate(1, 2, 3);
  CRenderInstance copy;
  copy = source;
  EXPECT_EQ(copy.lock, source.lock);
  EXPECT_EQ(copy.meshIndex, 4);
  EXPECT_TRUE(copy.translucent);
  EXPECT_EQ(copy.world.m[3][1], 2.0f);
  EXPECT_EQ(copy.keyColor, source.keyColor);
}

} // namespace
