#pragma once
// LSB-first bit writer for the engine's packed codebooks and compact packets.

#include <cstdint>
#include <vector>

namespace tools {

class BitWriter {
public:
  void Write(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
      if (bit_ == 0) {
        bytes_.push_back(0);
      }
      if (((value >> i) & 1u) != 0) {
        bytes_.back() = static_cast<uint8_t>(bytes_.back() | (1u << bit_));
      }
      bit_ = (bit_ + 1) & 7;
    }
  }
  uint64_t BitCount() const { return bytes_.size() * 8 - (bit_ == 0 ? 0 : 8 - bit_); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  uint32_t bit_ = 0;
};

} // namespace tools
