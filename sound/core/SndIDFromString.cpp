/*
 * The pointer overloads only turn null into 0 and hand on to the view overloads, whose loops both
 * feed HashByte, so a plain ASCII name gets the same ID in either width.
 */
#include "sound/core/SndIDFromString.h"

#include <cstdint>

#include "platform/system/CodePage.h"

namespace {

constexpr uint32_t kOffsetBasis = 2166136261u;
constexpr uint32_t kPrime = 16777619u;

uint32_t HashByte(uint32_t hash, char c) {
  auto byte = static_cast<uint8_t>(c);
  if (byte >= 'A' && byte <= 'Z') {
    byte = static_cast<uint8_t>(byte + ('a' - 'A'));
  }
  // The unsigned product wraps modulo 2^32, which the hash relies on; 'A' (65) has become 'a' (97)
  // by here.
  return (hash * kPrime) ^ byte;
}

} // namespace

namespace SND::SoundEngine {

SndUniqueID GetIDFromString(std::string_view name) {
  uint32_t hash = kOffsetBasis;
  for (const char c : name) {
    hash = HashByte(hash, c);
  }
  return hash;
}

SndUniqueID GetIDFromString(std::u16string_view name) {
  uint32_t hash = kOffsetBasis;
  for (std::size_t i = 0; i < name.size();) {
    // NextAnsiChar moves i on itself, hence the loop header without an increment.
    hash = HashByte(hash, plat::NextAnsiChar(name, i));
  }
  return hash;
}

SndUniqueID GetIDFromString(const char* name) {
  return name != nullptr ? GetIDFromString(std::string_view(name)) : 0;
}

SndUniqueID GetIDFromString(const char16_t* name) {
  return name != nullptr ? GetIDFromString(std::u16string_view(name)) : 0;
}

} // namespace SND::SoundEngine
