// The built game, started as a user starts it: what it says on standard error when it
// starts, when it finds itself already running, when its window cannot open and when
// it crashes.
#include "engine/core/ApplicationShell.h"
#include "platform/window/InstanceAddress.h"
#include "platform/window/VideoBackend.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WrittenOnce.h"
#include "tools/sample/SampleTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using quill::test::ChildProcess;

// The built game in `folder`, with standard error caught.
class GameProcess : public ChildProcess {
public:
  GameProcess(const std::filesystem::path& folder, const std::map<std::string, std::string>& variables)
      : ChildProcess(QUILL_GAME_EXECUTABLE, {}, folder, variables) {}
};

// Each run finds its running instances in a folder of its own, so that it neither
// meets a game the user has open nor leaves its lock files behind. The game starts in
// the "Bin" folder of the whole sample tree: it says which file it goes on without
// when one is missing.
class GameProcessTest : public ::testing::Test {
protected:
  GameProcessTest() {
    std::string error;
    EXPECT_TRUE(quill::test::WriteOnceAndCopy(::tools::WriteSampleTree, tree.Path(), error)) << error;
  }

  // `over` replaces or adds to the headless game's own variables.
  std::map<std::string, std::string> Headless(const std::map<std::string, std::string>& over = {}) const {
    std::map<std::string, std::string> variables = {
        {"QUILL_VIDEO", "headless"}, {"QUILL_AUDIO", "null"}, {"XDG_RUNTIME_DIR", runtime.Str()}};
    for (const auto& [name, value] : over) {
      variables[name] = value;
    }
    return variables;
  }

  quill::test::TempDir tree;
  const std::filesystem::path folder = tree / "Bin";
  quill::test::TempDir runtime;
};

constexpr char kStartLine[] = "quillmere: window: ";

TEST_F(GameProcessTest, ASecondStartHandsOverToTheRunningOne) {
  GameProcess first(folder, Headless());
  ASSERT_TRUE(first.Started());
  const std::string started = first.NextErrorLine();
  ASSERT_EQ(started.rfind(kStartLine, 0), 0u) << started;

  GameProcess second(folder, Headless());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.NextErrorLine(),
            "quillmere: Quillmere! is already running on this desktop (headless); handing "
            "over to it");
  const auto secondEnding = second.Wait();
  EXPECT_EQ(secondEnding.exitCode, 0);
  EXPECT_EQ(second.ErrorOutput(), "");

  // The first goes on until it is asked to end, as closing its window would.
  first.Signal(SIGTERM);
  const auto firstEnding = first.Wait();
  EXPECT_EQ(firstEnding.exitCode, 0);
  EXPECT_EQ(first.ErrorOutput(), "");
}

TEST_F(GameProcessTest, ARunningGameThatDoesNotAnswerIsSaidSo) {
  GameProcess first(folder, Headless());
  ASSERT_TRUE(first.Started());
  ASSERT_EQ(first.NextErrorLine().rfind(kStartLine, 0), 0u);
  // Stopped, it still holds its lock but answers nothing.
  first.Signal(SIGSTOP);
  GameProcess second(folder, Headless());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(
      second.NextErrorLine(),
      "quillmere: Quillmere! is already running on this desktop (headless) but does not answer; leaving");
  EXPECT_EQ(second.Wait().exitCode, 1);
  first.Signal(SIGCONT);
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait().exitCode, 0);
}

// Two starts at once may both find no game running before either window opens; the
// window that finds the desktop's name taken then hands over rather than run a second
// game over the same saves. Here the other start holds the name and never answers, as
// a start stuck in its first moments would: this one says so and leaves.
TEST_F(GameProcessTest, AStartThatFindsTheNameTakenAfterOpeningDoesNotRunBesideIt) {
  const quill::test::ScopedEnv sameFolder("XDG_RUNTIME_DIR", runtime.Str().c_str());
  const std::string lockPath =
      plat::MakeInstanceAddress(kGameWindowClass, kGameWindowTitle, plat::VideoBackend::Headless).lockPath;
  const int held = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0) << lockPath;
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  GameProcess game(folder, Headless());
  ASSERT_TRUE(game.Started());
  const std::string line = game.NextErrorLine();
  EXPECT_EQ(
      line,
      "quillmere: Quillmere! is already running on this desktop (headless) but does not answer; leaving");
  if (line.rfind(kStartLine, 0) == 0) {
    game.Signal(SIGTERM); // a second game runs: it is not left behind
  }
  EXPECT_EQ(game.Wait().exitCode, 1);
  unlink(lockPath.c_str());
  close(held);
}

TEST_F(GameProcessTest, AWindowThatCannotOpenEndsWithAMessage) {
  auto variables = Headless();
  variables["QUILL_VIDEO"] = "sdl";
  variables["SDL_VIDEODRIVER"] = "no-such-driver";
  GameProcess game(folder, variables);
  ASSERT_TRUE(game.Started());
  const std::string line = game.NextErrorLine();
  EXPECT_EQ(line.rfind("quillmere: the window cannot open: SDL video cannot start: ", 0), 0u) << line;
  const auto ending = game.Wait();
  EXPECT_EQ(ending.exitCode, 1);
}

TEST_F(GameProcessTest, ACrashSaysWhereItsDumpWent) {
  GameProcess game(folder, Headless());
  ASSERT_TRUE(game.Started());
  ASSERT_EQ(game.NextErrorLine().rfind(kStartLine, 0), 0u);
  game.Signal(SIGSEGV);
  const std::filesystem::path dump = std::filesystem::canonical(folder) / "QMR_dumpfile0.mdmp";
  EXPECT_EQ(game.NextErrorLine(),
            "quillmere: fatal signal 11 (Segmentation fault); crash dump written to " + dump.string())
      << "the game's threads:" << game.ThreadStates();
  EXPECT_EQ(game.Wait().signal, SIGSEGV);
  EXPECT_TRUE(std::filesystem::is_regular_file(dump));
}

// The start-up line: what shows the window, by the environment.
struct StartCase {
  const char* name;
  std::map<std::string, std::string> variables;
  const char* window;
};

// The case's name stands for it in test names and failure messages.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class GameStartLineTest : public GameProcessTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(GameStartLineTest, NamesTheWindowBackendAndTheSound) {
  GameProcess game(folder, Headless(GetParam().variables));
  ASSERT_TRUE(game.Started());
  const std::string line = game.NextErrorLine();
  const std::string expected = std::string(kStartLine) + GetParam().window + "; audio: ";
  EXPECT_EQ(line.substr(0, expected.size()), expected);
  EXPECT_GT(line.size(), expected.size()) << "the audio output is named";
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait().exitCode, 0);
}

// The sound engine has opened its output by the time the line is written: it names
// that output, as the README's examples do, never an output not yet opened.
TEST_F(GameProcessTest, TheStartUpLineNamesTheSoundOutputInUse) {
  const std::string wav = (tree / "game.wav").string();
  const std::map<std::string, std::string> outputs = {{"null", "none (QUILL_AUDIO=null)"},
                                                      {"wav:" + wav, "wav:" + wav}};
  for (const auto& [choice, described] : outputs) {
    auto variables = Headless();
    variables["QUILL_AUDIO"] = choice;
    GameProcess game(folder, variables);
    ASSERT_TRUE(game.Started());
    const std::string line = game.NextErrorLine();
    EXPECT_EQ(line, std::string(kStartLine) + "headless (QUILL_VIDEO=headless); audio: " + described);
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait().exitCode, 0);
  }
}

// An output that was asked for but cannot play: the game goes on silent, and the
// start-up line says why rather than naming an output it does not have.
struct SilentCase {
  const char* name;
  std::map<std::string, std::string> variables;
  const char* described; // the line's end, but for the reason's own words
};

void PrintTo(const SilentCase& c, std::ostream* os) {
  *os << c.name;
}

class GameSilentOutputTest : public GameProcessTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(GameSilentOutputTest, TheStartUpLineSaysWhyThereIsNoSound) {
  GameProcess game(folder, Headless(GetParam().variables));
  ASSERT_TRUE(game.Started());
  const std::string line = game.NextErrorLine();
  const std::string expected =
      std::string(kStartLine) + "headless (QUILL_VIDEO=headless); audio: " + GetParam().described;
  EXPECT_EQ(line.substr(0, expected.size()), expected) << line;
  EXPECT_EQ(line.back(), ')') << line;
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait().exitCode, 0);
  EXPECT_EQ(game.ErrorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, GameSilentOutputTest,
    ::testing::Values(
        SilentCase{"WavInAMissingFolder",
                   {{"QUILL_AUDIO", "wav:/nonexistent-quill-folder/game.wav"}},
                   "none (wav:/nonexistent-quill-folder/game.wav cannot be written: No such file or "
                   "directory)"},
        SilentCase{"WavOnAFolder", {{"QUILL_AUDIO", "wav:/"}}, "none (wav:/ cannot be written: "},
        SilentCase{"SdlDriverThatDoesNotStart",
                   {{"QUILL_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "no-such-driver"}},
                   "none (SDL audio cannot start: "},
        // SDL's driver starts but its output cannot open: here the driver that writes
        // into a file, told to write where it cannot.
        SilentCase{"SdlOutputThatDoesNotOpen",
                   {{"QUILL_AUDIO", "sdl"},
                    {"SDL_AUDIODRIVER", "disk"},
                    {"SDL_DISKAUDIOFILE", "/nonexistent-quill-folder/out.raw"}},
                   "none (SDL opens no output: "}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Environments, GameStartLineTest,
    ::testing::Values(
        StartCase{"AskedHeadless", {}, "headless (QUILL_VIDEO=headless)"},
        StartCase{"NoDisplay",
                  {{"QUILL_VIDEO", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                  "headless (no display)"},
        StartCase{"OffscreenDriverIsNoDisplay",
                  {{"QUILL_VIDEO", ""}, {"DISPLAY", ":99"}, {"SDL_VIDEODRIVER", "offscreen"}},
                  "headless (no display)"},
        StartCase{"SdlOnTheOffscreenDriver",
                  {{"QUILL_VIDEO", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}},
                  "sdl (driver offscreen, no display)"},
        // No X server answers there: SDL falls back on its own to a driver
        // that shows nothing, and the player is told why nothing shows.
        StartCase{
            "UnreachableDisplay",
            {{"QUILL_VIDEO", ""}, {"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
            "sdl (driver offscreen, no display: the X display :4711 cannot be opened)"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
