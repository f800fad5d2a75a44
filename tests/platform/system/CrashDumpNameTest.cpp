#include "platform/system/CrashDump.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Crashes a child whose working folder is `dir`; returns the signal that ended it.
int CrashInChild(const std::filesystem::path& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(100);
    }
    plat::InstallCrashDumpHandler();
    volatile std::uintptr_t bad = 0x10;
    *reinterpret_cast<volatile int*>(bad) = 1;
    _exit(101);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

// Names that exist but cannot be opened for reading, whatever the user's rights: a
// socket and a link to nothing. Neither is free.
TEST(CrashDumpName, UnreadableNamesAreNotFree) {
  quill::test::TempDir dir;
  const std::filesystem::path socketPath = dir / "QMR_dumpfile0.mdmp";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof addr.sun_path);
  socketPath.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::filesystem::create_symlink(dir / "missing-target", dir / "QMR_dumpfile1.mdmp");

  EXPECT_EQ(CrashInChild(dir.Path()), SIGSEGV);
  close(fd);
  EXPECT_TRUE(std::filesystem::is_socket(socketPath));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "QMR_dumpfile1.mdmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-target"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "QMR_dumpfile2.mdmp"));
}

} // namespace
