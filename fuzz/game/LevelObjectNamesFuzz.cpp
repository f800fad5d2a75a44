#include "fuzz/game/GuardedXmlParse.h"
#include "game/level/LevelObjectNames.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Reads a level-object table; a table it accepts is looked up as the level loader does,
// by placement type, and every name it holds must be whole text (no NUL inside). The
// text handed to TinyXML is also parsed before a guard page (GuardedXmlParse.h).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quill::fuzz::ParseXmlTableTextGuarded(std::span<const std::uint8_t>(data, size));
  LevelObjectNames names;
  std::string error;
  if (!ReadLevelObjectNames(std::span<const std::uint8_t>(data, size), names, error)) {
    if (!names.empty() || error.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  std::size_t characters = 0;
  for (const auto& name : names) {
    if (name) {
      if (name->find('\0') != std::string::npos) {
        __builtin_trap();
      }
      characters += name->size();
    }
  }
  if (characters > size) {
    __builtin_trap();
  }
  return 0;
}
