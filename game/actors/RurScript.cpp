#include "game/actors/RurScript.h"

#include "engine/core/LuaHost.h"
#include "game/actors/CRur.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/WaveStates.h"

#include <cmath>

namespace {

CRur* PlayStateHero() {
  IPlayWaveState* const play = PlayWaveState();
  return play != nullptr ? play->Hero() : nullptr;
}

// "CLoadRurInfo"(): the play state's hero's world matrix row by row, then its
// velocity: 19 numbers.
int LuaLoadRurInfo(lua_State* L) {
  const CRur* const hero = PlayStateHero();
  lua_settop(L, 0);
  if (hero == nullptr) {
    return 0;
  }
  const CMatrix& world = hero->World();
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      lua_pushnumber(L, world.m[row][column]);
    }
  }
  const CVector3& velocity = hero->Velocity();
  lua_pushnumber(L, velocity.x);
  lua_pushnumber(L, velocity.y);
  lua_pushnumber(L, velocity.z);
  return 19;
}

// A number, or a string that reads as one; 0 for anything else.
float Argument(lua_State* L, int index) {
  return static_cast<float>(lua_tonumber(L, index));
}

// "CSetRurPosition"(x, y, z): moves the play state's hero; a position that is not
// finite as floats leaves it where it is.
int LuaSetRurPosition(lua_State* L) {
  const float x = Argument(L, 1);
  const float y = Argument(L, 2);
  const float z = Argument(L, 3);
  lua_settop(L, 0);
  // A position that is not finite would stay in the hero's matrix for good.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    return 0;
  }
  if (CRur* const hero = PlayStateHero()) {
    hero->SetTranslation(x, y, z);
  }
  return 0;
}

// "CSpawnGrabbed"(kind): a retiree made held by the hero of the state on top, the play
// state or the tutorial.
int LuaSpawnGrabbed(lua_State* L) {
  const double number = lua_tonumber(L, 1);
  lua_settop(L, 0);
  CRur* hero = nullptr;
  if (PlayStateOnTop()) {
    hero = PlayStateHero();
  } else if (TutorialOnTop()) {
    IWaveState* const tutorial = TutorialWaveState();
    hero = tutorial != nullptr ? tutorial->Hero() : nullptr;
  }
  if (hero == nullptr || !std::isfinite(number) || number < 1.0 || number >= 4.0) {
    return 0;
  }
  hero->SpawnGrabbed(static_cast<std::int32_t>(number));
  return 0;
}

} // namespace

void RegisterRurScriptCommands() {
  RegisterLuaNative<LuaLoadRurInfo>("CLoadRurInfo");
  RegisterLuaNative<LuaSetRurPosition>("CSetRurPosition");
  RegisterLuaNative<LuaSpawnGrabbed>("CSpawnGrabbed");
}
