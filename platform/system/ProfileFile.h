#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Settings files in INI form ("Camera.ini", the ".effect" scripts), read with the
// profile-file rules the game was written for:
//  - "[name]" starts a section; the name is what lies between '[' and the last ']'
//    of the line, trimmed. A line starting with '[' but without ']' is no header.
//  - "key=value" lines: the key is what comes before the first '=', the value what
//    follows it; both are trimmed of spaces and tabs, and a value wholly enclosed in
//    a matching pair of double or single quotes loses them. Lines without '=' are
//    ignored, as are blank lines and lines whose first non-blank is ';'. A ';'
//    later in a value is part of the value.
//  - Section and key names match without regard to ASCII letter case, and the names
//    asked for are trimmed too. The first section of a name is the only one looked
//    in, and the first key of a name in it wins.
//  - Lines end at LF, CR (so CRLF too) or a NUL byte; a UTF-8 byte-order mark at the
//    start is skipped. Keys before any header belong to the section named "".
//  - The file is read anew on every call; nothing is cached. A reader that asks one
//    file for many keys reads it once with ProfileDocument::Read and asks the document.
class ProfileDocument {
public:
  // Any bytes are accepted; what is not a header or a key line is skipped.
  static ProfileDocument Parse(std::span<const std::uint8_t> bytes);
  // The file at `path` (resolved as every path is), read and parsed once; nothing when
  // it is missing, unreadable or larger than kMaxProfileFileSize. Its answers are those
  // of ReadProfileString and ReadProfileInt over the file as it was read.
  static std::optional<ProfileDocument> Read(std::string_view path);

  // The value of `key` in `section`, or nothing when either is missing.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // The profile string read over this document (see ReadProfileString).
  std::uint32_t GetString(std::string_view section, std::string_view key, const char* defaultValue,
                          char* buffer, std::uint32_t bufferSize) const;
  // The profile integer read over this document (see ReadProfileInt).
  std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t defaultValue) const;

private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections_;
};

// Files larger than this are treated as missing: settings files are small, and
// the limit keeps a stray huge file from being read in whole.
inline constexpr std::uint64_t kMaxProfileFileSize = 16ull * 1024 * 1024;

// Copies the value of `key` in `section` of the file at `path` (resolved as every
// path is) into `buffer`. When the file, the section or the key is missing, the
// default is copied instead: a null default counts as "", and trailing spaces and
// tabs of the default are dropped. The copy is cut to bufferSize - 1 characters and
// NUL-terminated; the result is the number of characters copied, NUL not counted.
// A bufferSize of 0 (or a null buffer) copies nothing and gives 0.
std::uint32_t ReadProfileString(std::string_view section, std::string_view key, const char* defaultValue,
                                char* buffer, std::uint32_t bufferSize, std::string_view path);

// The value of `key` read as a whole number, like strtol in base 10: leading blanks
// skipped, an optional sign, then digits up to the first non-digit ("12.9" → 12,
// "abc" and "" → 0). A missing file, section or key gives `defaultValue`. Digits
// past the 32-bit range wrap modulo 2^32 (the value is accumulated as an unsigned
// 32-bit number, negated for '-', then taken as signed), so "4294967295" → -1 and
// "2147483648" → INT32_MIN.
std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            std::string_view path);

// The number parsing of ReadProfileInt on its own.
std::int32_t ParseProfileInt(std::string_view value);

} // namespace plat
