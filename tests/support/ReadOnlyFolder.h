#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

namespace quill::test {

// A folder nobody can write into while the object lives, root included: its write bits
// are taken away, and the calling thread gives up the capability that lets root write
// past them (capabilities belong to each thread; the thread takes it back at the end).
// What the test then does on this thread meets the folder as a player's game meets a
// read-only save folder.
class ScopedReadOnlyFolder {
public:
  explicit ScopedReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    ::chmod(folder_.c_str(), 0555);
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) {
      return;
    }
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ScopedReadOnlyFolder() {
    if (dropped_) {
      ::syscall(SYS_capset, &header_, saved_);
    }
    ::chmod(folder_.c_str(), 0755);
  }
  ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
  ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

private:
  std::filesystem::path folder_;
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

} // namespace quill::test
