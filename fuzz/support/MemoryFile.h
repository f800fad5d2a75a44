#pragma once
// A file kept in memory for the whole run, for readers that open their input by path: a
// file on disk written for every input costs more than the read it feeds. It has no name
// in any folder; it is reached through the process's own descriptor link, and goes when
// the run ends, however it ends.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace quill::fuzz {

class MemoryFile {
public:
  explicit MemoryFile(const char* name)
      : fd_(memfd_create(name, 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    if (fd_ < 0) {
      __builtin_trap();
    }
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { close(fd_); }

  // The file's whole content from now on; its path.
  const std::string& Write(std::span<const std::uint8_t> bytes) {
    if (ftruncate(fd_, 0) != 0 ||
        pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      __builtin_trap();
    }
    return path_;
  }
  const std::string& Write(std::string_view text) {
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

private:
  int fd_;
  std::string path_;
};

} // namespace quill::fuzz
