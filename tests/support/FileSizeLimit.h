#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace quill::test {

// For a death test's child: from here on no file of this process grows past `bytes`,
// with the limit's signal at its default, as a game started under such a limit meets
// it. The child's standard output and error, files of the test run, go to the null
// device first, which no limit holds: what the test looks at is the save, not them.
// False when the limit could not be set.
inline bool LimitFileSizeOfThisProcess(rlim_t bytes) {
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet < 0 || ::dup2(quiet, STDOUT_FILENO) < 0 || ::dup2(quiet, STDERR_FILENO) < 0) {
    return false;
  }
  ::close(quiet);
  std::signal(SIGXFSZ, SIG_DFL);
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
    return false;
  }
  limit.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace quill::test
