#pragma once
// A single parameter value as SetParam delivers it: a pointer and the size behind it.
// A null or short value is refused rather than read past.

#include <cstdint>
#include <cstring>

namespace SND {

[[nodiscard]] inline bool SndReadParamFloat(const void* value, uint32_t size, float& out) {
  if (value == nullptr || size < sizeof(float)) {
    return false;
  }
  std::memcpy(&out, value, sizeof(float));
  return true;
}

[[nodiscard]] inline bool SndReadParamU32(const void* value, uint32_t size, uint32_t& out) {
  if (value == nullptr || size < sizeof(uint32_t)) {
    return false;
  }
  std::memcpy(&out, value, sizeof(uint32_t));
  return true;
}

// A whole-number parameter (an index, a count, a position, a curve). A game parameter's
// curve hands every plug-in parameter its value as a float, while the game's own SetParam
// hands such a parameter the integer itself; the four bytes tell which. The bytes of a
// normal float, an infinity or any negative float (minus zero among them) read as an
// integer of 8388608 (2^23) or more, past any value a parameter of this kind holds, so
// they are the curve's float: truncated toward zero, a negative value as 0, and held to
// `most`. Zero, a positive subnormal's bytes and a NaN's bytes are the integer they read
// as, taken as they come.
[[nodiscard]] inline bool SndReadParamWhole(const void* value, uint32_t size, uint32_t most, uint32_t& out) {
  uint32_t bits = 0;
  if (!SndReadParamU32(value, size, bits)) {
    return false;
  }
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  const bool negative = (bits >> 31) != 0;
  if ((exponent == 0 && !negative) || (exponent == 0xFFu && (bits & 0x007FFFFFu) != 0)) {
    out = bits;
    return true;
  }
  float v = 0.0f;
  std::memcpy(&v, &bits, sizeof v);
  out = !(v > 0.0f) ? 0u : v >= static_cast<float>(most) ? most : static_cast<uint32_t>(v);
  return true;
}

// An on/off parameter kept in one byte: one byte as the game's own SetParam hands it, or
// four bytes as a game parameter's curve hands every value, a float that is on when it
// is not 0.0 (an integer of four bytes reads the same: on when it is not 0).
[[nodiscard]] inline bool SndReadParamFlag(const void* value, uint32_t size, uint8_t& out) {
  if (value == nullptr || size < 1) {
    return false;
  }
  if (size < sizeof(uint32_t)) {
    uint8_t b = 0;
    std::memcpy(&b, value, 1);
    out = b != 0 ? 1 : 0;
    return true;
  }
  uint32_t bits = 0;
  std::memcpy(&bits, value, sizeof bits);
  out = (bits & 0x7FFFFFFFu) != 0 ? 1 : 0;
  return true;
}

} // namespace SND
