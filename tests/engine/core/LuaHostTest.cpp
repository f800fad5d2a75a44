#include "engine/core/LuaHost.h"
#include "platform/system/MessageBox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Native functions in the game's style: arguments by position through lua_tonumber.
int Sum4(lua_State* L) {
  const int a = static_cast<int>(lua_tonumber(L, 1));
  const int b = static_cast<int>(lua_tonumber(L, 2));
  const int c = static_cast<int>(lua_tonumber(L, 3));
  const int d = static_cast<int>(lua_tonumber(L, 4));
  lua_pushnumber(L, a + b + c + d);
  return 1;
}

// Gives two results, the number first, so a caller can ask for both or for the first alone.
int Halve(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) / 2.0);
  lua_pushstring(L, "half");
  return 2;
}

// luaL_error jumps out and does not come back; the return is there only to suit the function's
// type.
int Fails(lua_State* L) {
  return luaL_error(L, "spawn table missing");
}

// Registered only inside LuaGuarded, since the exception must not travel through the interpreter.
int ThrowsStd(lua_State*) {
  throw std::runtime_error("no room for the retiree");
}

// An int is not a std::exception and has no what() text, so this takes the guard's other path.
int ThrowsOther(lua_State*) {
  throw 7;
}

int One(lua_State* L) {
  lua_pushnumber(L, 1);
  return 1;
}

int Two(lua_State* L) {
  lua_pushnumber(L, 2);
  return 1;
}

class LuaHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::ClearRecordedMessageBoxes();
    RegisterLuaFunction("TestSum4", Sum4);
    RegisterLuaFunction("TestHalve", Halve);
    // Registering again also forgets the failure last shown, so TestFails gets a box in each test
    // that calls it.
    RegisterLuaFunction("TestFails", Fails);
  }
  std::vector<plat::MessageBoxRecord> Boxes() { return plat::RecordedMessageBoxes(); }
};

TEST_F(LuaHostTest, OneStateWithTheStandardLibraries) {
  lua_State* L = GetLuaState();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(GetLuaState(), L);
  // The looked-up value lands on the stack and has to be popped, or a later check for an empty
  // stack would fail.
  lua_getfield(L, LUA_GLOBALSINDEX, "math");
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaHostTest, GoodSignatures) {
  int sum = -1;
  EXPECT_TRUE(CallLuaFunction("TestSum4", "IIII-I", 1, 2, 3, 4, &sum));
  EXPECT_EQ(sum, 10);
  // Too few arguments read as 0; a string that reads as a number counts as it.
  EXPECT_TRUE(CallLuaFunction("TestSum4", "IS-I", 5, "7", &sum));
  // 5 from the I, 7 from the string and 0 for each of the two arguments not given make 12.
  EXPECT_EQ(sum, 12);
  double half = 0;
  std::string word;
  EXPECT_TRUE(CallLuaFunction("TestHalve", "D-DS", 5.0, &half, &word));
  EXPECT_DOUBLE_EQ(half, 2.5);
  EXPECT_EQ(word, "half");
  // Whole-number results are truncated toward zero.
  EXPECT_TRUE(CallLuaFunction("TestHalve", "I-I", -5, &sum));
  // Half of -5 is -2.5, cut to -2 and not lowered to -3. The word, the second result, is not asked
  // for and is dropped.
  EXPECT_EQ(sum, -2);
  EXPECT_TRUE(CallLuaFunction("TestSum4", "IIII-", 1, 2, 3, 4));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(lua_gettop(GetLuaState()), 0); // nothing left on the stack
}

TEST_F(LuaHostTest, BadSignaturesAreRefusedBeforeTheCall) {
  int sum = 0;
  double d = 0;
  struct Case {
    const char* name;
    bool ok;
  };
  // The calls run in order while the array is filled, so the boxes are complete before the first
  // check. "IIII-I" with four values lacks its result pointer; "I-" with two values has one too
  // many.
  const Case results[] = {
      {"too_few_slots", CallLuaFunction("TestSum4", "IIII-I", 1, 2, 3, 4)},
      {"too_many_slots", CallLuaFunction("TestSum4", "I-", 1, 2)},
      {"wrong_argument_type", CallLuaFunction("TestSum4", "I-I", 1.5, &sum)},
      {"wrong_result_type", CallLuaFunction("TestSum4", "I-I", 1, &d)},
      {"unknown_letter", CallLuaFunction("TestSum4", "X-", 1)},
      {"null_result", CallLuaFunction("TestSum4", "I-I", 1, static_cast<int*>(nullptr))},
      {"null_string", CallLuaFunction("TestSum4", "S-", static_cast<const char*>(nullptr))},
  };
  for (const Case& c : results) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.ok);
  }
  const auto boxes = Boxes();
  // One box for each refusal, although they name the same global and carry the same text: refusals
  // are not folded together as repeated Lua failures are.
  ASSERT_EQ(boxes.size(), std::size(results));
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, "Invalid Signature");
    EXPECT_EQ(box.caption, "Invalid Signature");
  }
  EXPECT_EQ(lua_gettop(GetLuaState()), 0);
}

TEST_F(LuaHostTest, FailingCallsShowTheLuaError) {
  int out = 0;
  EXPECT_FALSE(CallLuaFunction("TestFails", "-"));
  EXPECT_FALSE(CallLuaFunction("NoSuchGlobal", "I-I", 1, &out));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "error During PCall pcall");
  EXPECT_NE(boxes[0].text.find("spawn table missing"), std::string::npos);
  // A missing global is not a bad signature: it reads as nil, and calling nil fails inside the
  // protected call, hence the same caption.
  EXPECT_EQ(boxes[1].caption, "error During PCall pcall");
  EXPECT_EQ(lua_gettop(GetLuaState()), 0);
}

// A global that fails on every call is shown once for each way it fails; a success,
// or registering it again, lets its next failure be shown.
TEST_F(LuaHostTest, ARepeatedFailureIsShownOnce) {
  lua_State* const L = GetLuaState();
  ASSERT_EQ(luaL_dostring(L, "function TestFlaky(n)\n"
                             "  if n < 0 then error('below zero') end\n"
                             "  if n > 9 then error('past nine') end\n"
                             "  return n\n"
                             "end\n"),
            0);
  int out = 0;
  // A failure is compared with the one before it, not with all earlier ones. So -1, 10, -1 gives
  // three boxes, and the success with 5 clears the record, which makes the last -1 the fourth.
  const struct {
    const char* name;
    int argument;
    bool ok;
    std::size_t boxes; // shown so far
  } calls[] = {
      {"first_failure", -1, false, 1},     {"same_again", -1, false, 1},
      {"same_once_more", -1, false, 1},    {"another_failure", 10, false, 2},
      {"the_first_again", -1, false, 3},   {"a_success", 5, true, 3},
      {"after_the_success", -1, false, 4},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_EQ(CallLuaFunction("TestFlaky", "I-I", call.argument, &out), call.ok);
    EXPECT_EQ(Boxes().size(), call.boxes);
  }
  // Other globals keep their own record: the failing one is still shown once.
  EXPECT_FALSE(CallLuaFunction("TestFails", "-"));
  EXPECT_FALSE(CallLuaFunction("TestFails", "-"));
  // Four boxes from TestFlaky and one for the two TestFails calls.
  EXPECT_EQ(Boxes().size(), 5u);
  RegisterLuaFunction("TestFails", Fails);
  EXPECT_FALSE(CallLuaFunction("TestFails", "-"));
  EXPECT_EQ(Boxes().size(), 6u) << "registered again, its failure is new";
  EXPECT_EQ(lua_gettop(L), 0);
  // lua_setfield pops the nil again, so the stack stays empty, and a global set to nil is gone for
  // later tests.
  lua_pushnil(L);
  lua_setfield(L, LUA_GLOBALSINDEX, "TestFlaky");
}

TEST_F(LuaHostTest, RegisteringANameAgainReplacesIt) {
  int v = 0;
  RegisterLuaFunction("TestReplaced", One);
  RegisterLuaFunction("TestReplaced", Two);
  EXPECT_TRUE(CallLuaFunction("TestReplaced", "-I", &v));
  // A 1 here would mean that the first registration was kept.
  EXPECT_EQ(v, 2);
}

// A C++ failure out of a guarded native comes back as the call's Lua error; carried
// through the interpreter it would leave Lua's call depth counted up, so the calls are
// made past the interpreter's limit of 200 nested C calls.
struct GuardCase {
  const char* name;
  lua_CFunction native;
  const char* message;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << c.name;
}

class LuaGuardTest : public LuaHostTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(LuaGuardTest, AThrowingNativeFailsItsCallAndLuaGoesOn) {
  const GuardCase& c = GetParam();
  RegisterLuaFunction("TestGuarded", c.native);
  // 250 calls go past the limit of 200. If the depth crept up, later calls would still fail, but
  // with another text, so the single box checked below is what shows the difference.
  for (int i = 0; i < 250; ++i) {
    ASSERT_FALSE(CallLuaFunction("TestGuarded", "I-", i)) << "call " << i;
  }
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << "the same failure again and again is shown once";
  EXPECT_EQ(boxes.back().caption, "error During PCall pcall");
  EXPECT_NE(boxes.back().text.find(c.message), std::string::npos) << boxes.back().text;
  int sum = 0;
  EXPECT_TRUE(CallLuaFunction("TestSum4", "IIII-I", 1, 2, 3, 4, &sum));
  EXPECT_EQ(sum, 10);
  EXPECT_EQ(lua_gettop(GetLuaState()), 0);
  lua_pushnil(GetLuaState());
  lua_setfield(GetLuaState(), LUA_GLOBALSINDEX, "TestGuarded");
}

// LuaGuarded takes the native as a template argument, so each instance is an ordinary
// lua_CFunction. A std::exception must bring its own text to the box; anything else gets one fixed
// text.
INSTANTIATE_TEST_SUITE_P(
    Failures, LuaGuardTest,
    ::testing::Values(GuardCase{"StandardException", &LuaGuarded<ThrowsStd>, "no room for the retiree"},
                      GuardCase{"AnyOtherThrow", &LuaGuarded<ThrowsOther>, "a native function failed"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
