#pragma once

#include <string>
#include <string_view>

namespace plat {

// Text conversions. The game's narrow ("ANSI") text is Windows-1252 in both
// directions, whatever the system's locale; its wide text is UTF-16; the file
// system takes UTF-8.

// Every byte maps to one UTF-16 unit: 0x00-0x7F and 0xA0-0xFF to the same number,
// 0x80-0x9F by the Windows-1252 table, its five unassigned bytes (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) to the control characters of the same number.
std::u16string AnsiToUtf16(std::string_view ansi);
// The inverse; a character with no Windows-1252 byte (a surrogate pair counting as
// one character) becomes '?'.
std::string Utf16ToAnsi(std::u16string_view wide);
// One character of that conversion, for callers that keep no copy of the text: the byte of
// the character at `i` (a surrogate pair is one character), moving `i` past it.
char NextAnsiChar(std::u16string_view wide, std::size_t& i);

// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view wide);
// Invalid UTF-8 (a stray continuation byte, a cut or overlong sequence, an encoded
// surrogate, a value above U+10FFFF) becomes U+FFFD, one for each maximal invalid
// run as Unicode recommends; characters above U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view utf8);

} // namespace plat
