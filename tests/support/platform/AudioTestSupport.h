#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/system/ByteReader.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quill::test {

class ScopedAudioBackend {
public:
  explicit ScopedAudioBackend(plat::AudioBackend& backend) { plat::SetAudioBackend(&backend); }
  ~ScopedAudioBackend() { plat::SetAudioBackend(nullptr); }
  ScopedAudioBackend(const ScopedAudioBackend&) = delete;
  ScopedAudioBackend& operator=(const ScopedAudioBackend&) = delete;
};

// Bytes that differ at every position (a counter in 16-bit samples), so a shifted,
// repeated or dropped region shows.
inline std::vector<std::uint8_t> SampleRamp(std::size_t bytes, std::uint16_t start = 1) {
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const auto v = static_cast<std::uint16_t>(start + i / 2);
    out[i] = static_cast<std::uint8_t>(v);
    out[i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

// Writes `bytes` at `offset` through one lock of the buffer.
inline void WriteThroughLock(plat::AudioBuffer& buffer, std::uint32_t offset,
                             const std::vector<std::uint8_t>& bytes) {
  plat::AudioLockRegion region;
  ASSERT_EQ(buffer.Lock(offset, static_cast<std::uint32_t>(bytes.size()), region, 0), plat::AudioResult::Ok);
  ASSERT_EQ(region.firstBytes + region.secondBytes, bytes.size());
  std::memcpy(region.first, bytes.data(), region.firstBytes);
  if (region.secondBytes > 0) {
    std::memcpy(region.second, bytes.data() + region.firstBytes, region.secondBytes);
  }
  ASSERT_EQ(buffer.Unlock(region), plat::AudioResult::Ok);
}

// The parts of a WAVE file the tests look at.
struct WaveFile {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t channelMask = 0;
  std::vector<std::uint8_t> data;

  // The data as 16-bit little-endian samples, the channels interleaved.
  std::vector<std::int16_t> Samples16() const {
    std::vector<std::int16_t> out(data.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return out;
  }
};

// Reads a WAVE file's format and data chunks; nothing for a malformed file, or one whose
// sizes disagree with its length.
inline std::optional<WaveFile> ReadWaveFile(const std::vector<std::uint8_t>& bytes) {
  plat::ByteReader in(bytes.data(), bytes.size());
  char riff[4];
  char wave[4];
  std::uint32_t riffSize = 0;
  if (!in.Bytes(riff, 4) || !in.U32(riffSize) || !in.Bytes(wave, 4) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(wave, "WAVE", 4) != 0 || riffSize != bytes.size() - 8) {
    return std::nullopt;
  }
  WaveFile file;
  bool haveFormat = false;
  while (!in.AtEnd()) {
    char id[4];
    std::uint32_t size = 0;
    plat::ByteReader chunk;
    if (!in.Bytes(id, 4) || !in.U32(size) || !in.Sub(size, chunk)) {
      return std::nullopt;
    }
    if (std::memcmp(id, "fmt ", 4) == 0) {
      std::uint32_t avg = 0;
      chunk.U16(file.formatTag);
      chunk.U16(file.channels);
      chunk.U32(file.rate);
      chunk.U32(avg);
      chunk.U16(file.blockAlign);
      chunk.U16(file.bitsPerSample);
      if (file.formatTag == 0xFFFE) {
        std::uint16_t extra = 0;
        std::uint16_t valid = 0;
        chunk.U16(extra);
        chunk.U16(valid);
        chunk.U32(file.channelMask);
      }
      if (!chunk.Ok() || avg != file.rate * file.blockAlign) {
        return std::nullopt;
      }
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      file.data.assign(chunk.Current(), chunk.Current() + size);
    }
  }
  if (!haveFormat) {
    return std::nullopt;
  }
  return file;
}

} // namespace quill::test
