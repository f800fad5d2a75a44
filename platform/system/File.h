#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// How a file is opened: the access wanted and what happens when the file is
// missing or present. These are the combinations the sound engine's file hook and
// the save files use.
enum class FileMode {
  Read,              // read; the file must exist
  Write,             // write; created when missing, emptied when present
  WriteOrCreate,     // write; created when missing, contents kept
  ReadWrite,         // read and write; the file must exist
  ReadWriteOrCreate, // read and write; created when missing, contents kept
};

// Why an open failed. Callers that only care whether the file is there treat
// FileNotFound and PathNotFound alike.
enum class FileError {
  None,
  FileNotFound, // the folder exists, the file does not
  PathNotFound, // a folder on the way is missing, or is not a folder
  AccessDenied, // permissions, a read-only file system, or the path names a folder
  Other,
};

// A binary file, positioned per call (every read and write says where), so one
// handle can serve several transfers without a shared file position.
// Sharing modes are not modelled: any number of handles may open a file at once.
class File {
public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` after ResolvePath. On failure the returned handle is closed and
  // `error`, when given, says why (errno too, in the system's terms); on success it is
  // FileError::None.
  static File Open(std::string_view path, FileMode mode, FileError* error = nullptr);
  // A wide path, taken as UTF-16 and opened as its UTF-8 form.
  static File Open(std::u16string_view path, FileMode mode, FileError* error = nullptr);

  bool IsOpen() const { return fd_ >= 0; }
  explicit operator bool() const { return IsOpen(); }
  // False when the handle was not open or the system reported an error on close
  // (the handle is closed in both cases).
  bool Close();

  // Reads up to `size` bytes at `offset`; `done` is what was read, less than `size`
  // only at the end of the file. False on an I/O error or a closed handle, with
  // `done` telling how far it got.
  bool Read(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& done) const;
  // Writes all `size` bytes at `offset`, extending the file as needed. False on an
  // error (a full disk, a size limit), with `done` telling how far it got.
  bool Write(std::uint64_t offset, const void* buffer, std::size_t size, std::size_t& done) const;
  // The current size in bytes; 0 for a closed handle.
  std::uint64_t Size() const;

private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Whole-file reads refuse anything larger than this unless the caller says
// otherwise, so a size taken from outside data cannot ask for unbounded memory.
inline constexpr std::uint64_t kDefaultWholeFileLimit = 256ull * 1024 * 1024;

// The whole content of a file; nothing when it cannot be opened or read, or when it
// holds more than `maxSize` bytes (errno then says why: EFBIG for the size).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path,
                                                       std::uint64_t maxSize = kDefaultWholeFileLimit);

// Replaces the file's content with `bytes`, creating it when missing. The bytes go
// to a new file in the same folder first, which is then renamed over the target:
// a write that fails (a full disk, no permission) leaves the old content as it was.
// An existing file keeps its permission bits; one that may not be written is left as it
// is (EACCES). On failure errno says why.
bool WriteWholeFile(std::string_view path, std::span<const std::uint8_t> bytes);

// True when `path` (resolved) names a regular file.
bool FileExists(std::string_view path);

// Told the path of every file asked for, as the caller wrote it, before File::Open
// (and so every whole-file read) or FileExists looks it up: a test learns which files
// a run needs. It may be called on any thread; null, the default, tells no one. Set it
// only while no file is being asked for.
using FileRequestObserver = void (*)(std::string_view path);
void SetFileRequestObserver(FileRequestObserver observer);

} // namespace plat
