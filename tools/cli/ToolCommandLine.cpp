#include "tools/cli/ToolCommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/File.h"

namespace tools {

int HandleUsage(int argc, char** argv, int arguments, const std::string& usage) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  bool misused = argc != arguments + 1;
  // A name that looks like an option is far more likely a mistyped option.
  for (int i = 1; i < argc; ++i) {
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

} // namespace tools
