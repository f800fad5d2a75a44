#pragma once
// LSB-first bit reader over one packet or one packed codebook. It never touches a
// byte outside the block it was given: bits asked for past the end read as zero,
// and the reader then reports itself exhausted, which ends the decode of the packet.

#include <bit>
#include <cstdint>
#include <cstring>

namespace SND {

struct VorbisBitReader {
  uint32_t bitPos = 0; // 0..7 within *bytes
  const uint8_t* bytes = nullptr;
  int32_t bytesLeft = 0; // counted from *bytes; below 0 once the packet is overrun

  void Init(const uint8_t* data, int32_t size) {
    bitPos = 0;
    bytes = data;
    bytesLeft = size;
  }

  bool Exhausted() const { return bytesLeft < 0 || (bytesLeft == 0 && bitPos != 0); }

  // The next n (0..32) bits without consuming them.
  uint32_t Peek(uint32_t n) const {
    if (n == 0) {
      return 0;
    }
    uint64_t window = 0;
    if (bytesLeft >= 8) {
      // One load for the common case: the packet is little-endian, bit 0 first.
      std::memcpy(&window, bytes, 8);
      if constexpr (std::endian::native == std::endian::big) {
        window = __builtin_bswap64(window);
      }
    } else {
      for (int32_t i = bytesLeft - 1; i >= 0; --i) {
        window = (window << 8) | bytes[i];
      }
    }
    window >>= bitPos;
    return static_cast<uint32_t>(window & ((uint64_t{1} << n) - 1));
  }

  void Skip(uint32_t n) {
    const uint32_t bits = bitPos + n;
    const uint32_t whole = bits >> 3;
    bitPos = bits & 7;
    if (static_cast<int64_t>(whole) > bytesLeft) {
      // Past the end: remember the overrun without moving the pointer out of the block.
      bytes += bytesLeft > 0 ? bytesLeft : 0;
      bytesLeft -= static_cast<int32_t>(whole);
      return;
    }
    bytes += whole;
    bytesLeft -= static_cast<int32_t>(whole);
  }

  uint32_t Read(uint32_t n) {
    if (bytesLeft < 0) {
      Skip(n);
      return 0;
    }
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
};

// A reader for a stretch of a packet that cannot reach its end (the caller makes sure
// of that): the next bits wait in a 64-bit buffer, topped up eight bytes at a time, so
// a codeword costs a shift rather than a load. It reads exactly what VorbisBitReader
// would, and hands its position back to it.
struct VorbisBufferedBits {
  const uint8_t* start;
  const uint8_t* next; // the byte after the buffered ones
  uint64_t buffer;     // the next bits, bit 0 first
  uint32_t count;      // valid bits in the buffer
  uint32_t startBit;

  explicit VorbisBufferedBits(const VorbisBitReader& r)
      : start(r.bytes), next(r.bytes + 8), buffer(Load(r.bytes) >> r.bitPos), count(64 - r.bitPos),
        startBit(r.bitPos) {}

  static uint64_t Load(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
      v = __builtin_bswap64(v);
    }
    return v;
  }

  uint32_t Peek(uint32_t n) {
    if (count < 32) {
      buffer |= Load(next) << count;
      next += (63 - count) >> 3;
      count |= 56;
    }
    return static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1));
  }
  void Skip(uint32_t n) {
    buffer >>= n;
    count -= n;
  }
  bool Exhausted() const { return false; }

  // Puts the reader where these bits have got to.
  void HandBack(VorbisBitReader& r) const {
    const uint64_t consumed = static_cast<uint64_t>(next - start) * 8 - count - startBit;
    const uint64_t bits = startBit + consumed;
    r.bytes = start + (bits >> 3);
    r.bitPos = static_cast<uint32_t>(bits & 7);
    r.bytesLeft -= static_cast<int32_t>(bits >> 3);
  }
};

// Number of bits needed to hold v (0 for 0).
inline uint32_t VorbisIlog(uint32_t v) {
  return static_cast<uint32_t>(std::bit_width(v));
}

} // namespace SND
