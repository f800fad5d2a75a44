/*
 * Lets Lua scripts shift the camera's height: the native reads its number from the Lua stack and
 * hands it to the installed camera, if any.
 */
#include "engine/core/CameraScript.h"

#include "engine/base/GameServices.h"
#include "engine/core/LuaHost.h"
#include "engine/render/IGameCamera.h"

int AdjustCameraY(lua_State* state) {
  if (lua_gettop(state) < 1) {
    return 0;
  }
  const auto amount = static_cast<float>(lua_tonumber(state, 1));
  if (IGameCamera* const camera = GameServices::Installed().camera) {
    camera->AdjustScriptHeight(amount);
  }
  lua_pop(state, 1);
  return 0;
}

void RegisterCameraScript() {
  RegisterLuaNative<AdjustCameraY>("CAdjustCameraY");
}
