#pragma once

#include <lua.hpp>

// "CAdjustCameraY" (one number): raises the installed camera's eye by the number (a
// numeric string counts as its number, anything else as 0) and pops it. Called without
// an argument it changes and pops nothing. No results.
int AdjustCameraY(lua_State* state);

// Registers "CAdjustCameraY" as a global of the game's Lua state.
void RegisterCameraScript();
