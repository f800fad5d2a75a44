#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>

namespace quill::test {

// The calling thread without the given capabilities while the object lives
// (capabilities belong to each thread; the thread takes them back at the end), so that
// root meets permission bits as a player does.
class ScopedWithoutCapabilities {
public:
  explicit ScopedWithoutCapabilities(std::initializer_list<int> capabilities) {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) {
      return;
    }
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int capability : capabilities) {
      reduced[capability / 32].effective &= ~(1u << (capability % 32));
    }
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ScopedWithoutCapabilities() {
    if (dropped_) {
      ::syscall(SYS_capset, &header_, saved_);
    }
  }
  ScopedWithoutCapabilities(const ScopedWithoutCapabilities&) = delete;
  ScopedWithoutCapabilities& operator=(const ScopedWithoutCapabilities&) = delete;

private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// A folder nobody can write into while the object lives, root included: its write bits
// are taken away, and the calling thread gives up the capability that lets root write
// past them. What the test then does on this thread meets the folder as a player's game
// meets a read-only save folder.
class ScopedReadOnlyFolder {
public:
  explicit ScopedReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    ::chmod(folder_.c_str(), 0555);
  }
  ~ScopedReadOnlyFolder() { ::chmod(folder_.c_str(), 0755); }
  ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
  ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

private:
  std::filesystem::path folder_;
  // Given up before the bits change and taken back after they return: the test's files
  // are root's own, and an owner changes its bits without it.
  ScopedWithoutCapabilities withoutOverride_{CAP_DAC_OVERRIDE};
};

// A file nobody can read or write while the object lives, root included (a save left
// behind by a run under another user, say).
class ScopedUnreadableFile {
public:
  explicit ScopedUnreadableFile(std::filesystem::path file) : file_(std::move(file)) {
    ::chmod(file_.c_str(), 0);
  }
  ~ScopedUnreadableFile() { ::chmod(file_.c_str(), 0644); }
  ScopedUnreadableFile(const ScopedUnreadableFile&) = delete;
  ScopedUnreadableFile& operator=(const ScopedUnreadableFile&) = delete;

private:
  std::filesystem::path file_;
  ScopedWithoutCapabilities withoutOverride_{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
};

} // namespace quill::test
