/*
 * Checks the Lua-callable function that adds its argument to the camera's script height, mostly by
 * direct calls on a prepared stack and once through its registered name. The fixture installs a
 * fake camera, where the tests read the resulting height.
 */
#include "engine/core/CameraScript.h"

#include "engine/base/GameServices.h"
#include "engine/core/LuaHost.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/ScopedGameServices.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::test {
namespace {

// "CAdjustCameraY" on a stack of its own, with a camera installed.
class CameraScriptTest : public ::testing::Test {
protected:
  CameraScriptTest() : services_(WithCamera()) { lua_settop(state, 0); }
  ~CameraScriptTest() override { lua_settop(state, 0); }

  // Copies the installed services and replaces only the camera, so the others stay as they were.
  GameServices WithCamera() {
    GameServices services = GameServices::Installed();
    services.camera = &camera;
    return services;
  }

  // Declared before services_, whose initializer takes its address; members are destroyed in
  // reverse, so it also outlives services_.
  FakeCamera camera;
  ScopedGameServices services_;
  lua_State* const state = GetLuaState();
};

TEST_F(CameraScriptTest, RaisesTheCameraByItsArgumentAndPopsIt) {
  lua_pushnumber(state, 4.5);
  EXPECT_EQ(AdjustCameraY(state), 0);
  EXPECT_EQ(camera.scriptHeight, 4.5f);
  EXPECT_EQ(lua_gettop(state), 0);
  // The height accumulates across calls: 4.5 + (-2) = 2.5.
  lua_pushstring(state, "-2");
  AdjustCameraY(state);
  EXPECT_EQ(camera.scriptHeight, 2.5f) << "a numeric string counts as its number";
  lua_pushstring(state, "up");
  AdjustCameraY(state);
  EXPECT_EQ(camera.scriptHeight, 2.5f) << "anything else counts as 0";
}

TEST_F(CameraScriptTest, WithoutAnArgumentItPopsNothing) {
  EXPECT_EQ(AdjustCameraY(state), 0);
  EXPECT_EQ(lua_gettop(state), 0);
  EXPECT_EQ(camera.scriptHeight, 0.0f);
}

TEST_F(CameraScriptTest, ExtraArgumentsLoseOnlyTheTopOne) {
  lua_pushnumber(state, 1);
  lua_pushnumber(state, 9);
  AdjustCameraY(state);
  // The value comes from the bottom of the stack (1), while the pop removes the top (9).
  EXPECT_EQ(camera.scriptHeight, 1.0f);
  EXPECT_EQ(lua_gettop(state), 1);
}

TEST_F(CameraScriptTest, IsCalledByNameOnceRegistered) {
  RegisterCameraScript();
  ASSERT_TRUE(CallLuaFunction("CAdjustCameraY", "D-", 3.0));
  EXPECT_EQ(camera.scriptHeight, 3.0f);
}

} // namespace
} // namespace quill::test
