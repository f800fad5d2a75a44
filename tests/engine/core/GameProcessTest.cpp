// The built game, started as a user starts it: what it says on standard error when it
// starts, when it finds itself already running, when its window cannot open and when
// it crashes.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Sanitizer builds start slowly.
constexpr auto kPatience = 30s;

// How a process ended: its exit code, or the signal that killed it.
struct Ending {
  int exitCode = -1;
  int signal = 0;
};

// One run of the game in a folder of its own, with standard error caught. The variables
// given replace the inherited ones; an empty value removes one.
class GameProcess {
public:
  GameProcess(const std::filesystem::path& folder, const std::map<std::string, std::string>& variables) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq != nullptr) {
        env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
      }
    }
    for (const auto& [name, value] : variables) {
      if (value.empty()) {
        env.erase(name);
      } else {
        env[name] = value;
      }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) {
      entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    const std::string program = QUILL_GAME_EXECUTABLE;
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      if (chdir(folder.c_str()) != 0) {
        _exit(127);
      }
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    close(fds[1]);
    errorOutput_ = fds[0];
  }

  ~GameProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (errorOutput_ >= 0) {
      close(errorOutput_);
    }
  }

  bool Started() const { return pid_ > 0 && errorOutput_ >= 0; }
  void Signal(int sig) const { kill(pid_, sig); }

  // The next line of standard error, without its newline; empty when none came in time.
  std::string NextLine() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      const std::size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms || !ReadSome(static_cast<int>(left.count()))) {
        return {};
      }
    }
  }

  // Waits for the end, reading what is left of standard error.
  Ending Wait() {
    while (ReadSome(static_cast<int>(std::chrono::milliseconds(kPatience).count()))) {
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(10000);
    }
    ended_ = true;
    Ending ending;
    if (WIFEXITED(status)) {
      ending.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      ending.signal = WTERMSIG(status);
    }
    return ending;
  }

  // What came on standard error and has not been taken as a line.
  const std::string& Rest() const { return pending_; }

private:
  // False at the end of the output or when nothing came within `timeoutMs`.
  bool ReadSome(int timeoutMs) {
    pollfd p{errorOutput_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      return false;
    }
    char chunk[512];
    const ssize_t n = read(errorOutput_, chunk, sizeof chunk);
    if (n <= 0) {
      return false;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int errorOutput_ = -1;
  bool ended_ = false;
  std::string pending_;
};

// Each run finds its running instances in a folder of its own, so that it neither
// meets a game the user has open nor leaves its lock files behind.
class GameProcessTest : public ::testing::Test {
protected:
  std::map<std::string, std::string> Headless() const {
    return {{"QUILL_VIDEO", "headless"}, {"QUILL_AUDIO", "null"}, {"XDG_RUNTIME_DIR", runtime.Str()}};
  }

  quill::test::TempDir folder;
  quill::test::TempDir runtime;
};

constexpr char kStartLine[] = "quillmere: window: ";

TEST_F(GameProcessTest, ASecondStartHandsOverToTheRunningOne) {
  GameProcess first(folder.Path(), Headless());
  ASSERT_TRUE(first.Started());
  const std::string started = first.NextLine();
  ASSERT_EQ(started.rfind(kStartLine, 0), 0u) << started;

  GameProcess second(folder.Path(), Headless());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.NextLine(), "quillmere: Quillmere! is already running on this desktop (headless); handing "
                               "over to it");
  const Ending secondEnding = second.Wait();
  EXPECT_EQ(secondEnding.exitCode, 0);
  EXPECT_EQ(second.Rest(), "");

  // The first goes on until it is asked to end, as closing its window would.
  first.Signal(SIGTERM);
  const Ending firstEnding = first.Wait();
  EXPECT_EQ(firstEnding.exitCode, 0);
  EXPECT_EQ(first.Rest(), "");
}

TEST_F(GameProcessTest, AWindowThatCannotOpenEndsWithAMessage) {
  auto variables = Headless();
  variables["QUILL_VIDEO"] = "sdl";
  variables["SDL_VIDEODRIVER"] = "no-such-driver";
  GameProcess game(folder.Path(), variables);
  ASSERT_TRUE(game.Started());
  const std::string line = game.NextLine();
  EXPECT_EQ(line.rfind("quillmere: the window cannot open: SDL video cannot start: ", 0), 0u) << line;
  const Ending ending = game.Wait();
  EXPECT_EQ(ending.exitCode, 1);
}

TEST_F(GameProcessTest, ACrashSaysWhereItsDumpWent) {
  GameProcess game(folder.Path(), Headless());
  ASSERT_TRUE(game.Started());
  ASSERT_EQ(game.NextLine().rfind(kStartLine, 0), 0u);
  game.Signal(SIGSEGV);
  const std::filesystem::path dump = std::filesystem::canonical(folder.Path()) / "QMR_dumpfile0.mdmp";
  EXPECT_EQ(game.NextLine(),
            "quillmere: fatal signal 11 (Segmentation fault); crash dump written to " + dump.string());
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
  auto variables = Headless();
  for (const auto& [name, value] : GetParam().variables) {
    variables[name] = value;
  }
  GameProcess game(folder.Path(), variables);
  ASSERT_TRUE(game.Started());
  const std::string line = game.NextLine();
  const std::string expected = std::string(kStartLine) + GetParam().window + "; audio: ";
  EXPECT_EQ(line.substr(0, expected.size()), expected);
  EXPECT_GT(line.size(), expected.size()) << "the audio output is named";
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, GameStartLineTest,
    ::testing::Values(StartCase{"AskedHeadless", {}, "headless (QUILL_VIDEO=headless)"},
                      StartCase{"NoDisplay",
                                {{"QUILL_VIDEO", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                                "headless (no display)"},
                      StartCase{"OffscreenDriverIsNoDisplay",
                                {{"QUILL_VIDEO", ""}, {"DISPLAY", ":99"}, {"SDL_VIDEODRIVER", "offscreen"}},
                                "headless (no display)"},
                      StartCase{"SdlOnTheOffscreenDriver",
                                {{"QUILL_VIDEO", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}},
                                "sdl (driver offscreen, no display)"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
