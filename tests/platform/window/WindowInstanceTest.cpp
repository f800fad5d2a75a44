#include "platform/window/InstanceAddress.h"
#include "platform/window/RemoteWindow.h"
#include "platform/window/VideoBackend.h"
#include "platform/window/Window.h"
#include "platform/window/WindowInstanceServer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/platform/WindowFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using quill::test::Drain;
using quill::test::HeadlessWindowTest;

constexpr const char* kTitle = "Quillmere!";

// A second start of the program, played by this test executable run again with only
// the helper below and its orders in the environment. `readyFd` (when not -1) becomes
// its descriptor 3.
pid_t StartSecondProcess(const std::string& mode, const std::string& className, int readyFd = -1) {
  setenv("QUILL_TEST_INSTANCE_MODE", mode.c_str(), 1);
  setenv("QUILL_TEST_INSTANCE_CLASS", className.c_str(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (readyFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, readyFd, 3);
  }
  std::string filter = "--gtest_filter=WindowInstanceHelper.ActAsSecondProcess";
  char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv("QUILL_TEST_INSTANCE_MODE");
  unsetenv("QUILL_TEST_INSTANCE_CLASS");
  return rc == 0 ? pid : -1;
}

// The one byte a second process writes once it is ready, then the pipe's end closed:
// what the read gave (1 when the mark came).
ssize_t ReadReadyMark(int fd) {
  char ready = 0;
  ssize_t got;
  do {
    got = read(fd, &ready, 1);
  } while (got < 0 && errno == EINTR);
  close(fd);
  return got;
}

// The exit status of a second process, or -1 when it was killed or outlived the wait.
int WaitFor(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 600; ++i) { // a minute on a loaded machine
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Connects `client` to the instance socket at `address`: 0, or -1 as connect gives.
int ConnectTo(const plat::InstanceAddress& address, int client) {
  sockaddr_un addr{};
  if (!plat::MakeInstanceSocketAddress(address.socketPath, addr)) {
    return -1;
  }
  return connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

// A findable window in a process with no descriptor left for a connection to its
// server: the server waits for room without spinning, then answers the connection that
// waited once descriptors are given back.
void ActAsStarvedFirstInstance(const std::string& className) {
  ASSERT_NE(plat::RegisterWindowClass(className, plat::DefaultWindowProc), 0);
  plat::Window* window = plat::OpenWindow(className, kTitle, plat::WindowFrame::Framed, true, 0, 0, 200, 200);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->IsFindable());
  const plat::InstanceAddress address =
      plat::MakeInstanceAddress(className, kTitle, plat::CurrentVideoBackend());
  // Made before the descriptors run out: connecting takes none of this process's.
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  const timeval answerTimeout{10, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &answerTimeout, sizeof answerTimeout);

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_cur, 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
    fillers.push_back(fd);
  }
  const int openError = errno;
  const std::uint64_t attemptsBefore = plat::WindowInstanceServer::AcceptAttempts();
  const int connected = ConnectTo(address, client);
  // The server's first try, then a second's worth of its tries while no room comes.
  for (int i = 0; i < 1000 && plat::WindowInstanceServer::AcceptAttempts() == attemptsBefore; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::uint64_t firstTry = plat::WindowInstanceServer::AcceptAttempts();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::uint64_t triesInASecond = plat::WindowInstanceServer::AcceptAttempts() - firstTry;

  for (const int fd : fillers) {
    close(fd);
  }
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(openError, EMFILE);
  ASSERT_EQ(connected, 0);
  EXPECT_GT(firstTry, attemptsBefore) << "the server never tried the connection";
  EXPECT_LT(triesInASecond, 50u) << "the server spins on a connection it cannot take";

  // Room again: the connection that waited is taken and answered.
  const char ask = plat::kInstanceAskMinimized;
  ASSERT_EQ(send(client, &ask, 1, MSG_NOSIGNAL), 1);
  char answer = 0;
  EXPECT_EQ(recv(client, &answer, 1, 0), 1);
  EXPECT_EQ(answer, plat::kInstanceNo);
  close(client);
  window->Destroy();
  EXPECT_FALSE(window->IsFindable());
}

// What the game's start does about a running instance, as the second process.
TEST(WindowInstanceHelper, ActAsSecondProcess) {
  const char* mode = std::getenv("QUILL_TEST_INSTANCE_MODE");
  const char* className = std::getenv("QUILL_TEST_INSTANCE_CLASS");
  if (mode == nullptr || className == nullptr) {
    GTEST_SKIP() << "runs only as the second process of the instance tests";
  }
  setenv("QUILL_VIDEO", "headless", 1);
  const std::string m = mode;
  if (m == "find-minimized" || m == "find-shown") {
    std::unique_ptr<plat::RemoteWindow> first = plat::FindWindowInstance(className, kTitle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->IsMinimized(), m == "find-minimized");
    if (first->IsMinimized()) {
      EXPECT_TRUE(first->Show(plat::ShowCommand::Restore));
    }
    EXPECT_TRUE(first->BringToFront());
    EXPECT_FALSE(first->Show(plat::ShowCommand::Hide)) << "not asked of another process";
  } else if (m == "find-none") {
    EXPECT_EQ(plat::FindWindowInstance(className, kTitle), nullptr);
  } else if (m == "hold") {
    ASSERT_NE(plat::RegisterWindowClass(className, plat::DefaultWindowProc), 0);
    plat::Window* window =
        plat::OpenWindow(className, kTitle, plat::WindowFrame::Framed, true, 0, 0, 200, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->IsFindable());
    const char ready = 'R';
    ASSERT_EQ(write(3, &ready, 1), 1);
    std::this_thread::sleep_for(std::chrono::seconds(60)); // until killed
  } else if (m == "starved") {
    ActAsStarvedFirstInstance(className);
  } else {
    FAIL() << "unknown mode " << m;
  }
}

TEST_F(HeadlessWindowTest, SecondStartFindsTheFirstAndRestoresIt) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->IsFindable());
  window->Show(plat::ShowCommand::Minimize);
  Drain();

  const pid_t second = StartSecondProcess("find-minimized", className_);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second), 0);

  // The requests are carried out on this thread's next look at the queue.
  const auto messages = Drain();
  EXPECT_FALSE(window->IsMinimized());
  EXPECT_TRUE(window->IsActive());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().type, plat::WindowMessageType::ActivateApp);

  const pid_t third = StartSecondProcess("find-shown", className_);
  ASSERT_GT(third, 0);
  EXPECT_EQ(WaitFor(third), 0);
}

TEST_F(HeadlessWindowTest, NothingIsFoundWithoutAWindowOrUnderAnotherTitle) {
  EXPECT_EQ(plat::FindWindowInstance(className_, kTitle), nullptr);
  plat::Window* window = Open(true, "Another title");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(plat::FindWindowInstance(className_, kTitle), nullptr);
  EXPECT_NE(plat::FindWindowInstance(className_, "Another title"), nullptr);
  window->Destroy();
  EXPECT_EQ(plat::FindWindowInstance(className_, "Another title"), nullptr);

  const pid_t second = StartSecondProcess("find-none", className_);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second), 0);
}

TEST_F(HeadlessWindowTest, OnlyTheFirstWindowOfANameIsFindable) {
  plat::Window* first = Open();
  plat::Window* second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->IsFindable());
  EXPECT_FALSE(second->IsFindable());
}

TEST_F(HeadlessWindowTest, AKilledFirstInstanceLeavesNothingBehind) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t holder = StartSecondProcess("hold", className_, pipeFds[1]);
  close(pipeFds[1]);
  ASSERT_GT(holder, 0);
  const ssize_t got = ReadReadyMark(pipeFds[0]);
  ASSERT_EQ(got, 1) << "the holder did not open its window";

  EXPECT_NE(plat::FindWindowInstance(className_, kTitle), nullptr);
  plat::Window* blocked = Open();
  ASSERT_NE(blocked, nullptr);
  EXPECT_FALSE(blocked->IsFindable()) << "the other process holds the name";
  EXPECT_TRUE(blocked->NameHeldByAnother());
  blocked->Destroy();

  kill(holder, SIGKILL);
  EXPECT_EQ(WaitFor(holder), -1);
  EXPECT_EQ(plat::FindWindowInstance(className_, kTitle), nullptr);
  plat::Window* next = Open();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->IsFindable());
  EXPECT_FALSE(next->NameHeldByAnother());
}

// A window that goes removes its lock file: neither a closed game nor a test run leaves
// one behind in the shared folder, and the next start of the name still finds the lock free.
TEST_F(HeadlessWindowTest, AClosedWindowLeavesNoLockFile) {
  const std::string lockPath =
      plat::MakeInstanceAddress(className_, kTitle, plat::CurrentVideoBackend()).lockPath;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    plat::Window* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsFindable());
    EXPECT_EQ(access(lockPath.c_str(), F_OK), 0) << "the open window holds " << lockPath;
    window->Destroy();
    EXPECT_NE(access(lockPath.c_str(), F_OK), 0) << lockPath << " is left behind";
  }
}

// A game out of file descriptors (a leak, or a low limit) cannot accept a second start's
// connection: its server neither spins at full speed on it nor stops for good, says so
// once, and answers again once descriptors are free.
TEST_F(HeadlessWindowTest, AServerOutOfDescriptorsWaitsForRoomAndSaysSoOnce) {
  quill::test::TempDir folder;
  quill::test::ChildProcess first(
      "/proc/self/exe", {"--gtest_filter=WindowInstanceHelper.ActAsSecondProcess"}, folder.Path(),
      {{"QUILL_TEST_INSTANCE_MODE", "starved"}, {"QUILL_TEST_INSTANCE_CLASS", className_}});
  ASSERT_TRUE(first.Started());
  const quill::test::ProcessEnding ending = first.Wait();
  const std::string& said = first.ErrorOutput();
  EXPECT_EQ(ending.exitCode, 0) << first.Output() << said;
  const std::string line = "quillmere: the game cannot take a second start's request: Too many open files; "
                           "it goes on and tries again\n";
  std::size_t times = 0;
  for (std::size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) {
    ++times;
  }
  EXPECT_EQ(times, 1u) << said;
}

// A client that floods the server with requests and never reads an answer fills its
// socket; closing the window must still end the server rather than wait on that client.
TEST_F(HeadlessWindowTest, ClosingIsNotHeldUpByAClientThatNeverReads) {
  plat::Window* window = Open();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->IsFindable());

  const plat::InstanceAddress address =
      plat::MakeInstanceAddress(className_, kTitle, plat::CurrentVideoBackend());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(address.socketPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, address.socketPath.c_str(), address.socketPath.size() + 1);
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  const timeval sendTimeout{0, 200 * 1000};
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

  // Write until both directions are full: the server is then stuck answering.
  const std::vector<char> requests(64 * 1024, plat::kInstanceAskMinimized);
  int stalls = 0;
  for (int i = 0; i < 4096 && stalls < 5; ++i) {
    const ssize_t sent = send(client, requests.data(), requests.size(), MSG_NOSIGNAL);
    stalls = sent > 0 ? 0 : stalls + 1;
  }
  ASSERT_EQ(stalls, 5) << "the server kept up with the flood";

  std::promise<void> closed;
  std::future<void> done = closed.get_future();
  std::thread closer([&] {
    window->Destroy();
    closed.set_value();
  });
  const bool inTime = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  close(client); // frees a server that is still stuck, so the test can end
  closer.join();
  EXPECT_TRUE(inTime) << "Destroy waited on a client that never reads";
}

// A socket under this user's name for the game, made by another user in a folder every
// user can write to (/tmp, where the lock lives without a runtime folder): whatever it
// answers, it is no game of this user's, and a start that handed over to it would end
// without ever running.
TEST_F(HeadlessWindowTest, ASocketOfAnotherUserIsNoRunningInstance) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "listening as another user needs root";
  }
  char folder[] = "/tmp/quill-shared-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  ASSERT_EQ(chmod(folder, 01777), 0);
  const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string previousRuntime = runtime != nullptr ? runtime : "";
  setenv("XDG_RUNTIME_DIR", folder, 1);
  const std::string socketPath =
      plat::MakeInstanceAddress(className_, kTitle, plat::CurrentVideoBackend()).socketPath;
  sockaddr_un addr{};
  ASSERT_TRUE(plat::MakeInstanceSocketAddress(socketPath, addr));

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // Another user's program: says yes to every request, for ever.
    close(pipeFds[0]);
    const uid_t nobody = 65534;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (setgid(nobody) != 0 || setuid(nobody) != 0 || fd < 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(addr.sun_path, 0777) != 0 || listen(fd, 4) != 0) {
      _exit(2);
    }
    const char ready = 'R';
    if (write(pipeFds[1], &ready, 1) != 1) {
      _exit(2);
    }
    for (;;) {
      const int client = accept(fd, nullptr, nullptr);
      char request = 0;
      while (client >= 0 && read(client, &request, 1) == 1) {
        const char yes = plat::kInstanceYes;
        if (write(client, &yes, 1) != 1) {
          break;
        }
      }
      if (client >= 0) {
        close(client);
      }
    }
  }
  close(pipeFds[1]);
  const ssize_t got = ReadReadyMark(pipeFds[0]);

  std::unique_ptr<plat::RemoteWindow> found;
  if (got == 1) {
    found = plat::FindWindowInstance(className_, kTitle);
  }
  kill(other, SIGKILL);
  WaitFor(other);
  unlink(socketPath.c_str());
  rmdir(folder);
  if (previousRuntime.empty()) {
    unsetenv("XDG_RUNTIME_DIR");
  } else {
    setenv("XDG_RUNTIME_DIR", previousRuntime.c_str(), 1);
  }
  ASSERT_EQ(got, 1) << "the other user's program did not listen";
  EXPECT_EQ(found, nullptr) << "another user's socket was taken for this user's running game";
}

} // namespace
