#include "platform/system/File.h"

#include "platform/system/CodePage.h"
#include "platform/system/Path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// Large transfers go in pieces that every kernel accepts in one call.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

int OpenFlags(FileMode mode) {
  switch (mode) {
  case FileMode::Read:
    return O_RDONLY;
  case FileMode::Write:
    return O_WRONLY | O_CREAT | O_TRUNC;
  case FileMode::WriteOrCreate:
    return O_WRONLY | O_CREAT;
  case FileMode::ReadWrite:
    return O_RDWR;
  case FileMode::ReadWriteOrCreate:
    return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

FileError ErrorFor(int err, const std::string& resolved) {
  switch (err) {
  case ENOENT:
    return FolderExists(ParentPath(resolved)) ? FileError::FileNotFound : FileError::PathNotFound;
  case ENOTDIR:
    return FileError::PathNotFound;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
  case ETXTBSY:
    return FileError::AccessDenied;
  default:
    return FileError::Other;
  }
}

void SetError(FileError* out, FileError error) {
  if (out != nullptr) {
    *out = error;
  }
}

std::atomic<FileRequestObserver> g_requestObserver{nullptr};

void TellRequested(std::string_view path) {
  if (const FileRequestObserver observer = g_requestObserver.load(std::memory_order_acquire)) {
    observer(path);
  }
}

bool OffsetFits(std::uint64_t offset, std::size_t size) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  return offset <= kMax && size <= kMax - offset;
}

// Moves `size` bytes at `offset` with `transfer` (pread or pwrite), looping on short
// counts and interruptions; `done` says how far it got. A transfer of 0 bytes is the
// end of the file for a read (success, short) and a failure for a write.
template <class Transfer>
bool TransferAt(Transfer transfer, bool zeroEnds, std::uint64_t offset, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const std::size_t chunk = std::min(size - done, kMaxTransfer);
    const ssize_t n = transfer(done, chunk, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (n == 0) {
      return zeroEnds;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A write past the process's file-size limit raises SIGXFSZ, whose default action ends
// the process: a save would take the game down with it where the caller expects a
// failed write, as on a full disk. The signal is held back on this thread while it
// writes, and one the write raised is taken off again; the write fails with EFBIG.
class FileSizeSignalHold {
public:
  FileSizeSignalHold() {
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    held_ = pthread_sigmask(SIG_BLOCK, &signal_, &before_) == 0;
  }
  ~FileSizeSignalHold() {
    if (held_) {
      pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
  }
  FileSizeSignalHold(const FileSizeSignalHold&) = delete;
  FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

  // After a write that failed with EFBIG: takes off the signal it raised.
  void TakeRaised() const {
    const int why = errno;
    const timespec now{};
    while (sigtimedwait(&signal_, nullptr, &now) == SIGXFSZ) {
    }
    errno = why;
  }

private:
  sigset_t signal_{};
  sigset_t before_{};
  bool held_ = false;
};

bool WriteAllAt(int fd, std::uint64_t offset, const void* buffer, std::size_t size, std::size_t& done) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const FileSizeSignalHold hold;
  const bool ok = TransferAt(
      [fd, bytes](std::size_t at, std::size_t n, off_t pos) { return pwrite(fd, bytes + at, n, pos); }, false,
      offset, size, done);
  if (!ok && errno == EFBIG) {
    hold.TakeRaised();
  }
  return ok;
}

// A name for the new content beside the target: hidden, unique to this process and
// call, and short enough for any file system's name limit.
std::string TemporaryNameFor(const std::string& resolved) {
  static std::atomic<std::uint32_t> counter{0};
  const std::string_view name = LastPathPart(resolved);
  std::string tmp = ParentPath(resolved);
  tmp += "/.";
  tmp += name.substr(0, 160);
  tmp += '.';
  tmp += std::to_string(getpid());
  tmp += '.';
  tmp += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  tmp += ".tmp";
  return tmp;
}

} // namespace

File::~File() {
  Close();
}

File::File(File&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File File::Open(std::string_view path, FileMode mode, FileError* error) {
  TellRequested(path);
  const std::string resolved = ResolvePath(path);
  if (resolved.empty()) {
    SetError(error, FileError::PathNotFound);
    errno = ENOENT;
    return File();
  }
  // A named pipe in a file's place would hold the open until some other program
  // writes to it, the game frozen at that file, deaf to an interrupt: a read opens
  // without waiting, and only a regular file is read.
  const int waitFlag = mode == FileMode::Read ? O_NONBLOCK : 0;
  int fd = -1;
  do {
    fd = ::open(resolved.c_str(), OpenFlags(mode) | O_CLOEXEC | waitFlag, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int why = errno;
    SetError(error, ErrorFor(why, resolved));
    errno = why;
    return File();
  }
  // A folder opens for reading here, but is not a file to the game.
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    SetError(error, FileError::AccessDenied);
    errno = why;
    return File();
  }
  if (waitFlag != 0) {
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      SetError(error, FileError::AccessDenied);
      errno = ENXIO;
      return File();
    }
    // Reads of the file block as ever.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  SetError(error, FileError::None);
  return File(fd);
}

File File::Open(std::u16string_view path, FileMode mode, FileError* error) {
  return Open(std::string_view(Utf16ToUtf8(path)), mode, error);
}

bool File::Close() {
  if (fd_ < 0) {
    return false;
  }
  // The descriptor is gone even when close reports an error; never retry it.
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

bool File::Read(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& done) const {
  done = 0;
  if (fd_ < 0 || !OffsetFits(offset, size)) {
    return false;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const int fd = fd_;
  return TransferAt(
      [fd, bytes](std::size_t at, std::size_t n, off_t pos) { return pread(fd, bytes + at, n, pos); }, true,
      offset, size, done);
}

bool File::Write(std::uint64_t offset, const void* buffer, std::size_t size, std::size_t& done) const {
  done = 0;
  if (fd_ < 0 || !OffsetFits(offset, size)) {
    return false;
  }
  return WriteAllAt(fd_, offset, buffer, size, done);
}

std::uint64_t File::Size() const {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size < 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path, std::uint64_t maxSize) {
  const File file = File::Open(path, FileMode::Read);
  if (!file) {
    return std::nullopt;
  }
  const std::uint64_t expected = file.Size();
  if (expected > maxSize || expected > std::numeric_limits<std::size_t>::max()) {
    errno = EFBIG;
    return std::nullopt;
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(expected));
  std::size_t filled = 0;
  while (filled < data.size()) {
    std::size_t done = 0;
    if (!file.Read(filled, data.data() + filled, data.size() - filled, done)) {
      return std::nullopt;
    }
    if (done == 0) {
      break;
    }
    filled += done;
  }
  data.resize(filled);
  // The size is only a hint: the file may have grown since, or be of a kind that
  // reports no size. Read on until the end, still within the limit.
  for (;;) {
    std::uint8_t chunk[4096];
    std::size_t done = 0;
    if (!file.Read(data.size(), chunk, sizeof chunk, done)) {
      return std::nullopt;
    }
    if (done == 0) {
      break;
    }
    if (data.size() + done > maxSize) {
      errno = EFBIG;
      return std::nullopt;
    }
    data.insert(data.end(), chunk, chunk + done);
  }
  return data;
}

bool WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::string resolved = ResolvePath(path);
  if (resolved.empty()) {
    errno = ENOENT;
    return false;
  }
  if (resolved == "." || resolved == "/" || LastPathPart(resolved) == "..") {
    errno = EISDIR;
    return false;
  }
  struct stat old {};
  const bool hadOld = stat(resolved.c_str(), &old) == 0;
  if (hadOld && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (hadOld) {
    // A file the player may not write (made read-only to keep it) stays as it is: the
    // rename below asks only the folder, and would replace it all the same. Opened for
    // writing, without truncation, it is asked as a writer is, and left untouched.
    const int probe = ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) {
      return false;
    }
    ::close(probe);
  }

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = TemporaryNameFor(resolved);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) {
      return false;
    }
  }
  if (fd < 0) {
    return false;
  }
  if (hadOld) {
    // Best effort: the new file starts with the process's defaults otherwise.
    (void)fchmod(fd, old.st_mode & 07777);
  }
  std::size_t done = 0;
  bool ok = WriteAllAt(fd, 0, bytes.data(), bytes.size(), done);
  // The content must be on disk before the name points at it, or a crash right
  // after the rename could leave an empty file where the old one was.
  ok = ok && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(tmp.c_str(), resolved.c_str()) == 0;
  if (!ok) {
    const int why = errno;
    ::unlink(tmp.c_str());
    errno = why;
    return false;
  }
  // Best effort: makes the rename itself survive a power cut.
  const int dirFd = ::open(ParentPath(resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool FileExists(std::string_view path) {
  TellRequested(path);
  return GetPathKind(path) == PathKind::File;
}

void SetFileRequestObserver(FileRequestObserver observer) {
  g_requestObserver.store(observer, std::memory_order_release);
}

} // namespace plat
