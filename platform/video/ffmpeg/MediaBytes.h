#pragma once

#include "platform/system/File.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace plat::media {

// Where a video file's bytes come from. The decoder reads them at offsets of its own
// choosing, so a source keeps no position.
class MediaBytes {
public:
  virtual ~MediaBytes() = default;

  // Up to `size` bytes at `offset` into `buffer`: how many were read, 0 at or past the
  // end, -1 when the source fails.
  virtual std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) = 0;
  virtual std::uint64_t Size() const = 0;
};

// The bytes of an open file, read through its handle.
std::unique_ptr<MediaBytes> FileMediaBytes(File file);
// Bytes in memory, which must outlive the source.
std::unique_ptr<MediaBytes> MemoryMediaBytes(std::span<const std::uint8_t> bytes);

} // namespace plat::media
