/*
 * Checks how ParseScoreRequest sorts raw request text into a fetch, a submission, a refusal with a
 * status, or text that is still incomplete. Small builders write requests in the form the game
 * uses, and a table runs them and their broken variants through one parameterised test. Two
 * further tests cover what a table shows badly: a request arriving byte by byte, and the exact
 * length limit.
 */
#include "server/ScoreRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using Kind = ScoreRequestKind;

// The requests exactly as the game writes them, with their terminating zero byte.
std::string Game(const std::string& query) {
  // Two blanks follow the method, and the zero byte is added as a char because a zero inside the
  // literal would end it there.
  return "GET  /QMR_HIGH_SCORE.php?" + query + " HTTP/1.0\r\nHost: scores.example.test\r\n\r\n" + '\0';
}
// Has to stay above the case table, which is built from it: objects in one source file are
// initialised in the order they are defined.
const std::string kFetch = Game("Auth=k7#Qp2vL9x!T&Submit=0");
// Name and score go in as given, without escaping, so a case can pass a broken escape or a score
// that is no number.
std::string Submit(const std::string& name, const std::string& score) {
  return Game("Name=" + name + "&Score=" + score + "&Auth=k7#Qp2vL9x!T&Submit=1");
}

struct RequestCase {
  const char* name;
  // A string and not a char pointer, since some cases contain zero bytes that would cut the text
  // short.
  std::string text;
  Kind kind;
  // 0 stands for a request that was not refused. The defaults here and below let a case stop after
  // its kind, and they also state that a refusal hands out no name or score.
  int status = 0;
  std::string player = {};
  std::int32_t score = 0;
};

// Accepted requests come first, then incomplete ones, then refusals. The limits are tested from
// both sides: 16 characters of name pass and 17 do not, 9999999 points pass and 10000000 do not.
// "GE" may still become GET and so is incomplete, while "PUT" is refused at once. A wrong token
// gives 403 but a missing one 400, like other malformed queries; path, method and length have the
// statuses 404, 405 and 414.
const RequestCase kRequestCases[] = {
    {"GameFetch", kFetch, Kind::Fetch},
    {"GameSubmission", Submit("bob", "1500"), Kind::Submit, 0, "bob", 1500},
    {"EscapedName", Submit("a%20b%21", "42"), Kind::Submit, 0, "a b!", 42},
    {"LowerCaseEscapes", Submit("a%2a", "42"), Kind::Submit, 0, "a*", 42},
    {"LongestName", Submit("abcdefghijklmnop", "0"), Kind::Submit, 0, "abcdefghijklmnop", 0},
    {"EmptyName", Submit("", "1"), Kind::Submit, 0, "", 1},
    {"HighestScore", Submit("bob", "9999999"), Kind::Submit, 0, "bob", 9'999'999},
    {"WithoutTheZeroByte", kFetch.substr(0, kFetch.size() - 1), Kind::Fetch},
    {"OneBlankAfterTheMethod", "GET /QMR_HIGH_SCORE.php?Auth=k7%23Qp2vL9x%21T&Submit=0 HTTP/1.1\r\n\r\n",
     Kind::Fetch},
    {"NoHeadersYet", kFetch.substr(0, 40), Kind::Incomplete},
    {"NothingYet", "", Kind::Incomplete},
    {"MethodCutShort", "GE", Kind::Incomplete},

    {"WrongToken", Game("Auth=k7#Qp2vL9x!t&Submit=0"), Kind::Refused, 403},
    {"NoToken", Game("Submit=0"), Kind::Refused, 400},
    {"KeysOutOfOrder", Game("Score=1&Name=bob&Auth=k7#Qp2vL9x!T&Submit=1"), Kind::Refused, 400},
    {"ExtraKey", Game("Auth=k7#Qp2vL9x!T&Submit=0&x=1"), Kind::Refused, 400},
    {"SubmitFlagOfAFetch", Game("Auth=k7#Qp2vL9x!T&Submit=1"), Kind::Refused, 400},
    {"UpperCaseName", Submit("Bob", "1"), Kind::Refused, 400},
    {"NameWithAnInvalidSymbol", Submit("a%09b", "1"), Kind::Refused, 400},
    {"NameWithALineFeed", Submit("a%0Ab", "1"), Kind::Refused, 400},
    {"NameWithABannedWord", Submit("xshitx", "1"), Kind::Refused, 400},
    {"NameTooLong", Submit("abcdefghijklmnopq", "1"), Kind::Refused, 400},
    {"BrokenEscape", Submit("a%2", "1"), Kind::Refused, 400},
    {"NotHexEscape", Submit("a%zz", "1"), Kind::Refused, 400},
    {"ScoreTooHigh", Submit("bob", "10000000"), Kind::Refused, 400},
    {"NegativeScore", Submit("bob", "-1"), Kind::Refused, 400},
    {"ScoreNotANumber", Submit("bob", "12x"), Kind::Refused, 400},
    {"EmptyScore", Submit("bob", ""), Kind::Refused, 400},
    {"WrongPath", "GET  /index.html HTTP/1.0\r\n\r\n", Kind::Refused, 404},
    {"NoQuery", "GET  /QMR_HIGH_SCORE.php HTTP/1.0\r\n\r\n", Kind::Refused, 400},
    {"PostMethod", "POST /QMR_HIGH_SCORE.php HTTP/1.0\r\n\r\n", Kind::Refused, 405},
    {"OtherMethodStart", "PUT", Kind::Refused, 405},
    {"ThreeBlanks", "GET   /QMR_HIGH_SCORE.php?Auth=k7#Qp2vL9x!T&Submit=0 HTTP/1.0\r\n\r\n", Kind::Refused,
     400},
    {"NoVersion", "GET  /QMR_HIGH_SCORE.php?Auth=k7#Qp2vL9x!T&Submit=0\r\n\r\n", Kind::Refused, 400},
    {"HeaderWithoutName", "GET  /QMR_HIGH_SCORE.php?Auth=k7#Qp2vL9x!T&Submit=0 HTTP/1.0\r\nnonsense\r\n\r\n",
     Kind::Refused, 400},
    {"GarbageBytes", "\x16\x03\x01\x02\x00\x01"s, Kind::Refused, 400},
    {"ZeroByteInTheHead", "GET  /QMR\0_HIGH"s, Kind::Refused, 400},
    {"OverLongWithoutEnd", "GET  /" + std::string(1100, 'a'), Kind::Refused, 414},
    {"OverLongWhole", Game("Auth=k7#Qp2vL9x!T&Submit=0&" + std::string(1000, 'a')), Kind::Refused, 414},
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

class ScoreRequestParse : public testing::TestWithParam<RequestCase> {};

TEST_P(ScoreRequestParse, ReadsTheGamesRequestsAndRefusesEverythingElse) {
  const RequestCase& c = GetParam();
  const ScoreRequest request = ParseScoreRequest(c.text);
  // The parser's reason is added to the failure text, since a wrong kind or status alone does not
  // tell which rule applied.
  EXPECT_EQ(request.kind, c.kind) << request.reason;
  EXPECT_EQ(request.status, c.status) << request.reason;
  EXPECT_EQ(request.name, c.player);
  EXPECT_EQ(request.score, c.score);
  if (c.kind == Kind::Refused) {
    EXPECT_FALSE(request.reason.empty());
  }
}

// The prefix makes this suite Requests/ScoreRequestParse, which keeps it apart from the plain
// tests below that use the same suite name without the fixture.
INSTANTIATE_TEST_SUITE_P(Requests, ScoreRequestParse, testing::ValuesIn(kRequestCases),
                         [](const testing::TestParamInfo<RequestCase>& info) {
                           return std::string(info.param.name);
                         });

// A request taken in as it comes, byte by byte: incomplete until its blank line, and
// never refused on the way.
TEST(ScoreRequestParse, ARequestComingByteByByteIsWholeOnlyAtItsBlankLine) {
  const std::string request = Submit("a%20b", "42");
  const std::size_t blankLineEnd = request.find("\r\n\r\n") + 4;
  // The text ends in a zero byte after its blank line, so the last turn passes everything but that
  // byte. That turn alone expects Submit.
  for (std::size_t n = 0; n < request.size(); ++n) {
    SCOPED_TRACE(n);
    const ScoreRequest partial = ParseScoreRequest(std::string_view(request).substr(0, n));
    EXPECT_EQ(partial.kind, n < blankLineEnd ? Kind::Incomplete : Kind::Submit) << partial.reason;
  }
}

TEST(ScoreRequestParse, TheLongestRequestIsTakenAndOneCharacterMoreIsRefused) {
  const std::string head = "GET  /QMR_HIGH_SCORE.php?Auth=k7#Qp2vL9x!T&Submit=0 HTTP/1.0\r\nX: ";
  // The 4 is the length of the closing blank line, so head, filler and ending add up to exactly
  // the limit.
  const std::string longest = head + std::string(kMaxScoreRequestLength - head.size() - 4, 'x') + "\r\n\r\n";
  ASSERT_EQ(longest.size(), kMaxScoreRequestLength);
  // The zero byte after the blank line does not count towards the length: this text is one byte
  // over the limit and is still taken.
  EXPECT_EQ(ParseScoreRequest(longest + '\0').kind, Kind::Fetch);
  // One filler character more puts the request itself over the limit, and it is refused although
  // it is complete.
  const std::string over = head + std::string(kMaxScoreRequestLength - head.size() - 3, 'x') + "\r\n\r\n";
  EXPECT_EQ(ParseScoreRequest(over).status, 414);
}

} // namespace
