/*
 * Checks how typed keys become a score name and how that name is then accepted and escaped, or
 * refused with a message. The table-driven test sends keys through TypeKeys and hands the
 * resulting string to CheckScoreName. The later tests call the escaping, Shift and banned-word
 * helpers directly, so a failure there points at one rule. The banned-word tests also guard the
 * word list itself, against duplicates and against entries that refuse harmless names.
 */
#include "flow/highscores/ScoreName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

// Keys as the name-entry screen gets them: a typed character, one typed with Shift
// held (kShift before it), or Backspace (kBackspace).
constexpr char kShift = '\x01';
constexpr char kBackspace = '\x02';

std::string TypeKeys(std::string_view keys) {
  std::string name;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == kBackspace) {
      EraseScoreNameChar(name);
    } else if (keys[i] == kShift && i + 1 < keys.size()) {
      AppendScoreNameChar(name, keys[++i], true);
    } else {
      // A kShift that ends the keys lands here as an ordinary character, because the bound above
      // keeps ++i inside the string.
      AppendScoreNameChar(name, keys[i], false);
    }
  }
  return name;
}

struct TypedCase {
  const char* name;
  std::string keys;
  std::string shown; // the name after Return
  bool accepted;
  std::string result; // the escaped name, or the message
};

// A hex escape takes in every hex digit after it, so "\x01" and a following "1" or "a" must stay
// separate literals. Where a name breaks two rules, the row fixes which one is reported: "shit{"
// gives the symbol, not the word.
const TypedCase kTyped[] = {
    {"Bob", "Bob", "bob", true, "bob"},
    {"Blank", "a b", "a b", true, "a%20b"},
    {"ShiftOne",
     "\x01"
     "1",
     "!", true, "%21"},
    {"ShiftLetter",
     "\x01"
     "a",
     "a", true, "a"},
    {"ShiftedPunctuation",
     "x\x01"
     "9\x01"
     "0\x01"
     "2",
     "x()@", true, "x%28%29%40"},
    {"SeventeenthCharacterIgnored", "abcdefghijklmnopq", "abcdefghijklmnop", true, "abcdefghijklmnop"},
    {"BackspaceOnEmptyName", "\x02\x02x", "x", true, "x"},
    {"BackspaceRemovesTheLast", "ab\x02", "a", true, "a"},
    {"BackspaceMakesRoomAgain", "abcdefghijklmnop\x02z", "abcdefghijklmnoz", true, "abcdefghijklmnoz"},
    {"EmptyName", "", "", true, ""},
    {"ControlCharactersIgnored", "a\tb\x7f\n", "ab", true, "ab"},
    {"UnreservedMarks", "A-b_C.d~", "a-b_c.d~", true, "a-b_c.d~"},
    {"InvalidSymbol", "a\x01'b", "a\"b", false, "Invalid Symbol: \""},
    {"FirstInvalidSymbol", "x<y>", "x<y>", false, "Invalid Symbol: <"},
    {"InvalidBeforeBanned", "shit{", "shit{", false, "Invalid Symbol: {"},
    {"Banned", "xxShitxx", "xxshitxx", false, "Profanity Detected: shit"},
    {"BannedInTableOrder", "MotherFucker", "motherfucker", false, "Profanity Detected: fuck"},
    {"BannedWithDigits", "SH1THEAD", "sh1thead", false, "Profanity Detected: sh1t"},
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << c.name;
}

class ScoreNameTyped : public ::testing::TestWithParam<TypedCase> {};

TEST_P(ScoreNameTyped, GivesTheEscapedNameOrAMessage) {
  const TypedCase& c = GetParam();
  std::string name = TypeKeys(c.keys);
  const ScoreNameCheck check = CheckScoreName(name);
  // The name is compared after the check, so lower-casing may happen while typing or in
  // CheckScoreName.
  EXPECT_EQ(name, c.shown);
  EXPECT_EQ(check.accepted, c.accepted);
  EXPECT_EQ(c.accepted ? check.escaped : check.message, c.result);
  EXPECT_TRUE(c.accepted ? check.message.empty() : check.escaped.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, ScoreNameTyped, ::testing::ValuesIn(kTyped),
                         [](const ::testing::TestParamInfo<TypedCase>& info) {
                           // GoogleTest builds the test's name from this, so each row needs a
                           // unique name of letters and digits.
                           return std::string(info.param.name);
                         });

TEST(ScoreName, ReservedCharactersAreEscapedInUpperCaseHex) {
  const std::pair<char, const char*> escapes[] = {
      {' ', "%20"}, {'!', "%21"}, {'*', "%2A"}, {'\'', "%27"}, {'(', "%28"}, {')', "%29"}, {';', "%3B"},
      {':', "%3A"}, {'@', "%40"}, {'&', "%26"}, {'=', "%3D"},  {'+', "%2B"}, {'$', "%24"}, {',', "%2C"},
      {'/', "%2F"}, {'?', "%3F"}, {'#', "%23"}, {'[', "%5B"},  {']', "%5D"}, {'%', "%25"},
  };
  for (const auto& [c, escape] : escapes) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(IsReservedScoreNameChar(c));
    EXPECT_FALSE(IsPlainScoreNameChar(c));
    EXPECT_EQ(EscapeScoreName(std::string(1, c)), escape);
  }
  int reserved = 0;
  for (int c = 0; c < 256; ++c) {
    reserved += IsReservedScoreNameChar(static_cast<char>(c)) ? 1 : 0;
  }
  // With the 20 characters tested above, this count shows that no other char value is reserved,
  // negative ones included.
  EXPECT_EQ(reserved, 20);
  EXPECT_EQ(EscapeScoreName("az09-_.~"), "az09-_.~");
}

TEST(ScoreName, AnEscapedNameHoldsWholeEscapesUpTo255Characters) {
  std::string escapes;
  for (int i = 0; i < 84; ++i) {
    escapes += "%25";
  }
  // 85 escapes of three characters fill the 255 exactly. With "a" in front, 84 of them reach 253
  // and another would make 256, so it is left out whole.
  EXPECT_EQ(EscapeScoreName(std::string(100, '%')), escapes + "%25");
  EXPECT_EQ(EscapeScoreName("a" + std::string(100, '%')), "a" + escapes) << "no escape is cut in two";
}

TEST(ScoreName, ShiftGivesThePunctuationOfTheKey) {
  const std::string_view typed = "`1234567890-=[]\\;',./";
  const std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
  // The two strings pair up by index: '2' and '@' both stand at index 2. A key added to one needs
  // its partner at the same place in the other.
  for (std::size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(ShiftedScoreNameChar(typed[i]), shifted[i]) << typed[i];
  }
  for (const char c : std::string_view("aZ~!<")) {
    EXPECT_EQ(ShiftedScoreNameChar(c), c);
  }
}

TEST(ScoreName, TheBannedWordsAreDistinctLowerCaseWordsOfThreeTo18Letters) {
  std::set<std::string_view> seen;
  for (const std::string_view word : kBannedWords) {
    SCOPED_TRACE(word);
    EXPECT_GE(word.size(), 3u);
    EXPECT_LE(word.size(), 18u);
    EXPECT_TRUE(seen.insert(word).second);
    // Symbols are checked before words, so an entry holding an invalid symbol could never be the
    // one reported.
    EXPECT_FALSE(FindInvalidScoreNameChar(word).has_value()) << "a name could hold it";
    for (const char c : word) {
      EXPECT_FALSE(c >= 'A' && c <= 'Z');
    }
    EXPECT_FALSE(FindBannedWord(word).empty());
    EXPECT_FALSE(FindBannedWord("x" + std::string(word) + "y").empty());
  }
  // Adding or removing a banned word means changing this count too.
  EXPECT_EQ(seen.size(), 52u);
}

// A banned word also matches inside a longer name, so a short new entry can refuse ordinary words;
// these ten must stay accepted.
TEST(ScoreName, NamesThatOnlyLookCloseAreAccepted) {
  for (const char* name : {"glass", "scunthorpe", "saturday", "peacock", "shaggy", "basement", "class",
                           "cockpit", "therapist", "assassin"}) {
    std::string typed = name;
    EXPECT_TRUE(CheckScoreName(typed).accepted) << name;
  }
}

} // namespace
