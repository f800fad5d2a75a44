#pragma once

#include "platform/system/ProfileFile.h"

#include <cstdint>
#include <string>
#include <string_view>

// One ".effect" script as the effect classes read it: an INI file read key by key with
// the rules of the profile functions, so a missing file, section or key gives the
// default. Every string is read into a 256-byte buffer (at most 255 characters) with
// "MISSING" as its default. The file is read and parsed once, when the script is made;
// every key is then looked up in what was read.
class CEffectScript {
public:
  static constexpr std::uint32_t kStringBuffer = 256;
  static constexpr const char* kProperties = "EFFECT PROPERTIES";

  explicit CEffectScript(std::string_view path)
      : path_(path), document_(plat::ProfileDocument::Read(path).value_or(plat::ProfileDocument())) {}

  std::string String(std::string_view section, std::string_view key,
                     const char* defaultValue = "MISSING") const;
  std::int32_t Int(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
  // The same, taken as unsigned (a negative value reads as a very large one).
  std::uint32_t Unsigned(std::string_view section, std::string_view key, std::int32_t defaultValue) const {
    return static_cast<std::uint32_t>(Int(section, key, defaultValue));
  }

  // The start of every Load: "EffectType" of "EFFECT PROPERTIES" must name `type`,
  // letter case aside. Otherwise the "Error" box says so and the result is false.
  bool CheckType(std::string_view type) const;

  const std::string& Path() const { return path_; }

private:
  std::string path_;
  plat::ProfileDocument document_;
};

// Whole degrees as the scripts give angles, in radians.
inline constexpr float kDegreesToRadians = 0.01745329238474369f;

// Reports a count of a script that no pool could hold, with the "Error" box: the
// script is not loaded.
void ShowEffectCountError(std::string_view key);

// Whether `count` records of `recordSize` bytes could fit in the game's memory pool at
// all; a count beyond that is refused before anything is allocated.
bool EffectCountFits(std::uint64_t count, std::uint64_t recordSize);
