#pragma once

#include <lua.hpp>

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <variant>

// The game's one Lua state: created with the standard libraries on first use, closed
// at process exit. It serves as a table of native functions registered as globals;
// no script is ever loaded. Main thread only.
lua_State* GetLuaState();

// Stores the native function as the global `name` (replacing what was there).
void RegisterLuaFunction(const char* name, lua_CFunction function);

// Runs the native function so that a C++ exception out of it becomes a Lua error, raised
// once the native's frames are gone. The interpreter unwinds by longjmp and keeps its
// own books on the C stack: an exception carried through it skips them, leaves its call
// depth counted up for good, and after some hundred every call into Lua fails.
template <lua_CFunction Native> int LuaGuarded(lua_State* L) {
  char message[160] = "a native function failed";
  try {
    return Native(L);
  } catch (const std::exception& failure) {
    std::snprintf(message, sizeof message, "%s", failure.what());
  } catch (...) {
  }
  return luaL_error(L, "%s", message);
}

// Registers the native function as the global `name`, run through LuaGuarded.
template <lua_CFunction Native> void RegisterLuaNative(const char* name) {
  RegisterLuaFunction(name, &LuaGuarded<Native>);
}

// One argument or result slot of CallLuaFunction: 'I' takes an int, 'D' a double,
// 'S' a string; after '-' the results go to an int*, a double* or a std::string*.
using LuaCallSlot = std::variant<int, double, const char*, int*, double*, std::string*>;

// Calls the global `name` through a protected call. `signature` lists the arguments,
// then '-' and the results, e.g. "IIII-" or "ID-I". A signature that does not match
// the slots given shows "Invalid Signature"; a failing call shows its error under
// "error During PCall pcall", once while the same global keeps failing the same way
// (until a call of it succeeds or it is registered again). Returns whether the call
// ran and its results were read.
bool CallLuaFunctionSlots(const char* name, const char* signature, std::span<const LuaCallSlot> slots);

template <class... Slots> bool CallLuaFunction(const char* name, const char* signature, Slots... slots) {
  const LuaCallSlot list[] = {LuaCallSlot(slots)..., LuaCallSlot(0)};
  return CallLuaFunctionSlots(name, signature, std::span<const LuaCallSlot>(list, sizeof...(Slots)));
}
