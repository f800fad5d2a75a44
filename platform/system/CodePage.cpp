/*
 * Converts text between Windows-1252, UTF-16 and UTF-8. Both conversions from UTF-16 step through
 * NextCodePoint, which joins surrogate pairs and advances the caller's index, then encode the code
 * point as one byte or as UTF-8. Utf8ToUtf16 validates and decodes in its own loop and leaves the
 * splitting into surrogates to AppendUtf16. Bad input is never reported: a replacement character
 * takes its place and conversion goes on.
 */
#include "platform/system/CodePage.h"

#include <cstdint>

namespace plat {
namespace {

// Windows-1252 bytes 0x80-0x9F. The unassigned ones keep their own number, as the
// system's conversion does, so that they survive a round trip.
constexpr char16_t kHighControlRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes one character at `i`, moving past it; an unpaired surrogate gives U+FFFD.
std::uint32_t NextCodePoint(std::u16string_view wide, std::size_t& i) {
  const char16_t u = wide[i++];
  if (IsHighSurrogate(u)) {
    if (i < wide.size() && IsLowSurrogate(wide[i])) {
      const char16_t low = wide[i++];
      // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      return 0x10000u + ((static_cast<std::uint32_t>(u) - 0xD800u) << 10) + (low - 0xDC00u);
    }
    // Only the high surrogate has been consumed, so the unit after it is decoded on its own next.
    return kReplacement;
  }
  if (IsLowSurrogate(u)) {
    return kReplacement;
  }
  return u;
}

// Returns -1 when there is no such byte. Code points 0x80-0x9F must go through the table too:
// U+0081 is found there and keeps its number, while U+0080 is not, since byte 0x80 means U+20AC.
int AnsiByteFor(std::uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    return static_cast<int>(cp);
  }
  for (int i = 0; i < 32; ++i) {
    if (kHighControlRow[i] == cp) {
      return 0x80 + i;
    }
  }
  return -1;
}

// Expects no surrogate and nothing above U+10FFFF, which NextCodePoint guarantees. U+20AC, for
// example, becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // What remains fits in 20 bits, ten for each half: U+1F600 leaves 0xF600, giving 0xD83D and
    // 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

} // namespace

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (const char c : ansi) {
    // Where char is signed, bytes from 0x80 up are negative and would miss the range test below.
    const auto byte = static_cast<unsigned char>(c);
    out += (byte >= 0x80 && byte <= 0x9F) ? kHighControlRow[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return out;
}

// `i` must be below wide.size(), as the first unit is read unchecked. An unpaired surrogate also
// ends as '?', because U+FFFD has no byte.
char NextAnsiChar(std::u16string_view wide, std::size_t& i) {
  const int byte = AnsiByteFor(NextCodePoint(wide, i));
  return byte < 0 ? '?' : static_cast<char>(byte);
}

std::string Utf16ToAnsi(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  // No increment here: NextAnsiChar moves `i` by one or two units.
  for (std::size_t i = 0; i < wide.size();) {
    out += NextAnsiChar(wide, i);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view wide) {
  std::string out;
  // Only a starting size: a single unit can need three bytes, and the string grows as required.
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size();) {
    AppendUtf8(out, NextCodePoint(wide, i));
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    // The length of the sequence and the range its second byte must lie in; the
    // narrower ranges rule out overlong forms, encoded surrogates and values past
    // U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::uint32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0Fu;
      // Examples of what the limits reject: E0 9F BF would be an overlong U+07FF, ED A0 80 the
      // surrogate U+D800, and F4 90 80 80 the value U+110000.
      if (lead == 0xE0) {
        low = 0xA0;
      } else if (lead == 0xED) {
        high = 0x9F;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07u;
      if (lead == 0xF0) {
        low = 0x90;
      } else if (lead == 0xF4) {
        high = 0x8F;
      }
    } else {
      // Stray continuation bytes land here, as do C0 and C1, which could only start overlong
      // forms, and F5-FF.
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    bool complete = true;
    while (taken < length) {
      if (i + taken >= n) {
        complete = false;
        break;
      }
      const auto next = static_cast<unsigned char>(utf8[i + taken]);
      // Only the second byte has a narrowed range; later ones take any continuation byte.
      const unsigned char lo = taken == 1 ? low : 0x80;
      const unsigned char hi = taken == 1 ? high : 0xBF;
      if (next < lo || next > hi) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3Fu);
      ++taken;
    }
    // `taken` counts the lead and the accepted bytes, not the one that failed, which is examined
    // again as a possible lead: E2 82 41 gives U+FFFD and then 'A'.
    i += taken;
    if (complete) {
      AppendUtf16(out, cp);
    } else {
      out += kReplacement;
    }
  }
  return out;
}

} // namespace plat
