#include "engine/core/LuaHost.h"

#include "platform/system/MessageBox.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

lua_State* g_luaState = nullptr;

// The failure last shown for each global, until a call of it succeeds or it is
// registered again. Steps of the game call some globals every frame; a failure there
// that boxed on every call would bury the player in boxes and stall the game behind
// them, where one box says all there is to say.
std::unordered_map<std::string, std::string>& ShownFailures() {
  static std::unordered_map<std::string, std::string> shown;
  return shown;
}

void ShowCallFailure(const char* name, const char* message) {
  const std::string text = message != nullptr ? message : "(no message)";
  std::string& shown = ShownFailures()[name];
  if (shown == text) {
    return;
  }
  shown = text;
  plat::ShowMessageBox("error During PCall pcall", text);
}

void CloseLuaState() {
  if (g_luaState != nullptr) {
    lua_close(g_luaState);
    g_luaState = nullptr;
  }
}

bool InvalidSignature() {
  // Text and caption alike, so the box says what went wrong whichever a reader sees.
  plat::ShowMessageBox("Invalid Signature", "Invalid Signature");
  return false;
}

// Whether the slot holds what the signature letter asks for.
bool ArgumentMatches(char letter, const LuaCallSlot& slot) {
  switch (letter) {
  case 'I':
    return std::holds_alternative<int>(slot);
  case 'D':
    return std::holds_alternative<double>(slot);
  case 'S':
    return std::holds_alternative<const char*>(slot) && std::get<const char*>(slot) != nullptr;
  default:
    return false;
  }
}

bool ResultMatches(char letter, const LuaCallSlot& slot) {
  switch (letter) {
  case 'I':
    return std::holds_alternative<int*>(slot) && std::get<int*>(slot) != nullptr;
  case 'D':
    return std::holds_alternative<double*>(slot) && std::get<double*>(slot) != nullptr;
  case 'S':
    return std::holds_alternative<std::string*>(slot) && std::get<std::string*>(slot) != nullptr;
  default:
    return false;
  }
}

// Truncated toward zero; what has no int value (out of range, not a number) is 0.
int ToInt(lua_Number n) {
  return n > -2147483649.0 && n < 2147483648.0 ? static_cast<int>(n) : 0;
}

} // namespace

lua_State* GetLuaState() {
  static const bool created = [] {
    g_luaState = luaL_newstate();
    if (g_luaState != nullptr) {
      luaL_openlibs(g_luaState);
      std::atexit(CloseLuaState);
    }
    return true;
  }();
  (void)created;
  return g_luaState;
}

void RegisterLuaFunction(const char* name, lua_CFunction function) {
  lua_State* const L = GetLuaState();
  if (L == nullptr || name == nullptr || function == nullptr) {
    return;
  }
  lua_pushcclosure(L, function, 0);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
  ShownFailures().erase(name);
}

bool CallLuaFunctionSlots(const char* name, const char* signature, std::span<const LuaCallSlot> slots) {
  lua_State* const L = GetLuaState();
  if (L == nullptr || name == nullptr || signature == nullptr) {
    return InvalidSignature();
  }
  // Check the whole signature against the slots before touching the stack.
  const std::string_view sig(signature);
  const std::size_t dash = sig.find('-');
  const std::string_view args = sig.substr(0, dash);
  const std::string_view results = dash == std::string_view::npos ? std::string_view{} : sig.substr(dash + 1);
  if (args.size() + results.size() != slots.size()) {
    return InvalidSignature();
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!ArgumentMatches(args[i], slots[i])) {
      return InvalidSignature();
    }
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!ResultMatches(results[i], slots[args.size() + i])) {
      return InvalidSignature();
    }
  }
  const int nargs = static_cast<int>(args.size());
  const int nresults = static_cast<int>(results.size());
  if (!lua_checkstack(L, nargs + nresults + 1)) {
    return InvalidSignature();
  }

  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const LuaCallSlot& slot = slots[i];
    switch (args[i]) {
    case 'I':
      lua_pushnumber(L, std::get<int>(slot));
      break;
    case 'D':
      lua_pushnumber(L, std::get<double>(slot));
      break;
    default:
      lua_pushstring(L, std::get<const char*>(slot));
      break;
    }
  }
  if (lua_pcall(L, nargs, nresults, 0) != 0) {
    ShowCallFailure(name, lua_tostring(L, -1));
    lua_settop(L, top);
    return false;
  }
  // Most calls succeed with nothing shown: no key is built for them.
  if (auto& shown = ShownFailures(); !shown.empty()) {
    shown.erase(name);
  }
  // Results follow the native-function rule: what does not read as a number is 0.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const int index = -nresults + static_cast<int>(i);
    const LuaCallSlot& slot = slots[args.size() + i];
    switch (results[i]) {
    case 'I':
      *std::get<int*>(slot) = ToInt(lua_tonumber(L, index));
      break;
    case 'D':
      *std::get<double*>(slot) = lua_tonumber(L, index);
      break;
    default: {
      std::size_t length = 0;
      const char* const text = lua_tolstring(L, index, &length);
      // Copied out: the string is Lua's and goes with the stack below.
      std::get<std::string*>(slot)->assign(text != nullptr ? text : "", text != nullptr ? length : 0);
      break;
    }
    }
  }
  lua_settop(L, top);
  return true;
}
