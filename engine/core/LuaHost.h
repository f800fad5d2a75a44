#pragma once

#include <lua.hpp>

#include <span>
#include <string>
#include <variant>

// The game's one Lua state: created with the standard libraries on first use, closed
// at process exit. It serves as a table of native functions registered as globals;
// no script is ever loaded. Main thread only.
lua_State* GetLuaState();

// Stores the native function as the global `name` (replacing what was there).
void RegisterLuaFunction(const char* name, lua_CFunction function);

// One argument or result slot of CallLuaFunction: 'I' takes an int, 'D' a double,
// 'S' a string; after '-' the results go to an int*, a double* or a std::string*.
using LuaCallSlot = std::variant<int, double, const char*, int*, double*, std::string*>;

// Calls the global `name` through a protected call. `signature` lists the arguments,
// then '-' and the results, e.g. "IIII-" or "ID-I". A signature that does not match
// the slots given shows "Invalid Signature"; a failing call shows its error under
// "error During PCall pcall". Returns whether the call ran and its results were read.
bool CallLuaFunctionSlots(const char* name, const char* signature, std::span<const LuaCallSlot> slots);

template <class... Slots> bool CallLuaFunction(const char* name, const char* signature, Slots... slots) {
  const LuaCallSlot list[] = {LuaCallSlot(slots)..., LuaCallSlot(0)};
  return CallLuaFunctionSlots(name, signature, std::span<const LuaCallSlot>(list, sizeof...(Slots)));
}
