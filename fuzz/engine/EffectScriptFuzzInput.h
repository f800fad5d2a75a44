#pragma once
// The input of fuzz_effect_script, shared by the target and its seed writer:
//   u8   choice: bits 0-2 the effect class (modulo 5, in the order of
//        kEffectScriptFuzzTypes), bit 3 set: the script is read under a header naming
//        that class's effect type, so that the rest of it is read as that class's keys;
//        clear: the script is read as it stands (a script naming another type is refused)
//   the script's text

#include <cstdint>
#include <iterator>
#include <string>

namespace quill::fuzz {

// The effect type each class loads, as "EffectType" names it.
inline constexpr const char* kEffectScriptFuzzTypes[] = {"particle", "geometry", "decal", "thoughtbubble",
                                                         "billboard"};
inline constexpr std::uint8_t kEffectScriptFuzzTyped = 0x08;

inline std::uint32_t EffectScriptFuzzClass(std::uint8_t choice) {
  return (choice & 0x07u) % std::size(kEffectScriptFuzzTypes);
}

inline bool EffectScriptFuzzIsTyped(std::uint8_t choice) {
  return (choice & kEffectScriptFuzzTyped) != 0;
}

inline std::uint8_t PackEffectScriptFuzzChoice(std::uint32_t effectClass, bool typed) {
  return static_cast<std::uint8_t>((effectClass & 0x07u) | (typed ? kEffectScriptFuzzTyped : 0));
}

// The header a typed script is read under.
inline std::string EffectScriptFuzzHeader(std::uint32_t effectClass) {
  return std::string("[EFFECT PROPERTIES]\nEffectType=") + kEffectScriptFuzzTypes[effectClass] + "\n";
}

} // namespace quill::fuzz
