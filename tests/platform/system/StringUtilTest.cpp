/*
 * Checks the case-insensitive comparisons and the bounded copy and append functions against tables
 * of inputs and expected results. The comparison tables fix only the sign of an ordering, so the
 * raw result passes through Sign first. The table-driven copy tests hand over a size smaller than
 * the real buffer, which lets them look at the byte just past the stated end. Failures are pinned
 * down too: the error code, and what is left in the destination afterwards.
 */
#include "platform/system/StringUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reduces a compare result to -1, 0 or 1, because the tables promise no magnitude: 32 gives 1 - 0
// = 1, and -3 gives 0 - 1 = -1.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(StringUtil, CaseInsensitiveCompares) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"joint101", "JOINT101", 0},
      {"", "", 0},
      {"abc", "ABD", -1},
      {"ABD", "abc", 1},
      {"ab", "abc", -1},
      {"abc", "AB", 1},
      // Folding to lower case decides the order against the characters between the
      // two alphabets: '_' (0x5F) lies above 'Z' but below 'a'.
      {"A", "_", 1},
      {"a", "_", 1},
      // Bytes above 0x7F compare as unsigned and are not folded.
      {"\xE9", "a", 1},
      {"\xC9", "\xE9", -1},
      {"\xE9t\xE9", "\xE9T\xE9", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(plat::StrICmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(plat::EqualsIgnoreCase(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(plat::StrICmp(nullptr, "a"), plat::kStrCompareError);
  EXPECT_EQ(plat::StrICmp("a", nullptr), plat::kStrCompareError);
}

TEST(StringUtil, BoundedCaseInsensitiveCompare) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t count;
    int sign;
  };
  // "Resources/" is 10 characters long, so a count of 10 stops before x and y and finds equality,
  // while 11 reaches them.
  const Case cases[] = {
      {"Resources/x", "RESOURCES/y", 10, 0},
      {"Resources/x", "RESOURCES/y", 11, -1},
      {"ab", "AB", 100, 0}, // stops at the end of both strings
      {"ab", "abc", 3, -1},
      {"x", "y", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(plat::StrNICmp(c.a, c.b, c.count)), c.sign) << c.a << " vs " << c.b << " n=" << c.count;
  }
  EXPECT_EQ(plat::StrNICmp(nullptr, "a", 1), plat::kStrCompareError);
}

TEST(StringUtil, EqualsIgnoreCaseLooksAtLengthAndEmbeddedBytes) {
  using namespace std::string_literals;
  EXPECT_FALSE(plat::EqualsIgnoreCase("abc", "ab"));
  // The s suffix keeps the full length of 3; a plain char pointer would end at the NUL, and the
  // differing last characters of the next check would go unseen.
  EXPECT_TRUE(plat::EqualsIgnoreCase("a\0B"s, "A\0b"s));
  EXPECT_FALSE(plat::EqualsIgnoreCase("a\0B"s, "A\0c"s));
  // Only A-Z fold: '@' and '`' sit right next to the alphabets.
  EXPECT_FALSE(plat::EqualsIgnoreCase("@", "`"));
  // Both pairs differ only in bit 0x20, just as 'A' and 'a' do, so a fold that sets this bit
  // without a range check would call them equal.
  EXPECT_FALSE(plat::EqualsIgnoreCase("[", "{"));
}

TEST(StringUtil, BoundedCopyAndAppend) {
  struct Case {
    const char* name;
    const char* initial; // the content of dst before the call (for StrCatS)
    bool append;
    std::size_t dstSize;
    const char* src;
    int result;
    const char* after;
  };
  const Case cases[] = {
      {"copy fits", "old", false, 8, "1234567", plat::kStrOk, "1234567"},
      {"copy one too long", "old", false, 8, "12345678", plat::kStrRange, ""},
      {"copy empty", "old", false, 1, "", plat::kStrOk, ""},
      {"copy null src", "old", false, 8, nullptr, plat::kStrInvalidArgument, ""},
      {"append fits", "ab", true, 6, "cde", plat::kStrOk, "abcde"},
      {"append one too long", "ab", true, 5, "cde", plat::kStrRange, ""},
      {"append to empty", "", true, 4, "xyz", plat::kStrOk, "xyz"},
      {"append null src", "ab", true, 8, nullptr, plat::kStrInvalidArgument, ""},
  };
  for (const Case& c : cases) {
    char dst[16];
    std::memset(dst, '#', sizeof dst);
    std::strcpy(dst, c.initial);
    // The byte past the end is not necessarily '#': with dstSize 1 and the initial "old" it is
    // 'l'. Its value is therefore saved before the call.
    const char pastEnd = dst[c.dstSize];
    const int result = c.append ? plat::StrCatS(dst, c.dstSize, c.src) : plat::StrCpyS(dst, c.dstSize, c.src);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_STREQ(dst, c.after) << c.name;
    EXPECT_EQ(dst[c.dstSize], pastEnd) << c.name << ": nothing written past the buffer";
  }
}

TEST(StringUtil, BoundedCopyRefusesUnusableDestinations) {
  char dst[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(plat::StrCpyS(nullptr, 4, "a"), plat::kStrInvalidArgument);
  EXPECT_EQ(plat::StrCpyS(dst, 0, "a"), plat::kStrInvalidArgument);
  EXPECT_EQ(plat::StrCatS(dst, 0, "a"), plat::kStrInvalidArgument);
  EXPECT_EQ(std::string(dst, 4), "keep") << "a zero size writes nothing";
  // No NUL within dstSize: the destination is not a string to append to.
  EXPECT_EQ(plat::StrCatS(dst, 4, "a"), plat::kStrInvalidArgument);
  // Unlike the zero-size calls above, this failure may write, so it leaves an empty string: 'k' is
  // replaced by a NUL.
  EXPECT_EQ(dst[0], '\0');
}

TEST(StringUtil, CopyTruncatedAlwaysTerminates) {
  struct Case {
    std::size_t dstSize;
    std::string_view src;
    std::size_t copied;
    const char* after;
  };
  // The result counts characters without the NUL: "exact" needs 6 bytes, so a size of 5 keeps 4
  // characters, and a size of 1 has room for the terminator alone.
  const Case cases[] = {
      {8, "short", 5, "short"}, {6, "exact", 5, "exact"}, {5, "exact", 4, "exac"},
      {1, "abc", 0, ""},        {4, "", 0, ""},
  };
  for (const Case& c : cases) {
    char dst[16];
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(plat::CopyTruncated(dst, c.dstSize, c.src), c.copied) << c.src << " into " << c.dstSize;
    EXPECT_STREQ(dst, c.after);
    EXPECT_EQ(dst[c.dstSize], '#') << "nothing written past the buffer";
  }
  char untouched = '#';
  EXPECT_EQ(plat::CopyTruncated(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, '#');
}

} // namespace
