#include "engine/base/CMemoryPool.h"
#include "engine/core/LuaHost.h"
#include "flow/states/CFrontEndFlow.h"
#include "game/level/CDecal.h"
#include "platform/system/MessageBox.h"
#include "support/flow/PauseTutorialFixture.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// The game's script globals run from script files as a level designer writes them,
// through the game's one Lua state, with the game's states in their places.
class ScriptGlobalsTest : public PauseTutorialTest {
protected:
  void SetUp() override {
    PauseTutorialTest::SetUp();
    plat::ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    lua_State* const L = GetLuaState();
    lua_settop(L, 0);
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "switched");
    plat::ClearRecordedMessageBoxes();
    PauseTutorialTest::TearDown();
  }

  // Writes the script into the resource tree and runs it; its error, if any.
  std::string RunScript(const std::string& name, const std::string& text) {
    const std::string path = dir.Write("Resources/Scripts/" + name, text).string();
    lua_State* const L = GetLuaState();
    const int top = lua_gettop(L);
    std::string error;
    if (luaL_dofile(L, path.c_str()) != 0) {
      const char* const message = lua_tostring(L, -1);
      error = message != nullptr ? message : "(no message)";
    }
    lua_settop(L, top);
    return error;
  }
  // A number the script left in a global; NaN when it left none.
  static double GlobalNumber(const char* name) {
    lua_State* const L = GetLuaState();
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : std::nan("");
    lua_pop(L, 1);
    return value;
  }
  std::vector<IGameObject*> Objects() const {
    return std::vector<IGameObject*>(registry.Objects().begin(), registry.Objects().end());
  }

public:
  enum class Place { InPlay, UnderThePauseMenu, UnderTheWavePass, TutorialAfterPlay, MainMenuAfterPlay };
  // The game brought to the place: the play state entered on the first of two levels of
  // two waves, a retiree each; then the pause menu over it, or the first wave won, or
  // the play state left for another state, after which the level select reads the spawn
  // table again, as it does to list the levels.
  void GoTo(Place place) {
    const WaveSpec wave{1, OnPoints(1)};
    WriteWaves({{wave, wave}, {wave, wave}});
    WriteLevel(0, Room(1));
    WriteLevel(1, Room(1));
    spawn.Init();
    // The play state keeps the start a test before may have given it.
    play.SetStartLevel(0);
    play.SetStartWave(0);
    Begin(&play);
    Frame();
    switch (place) {
    case Place::InPlay:
      return;
    case Place::UnderThePauseMenu:
      game.PushState(&pause);
      Frame();
      ASSERT_EQ(Top(), &pause);
      return;
    case Place::UnderTheWavePass:
      RunCountdown();
      Board(Retirees());
      Frame();
      Retirees()[0]->Remove();
      Frame();
      ASSERT_EQ(CFrontEndFlow::GetInstance().RoleOf(Top()), IGameFlow::Role::WavePass);
      return;
    case Place::TutorialAfterPlay:
      game.ChangeState(&tutorial);
      break;
    case Place::MainMenuAfterPlay:
      game.ChangeState(&CMainMenuState::GetInstance());
      break;
    }
    Frame();
    spawn.Init();
    ASSERT_GT(spawn.LevelCount(), 0);
  }
};

// "CSwitchLevel" is registered by the play state and stays registered once it is left.
// Run while another state is on top, it must leave that state's world alone: loading a
// level there destroyed every object of it, the tutorial's hero among them, and the
// tutorial went on with the freed hero; the screen after a won wave went on moving the
// play state's hero that the new level had replaced.
struct SwitchCase {
  const char* name;
  ScriptGlobalsTest::Place place;
  bool switches;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchLevelPlaceTest : public ScriptGlobalsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchLevelPlaceTest, SwitchesOnlyWhileThePlayStateIsOnTop) {
  const SwitchCase& c = GetParam();
  GoTo(c.place);
  if (HasFatalFailure()) {
    return;
  }
  IGameState* const top = Top();
  const std::vector<IGameObject*> before = Objects();
  const CRur* const tutorialHero = tutorial.Hero();
  EXPECT_EQ(RunScript("switch.lua", "-- on to the second level\n"
                                    "switched = CSwitchLevel(1, 0)\n"),
            "");
  EXPECT_EQ(lua_gettop(GetLuaState()), 0);
  EXPECT_EQ(Top(), top);
  if (c.switches) {
    EXPECT_EQ(GlobalNumber("switched"), 1.0);
    EXPECT_EQ(play.CurrentLevel(), 1);
    EXPECT_EQ(play.CurrentWave(), 0);
    return;
  }
  EXPECT_EQ(GlobalNumber("switched"), -1.0);
  EXPECT_EQ(Objects(), before) << "the world of the state on top stays as it was";
  if (tutorialHero != nullptr) {
    EXPECT_EQ(tutorial.Hero(), tutorialHero);
    const std::vector<IGameObject*> now = Objects();
    EXPECT_NE(std::find(now.begin(), now.end(), tutorialHero), now.end()) << "the tutorial's hero";
  }
  Frames(8);
  EXPECT_EQ(Top(), top);
}

using Place = ScriptGlobalsTest::Place;
const SwitchCase kSwitchCases[] = {
    {"FromTheTutorial", Place::TutorialAfterPlay, false},
    {"FromTheMainMenu", Place::MainMenuAfterPlay, false},
    {"UnderThePauseMenu", Place::UnderThePauseMenu, false},
    {"UnderTheWavePass", Place::UnderTheWavePass, false},
    {"InPlay", Place::InPlay, true},
};
INSTANTIATE_TEST_SUITE_P(Places, SwitchLevelPlaceTest, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A script that spawns a retiree while the pool is nearly full: the retiree is made, or
// not, or made with no room left in the registry to keep it. The pool's failure was
// thrown out of the native function through the Lua interpreter, which keeps its own
// books on the C stack: the game's frame ended there, and after some hundred of them
// every call into Lua failed with "C stack overflow" for the rest of the run.
struct NoRoomCase {
  const char* name;
  bool tutorial; // in the tutorial, else in the play state
  const char* global;
};

void PrintTo(const NoRoomCase& c, std::ostream* os) {
  *os << c.name;
}

class NoRoomScriptTest : public ScriptGlobalsTest, public ::testing::WithParamInterface<NoRoomCase> {
protected:
  CRur* Hero() const { return GetParam().tutorial ? tutorial.Hero() : play.Hero(); }
  bool Registered(const IGameObject* object) const {
    const std::vector<IGameObject*> all = Objects();
    return std::find(all.begin(), all.end(), object) != all.end();
  }
  void RemoveRetirees() {
    for (CRetiree* retiree : Retirees()) {
      retiree->Remove();
    }
    ASSERT_EQ(Hero()->HeldRetiree(), nullptr);
    ASSERT_EQ(tutorial.CurrentRetiree(), nullptr);
  }
};

TEST_P(NoRoomScriptTest, TheScriptGoesOnAndLuaWithIt) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const NoRoomCase& c = GetParam();
  if (c.tutorial) {
    StartTutorial();
  } else {
    StartPlay();
  }
  Frame();
  ASSERT_NE(Hero(), nullptr);
  RemoveRetirees();
  // The registry's list full to a capacity whose doubling takes more room than a
  // retiree, so that the list has to grow to keep one.
  while (registry.Objects().capacity() < 4096 || registry.Objects().size() < registry.Objects().capacity()) {
    registry.AddObject(PoolNew<CDecal>());
  }
  const std::string script = std::string("-- one Walker\n") + c.global + "(2, 10, 0, 40)\n";
  int kept = 0;
  int lost = 0;
  for (std::uint32_t spare = 0; spare <= 160 * 1024; spare += 1024) {
    {
      const PoolWithRoom room(spare);
      std::string error;
      ASSERT_NO_THROW(error = RunScript("spawn.lua", script)) << spare << " bytes spare";
      ASSERT_EQ(error, "") << spare << " bytes spare";
    }
    const std::vector<CRetiree*> made = Retirees();
    (made.empty() ? lost : kept) += 1;
    for (const CRetiree* retiree : made) {
      EXPECT_TRUE(retiree->Built()) << spare << " bytes spare: a retiree half made";
    }
    // Where the script's retiree is named, it is the one in the world, or none.
    const std::string global = c.global;
    const CRetiree* const named = global == "CSpawnGrabbed" ? Hero()->HeldRetiree()
                                  : c.tutorial              ? tutorial.CurrentRetiree()
                                                            : nullptr;
    if (global == "CSpawnGrabbed" || c.tutorial) {
      ASSERT_EQ(named != nullptr, !made.empty()) << spare << " bytes spare";
    }
    if (named != nullptr) {
      EXPECT_TRUE(Registered(named)) << spare << " bytes spare";
    }
    RemoveRetirees();
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(lost, 0);
  // Lua is whole: a script runs, raises and catches its own error.
  EXPECT_EQ(RunScript("after.lua", "local ok, message = pcall(error, 'caught')\n"
                                   "assert(not ok and message == 'caught')\n"),
            "");
  EXPECT_EQ(lua_gettop(GetLuaState()), 0);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  Frames(4);
}

const NoRoomCase kNoRoomCases[] = {
    {"TutorialSpawn", true, "CTSpawnRetiree"},
    {"TutorialGrab", true, "CSpawnGrabbed"},
    {"PlayGrab", false, "CSpawnGrabbed"},
    {"PlaySpawn", false, "CSpawnRetiree"},
};
INSTANTIATE_TEST_SUITE_P(Globals, NoRoomScriptTest, ::testing::ValuesIn(kNoRoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The main menu's "CEnter" run again and again with the pool out of room. The pool's
// failure, thrown out of the native function through the Lua interpreter, left the call
// and each time Lua's call depth stayed counted up, until every call into Lua failed.
// The tutorial now enters with what the pool holds (its texts and hero listen to what
// there is room for), so no call fails; a failure would be said as the call's error.
// Once there is room the script enters the tutorial.
TEST_F(ScriptGlobalsTest, ANativeFunctionsFailureIsSaidAndLuaGoesOn) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  Begin(&CMainMenuState::GetInstance());
  Frame();
  constexpr int kTries = 300; // past the interpreter's limit of 200 nested C calls
  int failed = 0;
  int escaped = 0;
  {
    const PoolWithRoom room(0);
    for (int i = 0; i < kTries; ++i) {
      try {
        failed += CallLuaFunction("CEnter", "") ? 0 : 1;
      } catch (const std::exception&) {
        ++escaped;
      }
    }
  }
  EXPECT_EQ(escaped, 0) << "failures thrown out of the call";
  EXPECT_EQ(failed, 0) << "calls that failed for the pool";
  const std::vector<plat::MessageBoxRecord> boxes = plat::RecordedMessageBoxes();
  EXPECT_EQ(boxes.size(), static_cast<std::size_t>(failed));
  if (!boxes.empty()) {
    EXPECT_EQ(boxes.front().caption, "error During PCall pcall");
    EXPECT_NE(boxes.front().text.find("bad allocation"), std::string::npos) << boxes.front().text;
  }
  plat::ClearRecordedMessageBoxes();

  game.ChangeState(&CMainMenuState::GetInstance());
  EXPECT_EQ(RunScript("enter.lua", "-- from the menu into the tutorial\nCEnter()\n"), "");
  EXPECT_EQ(Top(), &tutorial);
  EXPECT_TRUE(tutorial.IsRunning());
  Frames(4);
  EXPECT_EQ(RunScript("after.lua", "local ok, message = pcall(error, 'caught')\n"
                                   "assert(not ok and message == 'caught')\n"),
            "");
  EXPECT_EQ(lua_gettop(GetLuaState()), 0);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

// A script global that the tutorial calls by name and that fails: the tutorial sets its
// step 7 up again, and so calls "CTSpawnRetiree" again, on every frame its end line is
// empty, which it stays while no retiree comes. Each failed call showed its box, so the
// player met a box on every frame, each one holding the game until it was answered.
struct FailingGlobalCase {
  const char* name;
  const char* script; // replaces "CTSpawnRetiree" and "CSpawnGrabbed"
};

void PrintTo(const FailingGlobalCase& c, std::ostream* os) {
  *os << c.name;
}

class FailingGlobalTest : public ScriptGlobalsTest, public ::testing::WithParamInterface<FailingGlobalCase> {
protected:
  void TearDown() override {
    RunScript("restore.lua", "CTSpawnRetiree, CSpawnGrabbed = kept_spawn, kept_grab\n"
                             "kept_spawn, kept_grab = nil, nil\n");
    ScriptGlobalsTest::TearDown();
  }
};

TEST_P(FailingGlobalTest, EachFailureIsShownOnceAndTheTutorialGoesOn) {
  Begin(&CMainMenuState::GetInstance());
  Frame();
  ASSERT_EQ(RunScript("enter.lua", "CEnter()\n"), "");
  ASSERT_EQ(Top(), &tutorial);
  RunOpeningTransition();
  ASSERT_EQ(RunScript("keep.lua", "kept_spawn, kept_grab = CTSpawnRetiree, CSpawnGrabbed\n"), "");
  ASSERT_EQ(RunScript("mod.lua", GetParam().script), "");
  for (const std::uint32_t step : {1u, 3u, 4u, 7u}) {
    tutorial.SetStep(step);
    Frames(32);
  }
  EXPECT_EQ(Top(), &tutorial);
  EXPECT_EQ(tutorial.Step(), 7u) << "set up again while no retiree comes";
  std::vector<std::string> texts;
  for (const plat::MessageBoxRecord& box : plat::RecordedMessageBoxes()) {
    EXPECT_EQ(box.caption, "error During PCall pcall");
    texts.push_back(box.text);
  }
  EXPECT_EQ(texts.size(), 2u) << "one box for each global";
  plat::ClearRecordedMessageBoxes();

  // Once the global works again, a later failure of it is shown again.
  ASSERT_EQ(RunScript("fix.lua", "CTSpawnRetiree = kept_spawn\n"), "");
  Frame();
  ASSERT_EQ(RunScript("mod.lua", GetParam().script), "");
  tutorial.SetStep(4);
  Frames(4);
  EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  plat::ClearRecordedMessageBoxes();
  EXPECT_EQ(lua_gettop(GetLuaState()), 0);
}

const FailingGlobalCase kFailingGlobals[] = {
    {"RaisesAnError", "function CTSpawnRetiree() error('no such retiree') end\n"
                      "function CSpawnGrabbed() error('hands full') end\n"},
    {"Yields", "function CTSpawnRetiree() coroutine.yield() end\n"
               "function CSpawnGrabbed() coroutine.yield() end\n"},
    {"RecursesForEver", "function CTSpawnRetiree(...) return CTSpawnRetiree(...) + 1 end\n"
                        "function CSpawnGrabbed(kind) return CSpawnGrabbed(kind) + 1 end\n"},
    {"CallsAMissingGlobal", "function CTSpawnRetiree() NoSuchSpawn() end\n"
                            "function CSpawnGrabbed() NoSuchGrab() end\n"},
};
INSTANTIATE_TEST_SUITE_P(Scripts, FailingGlobalTest, ::testing::ValuesIn(kFailingGlobals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
