// The ID of a name: 32-bit FNV-1 of its bytes with only A to Z lower-cased.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "sound/core/SndIDFromString.h"
#include "sound/core/streaming/SndFileNameId.h"

namespace quill::test {
namespace {

using SND::SoundEngine::GetIDFromString;

// The hash as the definition gives it, one byte at a time.
uint32_t Fnv1OfLowered(const std::string& bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    if (byte >= 'A' && byte <= 'Z') {
      byte = static_cast<uint8_t>(byte + 32);
    }
    hash = (hash * 16777619u) ^ byte;
  }
  return hash;
}

struct NameCase {
  const char* name;
  const char* narrow;
  const char16_t* wide;
  uint32_t id;
};

// Cases print as their names.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class GetIDFromStringTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(GetIDFromStringTest, NarrowAndWideGiveTheID) {
  const NameCase& c = GetParam();
  EXPECT_EQ(GetIDFromString(c.narrow), c.id);
  EXPECT_EQ(GetIDFromString(c.wide), c.id);
}

INSTANTIATE_TEST_SUITE_P(
    Names, GetIDFromStringTest,
    ::testing::Values(NameCase{"Empty", "", u"", 0x811C9DC5u},         // the offset basis alone
                      NameCase{"FnvNotFnv1a", "a", u"a", 0x050C5D7Eu}, // FNV-1a would give 0xE40C292C
                      NameCase{"TestVector", "foobar", u"foobar", 0x31F0B262u}, // the published vector
                      NameCase{"LowerCase", "init", u"init", 0x50C63A23u},
                      NameCase{"UpperCase", "INIT", u"INIT", 0x50C63A23u},
                      NameCase{"MixedCase", "InIt", u"iNiT", 0x50C63A23u},
                      NameCase{"TheDotCounts", "Init.bnk", u"Init.bnk", Fnv1OfLowered("init.bnk")},
                      NameCase{"StateNone", "none", u"None", 0x2CA33BDBu},
                      // Bytes from 0x80 stay: 0xC9 is not lowered to 0xE9.
                      NameCase{"HighByteUnchanged", "\xC9", u"\u00C9", 0x050C5DD6u},
                      NameCase{"HighByteLower", "\xE9", u"\u00E9", 0x050C5DF6u},
                      // A character of the code page's upper row hashes as its byte (0x80).
                      NameCase{"EuroSign", "\x80", u"\u20AC", Fnv1OfLowered("\x80")},
                      // A character without a byte, and a surrogate pair, each become one '?'.
                      NameCase{"NoByte", "a?b", u"a\u4E00b", Fnv1OfLowered("a?b")},
                      NameCase{"SurrogatePair", "?", u"\U0001F600", Fnv1OfLowered("?")}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(GetIDFromStringNullTest, ANullNameGivesZero) {
  EXPECT_EQ(GetIDFromString(static_cast<const char*>(nullptr)), 0u);
  EXPECT_EQ(GetIDFromString(static_cast<const char16_t*>(nullptr)), 0u);
}

TEST(GetIDFromStringLengthTest, NamesOfAnyLengthAreHashedWhole) {
  for (const size_t length : {size_t{255}, size_t{256}, size_t{4096}, size_t{100000}}) {
    std::string narrow;
    std::u16string wide;
    for (size_t i = 0; i < length; ++i) {
      narrow += static_cast<char>('A' + i % 26);
      wide += static_cast<char16_t>('A' + i % 26);
    }
    const uint32_t expected = Fnv1OfLowered(narrow);
    EXPECT_EQ(GetIDFromString(narrow.c_str()), expected) << length;
    EXPECT_EQ(GetIDFromString(wide.c_str()), expected) << length;
    // A change in the last byte changes the ID: nothing was cut off.
    narrow.back() = '#';
    EXPECT_NE(GetIDFromString(narrow.c_str()), expected) << length;
  }
}

TEST(GetIDFromStringFileNameTest, TheFilePackageIDIsTheIDOfTheNameWithoutItsExtension) {
  EXPECT_EQ(SndFileNameId(u"Init.bnk"), GetIDFromString("Init"));
  EXPECT_EQ(SndFileNameId(u"SoundBank"), GetIDFromString("SoundBank"));
  EXPECT_EQ(SndFileNameId(u"\u00C9t\u00E9.a.b"), GetIDFromString("\xC9t\xE9.a"));
  EXPECT_EQ(SndFileNameId(u"v1.\u00E9/\u00C9t\u00E9.bnk"), GetIDFromString("v1.\xE9/\xC9t\xE9"));
}

} // namespace
} // namespace quill::test
