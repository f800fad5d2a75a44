// The built game on the whole sample tree, drawing with OpenGL, ended the ways a player
// ends it without its menus: an interrupt or a termination while frames are drawn (on
// SDL's offscreen driver), its window destroyed by another program and its X server
// gone (under an X server of the test's own). Each ends as closing the window does:
// exit code 0, no crash dump, nothing on standard error after the start-up line but
// the line that says the display is gone.
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WrittenOnce.h"
#include "tools/sample/SampleTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace {

using quill::test::ChildProcess;

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && ci[0] != '\0';
}

constexpr char kStartLine[] = "quillmere: window: ";

class GameEndingTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(quill::test::WriteOnceAndCopy(::tools::WriteSampleTree, tree.Path(), error)) << error;
  }

  // The game in the tree's Bin folder, finding its running instances in a folder of
  // its own; software OpenGL, no sound output.
  std::unique_ptr<ChildProcess> Start(std::map<std::string, std::string> variables) const {
    variables["QUILL_VIDEO"] = "sdl";
    variables["QUILL_AUDIO"] = "null";
    variables["LIBGL_ALWAYS_SOFTWARE"] = "1";
    variables["XDG_RUNTIME_DIR"] = runtime.Str();
    // The sanitizer build's leak report names the suppressions it used even when it
    // found nothing: only a finding may reach standard error.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    variables["LSAN_OPTIONS"] = std::string(lsan != nullptr ? lsan : "") + ":print_suppressions=0";
    // The X driver's one leak is told from ours by its library's name, which needs no
    // symbols; symbolizing the whole game for it at the exit takes seconds on a loaded
    // machine, and the time to the end is what these tests measure. A finding still
    // fails them, with addresses only.
    const char* asan = std::getenv("ASAN_OPTIONS");
    variables["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":symbolize=0";
    return std::make_unique<ChildProcess>(QUILL_GAME_EXECUTABLE, std::vector<std::string>{}, tree / "Bin",
                                          variables);
  }

  // Skips (fails under CI) when the game could not draw here; otherwise returns its
  // start-up line.
  static std::string StartLineOrSkip(ChildProcess& game, bool& skipped) {
    const std::string line = game.NextErrorLine();
    skipped = line.rfind(kStartLine, 0) != 0;
    return line;
  }

  void ExpectCleanEnd(ChildProcess& game, const std::string& said = "") const {
    const quill::test::ProcessEnding ending = game.Wait();
    EXPECT_EQ(ending.signal, 0) << "the game died of a signal (9: it did not end and was killed)";
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(game.ErrorOutput(), said);
    for (const auto& entry : std::filesystem::directory_iterator(tree / "Bin")) {
      EXPECT_NE(entry.path().filename().string().rfind("QMR_dumpfile", 0), 0u)
          << "a crash dump: " << entry.path().filename();
    }
  }

  quill::test::TempDir tree;
  quill::test::TempDir runtime;
};

#define QUILL_SKIP_UNLESS_DRAWING(line, skipped, game)                                                       \
  do {                                                                                                       \
    if (skipped) {                                                                                           \
      const std::string why = "the game did not start drawing: \"" + (line) + "\" " + (game).ErrorOutput();  \
      if (InCi()) {                                                                                          \
        FAIL() << why;                                                                                       \
      }                                                                                                      \
      GTEST_SKIP() << why;                                                                                   \
    }                                                                                                        \
  } while (false)

struct EndingSignal {
  const char* name;
  int signal;
};

void PrintTo(const EndingSignal& s, std::ostream* os) {
  *os << s.name;
}

class GameSignalEndingTest : public GameEndingTest, public ::testing::WithParamInterface<EndingSignal> {};

// The signal comes while the menu's frames are drawn: the window closes with its GL
// context, and no frame may reach GL after that.
TEST_P(GameSignalEndingTest, EndsTheGameAsClosingItsWindowDoes) {
  std::unique_ptr<ChildProcess> game = Start({{"SDL_VIDEODRIVER", "offscreen"}});
  ASSERT_TRUE(game->Started());
  bool skipped = false;
  const std::string line = StartLineOrSkip(*game, skipped);
  QUILL_SKIP_UNLESS_DRAWING(line, skipped, *game);
  EXPECT_EQ(line.rfind("quillmere: window: sdl (driver offscreen, no display); ", 0), 0u) << line;
  // The outcome must not depend on it; it only lets the menu's frames begin.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  game->Signal(GetParam().signal);
  ExpectCleanEnd(*game);
}

INSTANTIATE_TEST_SUITE_P(Signals, GameSignalEndingTest,
                         ::testing::Values(EndingSignal{"Interrupt", SIGINT},
                                           EndingSignal{"Terminate", SIGTERM}),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                           return std::string(info.param.name);
                         });

// Another program destroys the game's window, as `xdotool windowclose` does, while the
// game draws into it and its sound engine mixes: X reports errors about the window from
// then on, which must not end the program on the spot.
#define QUILL_SKIP_UNLESS_TOOLS(...)                                                                         \
  do {                                                                                                       \
    for (const char* tool : {__VA_ARGS__}) {                                                                 \
      if (!std::filesystem::exists(tool)) {                                                                  \
        if (InCi()) {                                                                                        \
          FAIL() << tool << " is missing (scripts/setup installs it)";                                       \
        }                                                                                                    \
        GTEST_SKIP() << tool << " is missing";                                                               \
      }                                                                                                      \
    }                                                                                                        \
  } while (false)

// A server that resets when its last client leaves, as xvfb-run starts it. It writes
// the number of the display it took.
ChildProcess MakeXServer(const std::filesystem::path& folder) {
  return ChildProcess("/usr/bin/Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, folder);
}

#define QUILL_START_GAME_ON(display, game)                                                                   \
  do {                                                                                                       \
    (game) = Start({{"DISPLAY", (display)}, {"SDL_VIDEODRIVER", ""}});                                       \
    ASSERT_TRUE((game)->Started());                                                                          \
    bool skipped = false;                                                                                    \
    const std::string line = StartLineOrSkip(*(game), skipped);                                              \
    QUILL_SKIP_UNLESS_DRAWING(line, skipped, *(game));                                                       \
    ASSERT_EQ(line.rfind("quillmere: window: sdl (driver x11, display " + (display) + "); ", 0), 0u)         \
        << line;                                                                                             \
    /* The outcome must not depend on it; it only lets the menu's frames begin. */                           \
    std::this_thread::sleep_for(std::chrono::milliseconds(300));                                             \
  } while (false)

TEST_F(GameEndingTest, AWindowDestroyedUnderTheGameEndsItAsAClose) {
  QUILL_SKIP_UNLESS_TOOLS("/usr/bin/Xvfb", "/usr/bin/xdotool");
  ChildProcess xvfb = MakeXServer(runtime.Path());
  ASSERT_TRUE(xvfb.Started());
  const std::string display = ":" + xvfb.NextOutputLine();
  ASSERT_NE(display, ":") << "Xvfb gave no display: " << xvfb.ErrorOutput();
  std::unique_ptr<ChildProcess> game;
  QUILL_START_GAME_ON(display, game);

  ChildProcess closer("/usr/bin/xdotool", {"search", "--sync", "--name", "^Quillmere!$", "windowclose"},
                      runtime.Path(), {{"DISPLAY", display}});
  ASSERT_TRUE(closer.Started());
  EXPECT_EQ(closer.Wait().exitCode, 0) << closer.ErrorOutput();
  ExpectCleanEnd(*game);
}

// The X server dies under the game (killed, or its machine's session ended): Xlib finds
// the connection broken inside whatever X call the game was in. The game says so once
// and ends as a close does, soon, rather than in Xlib's exit(1) with its sound engine
// still mixing, or waiting for ever for the server to say the window was hidden.
TEST_F(GameEndingTest, AnXServerThatDiesUnderTheGameEndsItSoon) {
  QUILL_SKIP_UNLESS_TOOLS("/usr/bin/Xvfb");
  ChildProcess xvfb = MakeXServer(runtime.Path());
  ASSERT_TRUE(xvfb.Started());
  const std::string display = ":" + xvfb.NextOutputLine();
  ASSERT_NE(display, ":") << "Xvfb gave no display: " << xvfb.ErrorOutput();
  std::unique_ptr<ChildProcess> game;
  QUILL_START_GAME_ON(display, game);

  xvfb.Signal(SIGKILL);
  xvfb.Wait();
  const auto killed = std::chrono::steady_clock::now();
  // The game finds the break at its next X call: on a loaded machine a sanitizer build
  // may still be loading the menu then, with no X call for many seconds. What must be
  // soon is the end once the game knows.
  const std::string gone = game->NextErrorLine();
  const auto told = std::chrono::steady_clock::now();
  EXPECT_EQ(gone, "quillmere: the X display " + display + " is gone; the game ends");
  ExpectCleanEnd(*game);
  // Generous for a loaded machine and a sanitizer build; the faults it catches take
  // many seconds a frame, or for ever.
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_LT(ended - told, std::chrono::seconds(15))
      << "the break was said " << std::chrono::duration_cast<std::chrono::milliseconds>(told - killed).count()
      << " ms after the kill";
}

} // namespace
