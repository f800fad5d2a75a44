#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

// The C runtime's string helpers as the game uses them: case-insensitive compares
// that fold only ASCII letters, and bounded copies with the secure runtime's error
// results, but reporting instead of stopping the process.

// Error numbers of the bounded copies (the same values as <cerrno> on every
// platform we build for, spelled out so callers need not include it).
inline constexpr int kStrOk = 0;
inline constexpr int kStrInvalidArgument = 22; // EINVAL
inline constexpr int kStrRange = 34;           // ERANGE

// What StrICmp and StrNICmp return when given a null pointer: a value no real
// compare produces, as the runtime does.
inline constexpr int kStrCompareError = 0x7FFFFFFF;

constexpr char AsciiToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equality without regard to ASCII letter case; bytes >= 0x80 must match exactly.
// The one place that folds case for paths, profile files and table look-ups.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Compares two NUL-terminated strings with ASCII letters folded to lower case and
// the bytes taken as unsigned: < 0, 0 or > 0 like the runtime's compare (the value
// is the difference of the first differing folded bytes).
int StrICmp(const char* a, const char* b);
// The same over at most `count` characters.
int StrNICmp(const char* a, const char* b, std::size_t count);

// Copies `src` into `dst` of `dstSize` bytes, NUL included.
//   kStrOk               done.
//   kStrInvalidArgument  dst is null or dstSize is 0 (nothing written), or src is
//                        null (dst becomes "").
//   kStrRange            src does not fit: dst becomes "".
int StrCpyS(char* dst, std::size_t dstSize, const char* src);
// Appends `src` to the string in `dst`. Errors as StrCpyS; in addition a `dst` with
// no NUL within dstSize is kStrInvalidArgument and becomes "".
int StrCatS(char* dst, std::size_t dstSize, const char* src);

// Copies as much of `src` as fits into `dst` and always NUL-terminates (when
// dstSize > 0). Returns the number of characters copied, NUL not counted.
std::size_t CopyTruncated(char* dst, std::size_t dstSize, std::string_view src);

} // namespace plat
