/*
 * Wraps a tool's real work: it checks the arguments first, then guards and reads the input, and at
 * the end writes the output. Failures come back as plain return values, with the message already
 * printed, so a caller just picks its exit code. ToolOutputFile stands apart and prints nothing:
 * its user writes to the temporary path, calls Commit and reports errno.
 */
#include "tools/cli/ToolCommandLine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/system/File.h"
#include "platform/system/Path.h"

namespace tools {

int HandleUsage(int argc, char** argv, int arguments, const std::string& usage) {
  return HandleUsage(argc, argv, {arguments}, usage);
}

int HandleUsage(int argc, char** argv, std::initializer_list<int> arguments, const std::string& usage) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  // argc counts the program's own name, so {2, 4} lets argc 3 and 5 through.
  bool misused = std::find(arguments.begin(), arguments.end(), argc - 1) == arguments.end();
  // A name that looks like an option is far more likely a mistyped option.
  for (int i = 1; i < argc; ++i) {
    // An empty argument starts with its terminator and passes; a negative number such as "-5"
    // counts as misuse.
    misused = misused || argv[i][0] == '-';
  }
  if (misused) {
    std::fputs(usage.c_str(), stderr);
    return 2;
  }
  return -1;
}

std::optional<std::vector<uint8_t>> ReadToolInput(const char* tool, const char* path) {
  auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, path, std::strerror(errno));
  }
  return bytes;
}

bool WriteToolOutput(const char* tool, const char* path, std::span<const uint8_t> bytes) {
  if (!plat::WriteWholeFile(path, bytes)) {
    ReportWriteFailure(tool, path, errno);
    return false;
  }
  return true;
}

void ReportWriteFailure(const char* tool, const char* path, int error) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path, std::strerror(error));
}

bool OutputIsInput(const char* tool, const char* input, const char* output) {
  // As the readers and writers find them: through the platform's path rules, then to
  // the file itself, links followed.
  std::error_code error;
  // An output that does not exist yet ends as false or as an error, and both let the tool go on.
  const bool same = std::filesystem::equivalent(plat::ResolvePath(input), plat::ResolvePath(output), error);
  if (same && !error) {
    std::fprintf(stderr, "%s: the output %s is the input %s; write to another file\n", tool, output, input);
    return true;
  }
  return false;
}

ToolOutputFile::ToolOutputFile(const char* path) : final_(plat::ResolvePath(path)) {
  static std::atomic<unsigned> serial{0};
  const std::string name(plat::LastPathPart(final_));
  // The same folder keeps the rename within one file system; the process id and the serial keep
  // simultaneous writers apart.
  writing_ = plat::ParentPath(final_) + "/." + name + "." + std::to_string(getpid()) + "." +
             std::to_string(serial.fetch_add(1)) + ".tmp";
}

ToolOutputFile::~ToolOutputFile() {
  if (!committed_) {
    // The file may never have been created, and a destructor must not throw, so the result is
    // dropped.
    std::error_code ignored;
    std::filesystem::remove(writing_, ignored);
  }
}

bool ToolOutputFile::Commit() {
  // A folder under the output's name would take the file inside it.
  std::error_code error;
  if (std::filesystem::is_directory(final_, error)) {
    // Set by hand because is_directory reports through `error`, while callers read errno.
    errno = EISDIR;
    return false;
  }
  if (std::rename(writing_.c_str(), final_.c_str()) != 0) {
    return false;
  }
  committed_ = true;
  return true;
}

} // namespace tools
