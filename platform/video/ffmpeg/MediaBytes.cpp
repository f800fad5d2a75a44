/*
 * Gives the decoder random access to bytes from an open file or from memory. Both sources check
 * the offset against their size before they read, so a read past the end gives 0 rather than an
 * error. The factories return null when the allocation fails.
 */
#include "platform/video/ffmpeg/MediaBytes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat::media {

namespace {

class FileBytes final : public MediaBytes {
public:
  // The size is asked of the file already moved into file_, so file_ must stay declared before
  // size_.
  explicit FileBytes(File file) : file_(std::move(file)), size_(file_.Size()) {}

  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    if (offset >= size_) {
      return 0;
    }
    std::size_t done = 0;
    if (!file_.Read(offset, buffer, size, done)) {
      return -1;
    }
    return static_cast<std::int64_t>(done);
  }
  std::uint64_t Size() const override { return size_; }

private:
  File file_;
  const std::uint64_t size_;
};

class MemoryBytes final : public MediaBytes {
public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    if (offset >= bytes_.size()) {
      return 0;
    }
    // With 10 bytes, offset 8 and size 4, this copies min(4, 2) = 2; the check above keeps the
    // subtraction from wrapping.
    const std::size_t n = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<std::int64_t>(n);
  }
  std::uint64_t Size() const override { return bytes_.size(); }

private:
  const std::span<const std::uint8_t> bytes_;
};

} // namespace

std::unique_ptr<MediaBytes> FileMediaBytes(File file) {
  return std::unique_ptr<MediaBytes>(new (std::nothrow) FileBytes(std::move(file)));
}

std::unique_ptr<MediaBytes> MemoryMediaBytes(std::span<const std::uint8_t> bytes) {
  return std::unique_ptr<MediaBytes>(new (std::nothrow) MemoryBytes(bytes));
}

} // namespace plat::media
