/*
 * Checks the conversions between Windows-1252 bytes, UTF-16 and UTF-8, mostly with tables of input
 * and expected output. Valid text is converted both ways and must come back unchanged. Malformed
 * or unmappable input is tried one way, because its replacement does not tell what stood there: a
 * question mark in the code page, U+FFFD in Unicode.
 */
#include "platform/system/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The 0x80-0x9F row of the published Windows-1252 mapping; 0 marks the five
// bytes the code page leaves unassigned.
constexpr char16_t kPublishedRow[32] = {
    u'\u20AC', 0,         u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0,         u'\u017D', 0,
    0,         u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0,         u'\u017E', u'\u0178',
};

TEST(CodePage, HighControlRowFollowsWindows1252BothWays) {
  // For i = 0, byte 0x80 pairs with U+20AC. For i = 1 the row holds 0, so byte 0x81 pairs with
  // U+0081.
  for (int i = 0; i < 32; ++i) {
    const char byte = static_cast<char>(0x80 + i);
    // Unassigned bytes become the control character of the same number.
    const char16_t expected = kPublishedRow[i] != 0 ? kPublishedRow[i] : static_cast<char16_t>(0x80 + i);
    EXPECT_EQ(plat::AnsiToUtf16(std::string(1, byte)), std::u16string(1, expected))
        << "byte 0x" << std::hex << 0x80 + i;
    EXPECT_EQ(plat::Utf16ToAnsi(std::u16string(1, expected)), std::string(1, byte))
        << "U+" << std::hex << static_cast<int>(expected);
  }
}

TEST(CodePage, AnsiCharactersBothWays) {
  struct Case {
    std::string ansi;
    std::u16string wide;
  };
  // From 0xA0 up, a byte and its character have the same number, while 0x80 and 0x85 go through
  // the special row. A hex escape runs on as long as hex digits follow, so the blank after \x80
  // also ends it.
  const Case cases[] = {
      {"Camera.ini", u"Camera.ini"},
      {"\xA0\xA9\xC9\xE9\xFF", u"\u00A0\u00A9\u00C9\u00E9\u00FF"},
      {"5\x80 \x85", u"5\u20AC \u2026"},
      {"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::AnsiToUtf16(c.ansi), c.wide) << c.ansi;
    EXPECT_EQ(plat::Utf16ToAnsi(c.wide), c.ansi) << c.ansi;
  }
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
  std::string all;
  // The counter is an int because one of a byte's width could not reach 256, and the loop would
  // not end.
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  const std::u16string wide = plat::AnsiToUtf16(all);
  // One UTF-16 unit for each byte, the zero byte included.
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(plat::Utf16ToAnsi(wide), all);
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    std::u16string wide;
    std::string ansi;
  };
  const Case cases[] = {
      {u"\u0100", "?"},         // Latin Extended-A, no byte
      {u"\u0080", "?"},         // the byte 0x80 is the euro sign, not this control
      {u"\u009F", "?"},         // 0x9F is U+0178
      {u"a\U0001F600b", "a?b"}, // a surrogate pair is one character
      {u"\xD800x", "?x"},       // an unpaired high surrogate
      {u"\xDC00", "?"},         // an unpaired low surrogate
      {u"\u20AC\u4E2D", "\x80?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::Utf16ToAnsi(c.wide), c.ansi);
  }
}

TEST(CodePage, Utf8AndUtf16BothWays) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  };
  // The rows sit on the edges of the encoded lengths: U+07FF is the last character of two bytes,
  // U+FFFF the last of three, U+10000 the first of four and U+10FFFF the last of all.
  const Case cases[] = {
      {"Resources/Saves", u"Resources/Saves"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::Utf8ToUtf16(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(plat::Utf16ToUtf8(c.wide), c.utf8) << c.utf8;
  }
}

TEST(CodePage, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string wide;
  };
  // A cut-off sequence gives one U+FFFD for the part that was valid so far: E2 82 gives one. In E0
  // 80 AF the 80 may not follow E0, so each byte is replaced by itself, giving three. The literal
  // before "A" is split because \x98A would be read as a single escape, and the NUL row passes its
  // length since the text would otherwise end at the NUL.
  const Case cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead bytes", "\xF5\xFF", u"\uFFFD\uFFFD"},
      {"cut at the end", "ok\xE2\x82", u"ok\uFFFD"},
      {"cut before an ASCII byte",
       "\xF0\x9F\x98"
       "A",
       u"\uFFFDA"},
      {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::Utf8ToUtf16(c.utf8), c.wide) << c.name;
  }
}

TEST(CodePage, UnpairedSurrogatesBecomeReplacementInUtf8) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  // EF BF BD is U+FFFD in UTF-8. In the last row the first D83D has no partner and is replaced,
  // but the unit after it must not be swallowed: it pairs with DE00 to give U+1F600.
  const Case cases[] = {
      {u"\xD83D", "\xEF\xBF\xBD"},
      {u"\xDE00"
       u"A",
       "\xEF\xBF\xBD"
       "A"},
      {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::Utf16ToUtf8(c.wide), c.utf8);
  }
}

} // namespace
