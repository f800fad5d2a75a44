/*
 * Keeps a WAVE file on disk as a header followed by sample data, patching two size fields in place
 * as the data grows. Open lays down the header and sets the offsets the other methods count from.
 * MixAt fills a gap with silence, rewrites the part that overlaps what is recorded, and leaves the
 * rest to Append, which alone extends the data.
 */
#include "platform/audio/WavFileWriter.h"

#include "platform/audio/WaveFormat.h"
#include "platform/system/ByteWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace plat {

namespace {

constexpr std::uint32_t kRiffSizeOffset = 4;

// Stores the value least significant byte first, as RIFF fields are, whatever the host's byte
// order.
bool WriteU32At(const File& file, std::uint64_t offset, std::uint32_t value) {
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  std::size_t done = 0;
  return file.Write(offset, bytes, sizeof(bytes), done);
}

} // namespace

bool WavFileWriter::Open(const std::string& path, const WaveFormat& format) {
  // Emptied first, then opened for reading too: mixing reads back what is there.
  if (!File::Open(path, FileMode::Write)) {
    lastError_ = errno;
    return false;
  }
  file_ = File::Open(path, FileMode::ReadWrite);
  if (!file_) {
    lastError_ = errno;
    return false;
  }
  ByteWriter header;
  header.Bytes("RIFF", 4).U32(0).Bytes("WAVE", 4);
  WriteWaveFormatChunk(header, format);
  header.Bytes("data", 4).U32(0);
  // The data size is the header's last field, so it lies at headerBytes_ - 4. Plain PCM gives 12 +
  // 24 + 8 = 44 bytes, and an empty recording then has a RIFF size of 36.
  headerBytes_ = static_cast<std::uint32_t>(header.Size());
  dataBytes_ = 0;
  blockAlign_ = format.blockAlign == 0 ? 1 : format.blockAlign;
  std::size_t done = 0;
  if (!file_.Write(0, header.Data().data(), header.Size(), done) ||
      !WriteU32At(file_, kRiffSizeOffset, headerBytes_ - 8)) {
    lastError_ = errno;
    file_.Close();
    return false;
  }
  return true;
}

bool WavFileWriter::Append(std::span<const std::uint8_t> frames) {
  if (!file_) {
    return false;
  }
  // The RIFF size (file size less 8) must fit in 32 bits.
  const std::uint64_t room = std::uint64_t{UINT32_MAX} + 8 - headerBytes_ - dataBytes_;
  std::uint64_t n = frames.size();
  bool whole = true;
  if (n > room) {
    // Cut to whole frames: a 44-byte header and 4-byte frames leave room for 4294967256 bytes of
    // data in all.
    n = room / blockAlign_ * blockAlign_;
    whole = false;
  }
  if (!whole) {
    lastError_ = EFBIG;
  }
  if (n == 0) {
    return whole;
  }
  std::size_t done = 0;
  const bool written = file_.Write(std::uint64_t{headerBytes_} + dataBytes_, frames.data(), n, done);
  if (!written) {
    lastError_ = errno;
  }
  // A write cut short still counts the whole frames that landed: 10 bytes done with 4-byte frames
  // add 8, and the next append writes over the other 2.
  dataBytes_ += static_cast<std::uint32_t>(done / blockAlign_ * blockAlign_);
  const bool sized = WriteU32At(file_, kRiffSizeOffset, headerBytes_ - 8 + dataBytes_) &&
                     WriteU32At(file_, headerBytes_ - 4, dataBytes_);
  if (written && !sized) {
    lastError_ = errno;
  }
  return written && sized && whole;
}

bool WavFileWriter::MixAt(std::uint64_t offset, std::span<const std::uint8_t> frames) {
  if (!file_) {
    return false;
  }
  // Rounded down to a frame's start, so that samples meet those of their own channel.
  offset = offset / blockAlign_ * blockAlign_;
  if (offset > dataBytes_) {
    const std::vector<std::uint8_t> silence(offset - dataBytes_, 0);
    if (!Append(silence)) {
      return false;
    }
  }
  const auto overlap = static_cast<std::size_t>(std::min<std::uint64_t>(frames.size(), dataBytes_ - offset));
  if (overlap > 0) {
    std::vector<std::uint8_t> mixed(overlap);
    std::size_t done = 0;
    const bool read = file_.Read(std::uint64_t{headerBytes_} + offset, mixed.data(), overlap, done);
    if (!read || done != overlap) {
      lastError_ = read ? EIO : errno; // a file cut short behind the recording's back
      return false;
    }
    for (std::size_t i = 0; i + 1 < overlap; i += 2) {
      const auto there = static_cast<std::int16_t>(mixed[i] | (mixed[i + 1] << 8));
      const auto coming = static_cast<std::int16_t>(frames[i] | (frames[i + 1] << 8));
      // Added as int, so the sum cannot wrap before it is clamped: 30000 + 10000 is stored as
      // 32767.
      const int sum = std::clamp(there + coming, int{std::numeric_limits<std::int16_t>::min()},
                                 int{std::numeric_limits<std::int16_t>::max()});
      mixed[i] = static_cast<std::uint8_t>(sum);
      mixed[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sum) >> 8);
    }
    if (!file_.Write(std::uint64_t{headerBytes_} + offset, mixed.data(), overlap, done)) {
      lastError_ = errno;
      return false;
    }
  }
  // When everything overlapped, this span is empty and Append returns true without writing.
  return Append(frames.subspan(overlap));
}

} // namespace plat
