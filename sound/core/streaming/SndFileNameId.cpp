#include "sound/core/streaming/SndFileNameId.h"

#include <string>

#include "platform/system/CodePage.h"

uint32_t SndFileNameId(const char16_t* fileName) {
  std::u16string_view name(fileName);
  name = name.substr(0, name.find(u'.'));
  const std::string bytes = plat::Utf16ToUtf8(name);
  // 32-bit FNV-1: multiply, then fold in the byte.
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash = hash * 16777619u;
    hash ^= byte;
  }
  return hash;
}
