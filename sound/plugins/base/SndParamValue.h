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

[[nodiscard]] inline bool SndReadParamByte(const void* value, uint32_t size, uint8_t& out) {
  if (value == nullptr || size < 1) {
    return false;
  }
  std::memcpy(&out, value, 1);
  return true;
}

} // namespace SND
