#include "sound/core/streaming/SndFileNameId.h"

#include <string>

#include "platform/system/CodePage.h"
#include "platform/system/StringUtil.h"

uint32_t SndFileNameId(const char16_t* fileName) {
  std::u16string_view name(fileName);
  name = name.substr(0, name.find(u'.'));
  // The engine hashes narrow names: a wide one becomes the game's ANSI text first, so
  // that both spellings of a name give one ID.
  const std::string bytes = plat::Utf16ToAnsi(name);
  // 32-bit FNV-1: multiply, then fold in the byte; only A to Z are lower-cased.
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash = hash * 16777619u;
    hash ^= static_cast<uint8_t>(plat::AsciiToLower(c));
  }
  return hash;
}
