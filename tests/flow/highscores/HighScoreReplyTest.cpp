/*
 * Feeds ParseHighScoreReply a table of reply texts and checks the markers, the row count, the
 * new-high-score flag and the contents of the rows it returns. Small helpers alter the good rows,
 * the resulting texts go into kCases, and one parameterised test runs once per entry. An entry
 * lists a row only where it should differ from the good ones, so the test compares the remaining
 * read rows with GoodRowName and GoodRowScore. A separate test cuts one good reply at each
 * possible length and expects only the full text to count as complete.
 */
#include "flow/highscores/HighScoreReply.h"

#include "support/flow/HighScoreReplyText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using quill::test::GoodRowName;
using quill::test::GoodRows;
using quill::test::GoodRowScore;
using quill::test::kReplyHeaders;
using quill::test::ReplyText;

// The good rows with row `index` replaced by `row`.
std::vector<std::string> RowsWith(std::size_t index, std::string row) {
  // `index` has to be below the number of good rows, since operator[] does no bounds check.
  std::vector<std::string> rows = GoodRows();
  rows[index] = std::move(row);
  return rows;
}

// `count` should not exceed the number of good rows, because resize would then pad with empty
// strings instead of cutting.
std::vector<std::string> FirstRows(std::size_t count) {
  std::vector<std::string> rows = GoodRows();
  rows.resize(count);
  return rows;
}

// Adds no separator, so a row has to bring its own line feed.
std::string Rows(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) {
    text += row;
  }
  return text;
}

// `index` counts from 0, and `name` is the text after any shortening: for 256 letters sent, 255
// are expected.
struct ExpectedRow {
  std::size_t index;
  std::string name;
  std::int32_t score;
};

struct ReplyCase {
  const char* name;
  // A std::string, because some replies contain zero bytes that a plain C string would end at.
  std::string reply;
  bool hasMarkers;
  // Good rows ahead of the first bad one: with row 5 malformed this is 5, although rows 6 to 9 are
  // fine.
  std::size_t rowsRead;
  bool newHighScore = false;
  // A row whose content differs from the good rows'; the others read as good rows.
  std::optional<ExpectedRow> row = std::nullopt;
};

// Has to stay above kCases, as these objects are initialised in order of definition and the
// Name1000 entry copies it.
const std::string kLongName(1000, 'n');

// A bad row ends the reading but leaves hasMarkers true. A score of 2147483648 in row 3 gives
// rowsRead 3, whereas 2147483647 in row 0 is accepted and all ten rows are read. With the last
// line feed removed, row 9 runs into the end marker and only 9 rows count.
const ReplyCase kCases[] = {
    {"TenGoodRows", ReplyText(GoodRows()), true, 10},
    {"HighScoreGot", ReplyText(GoodRows(), true), true, 10, true},
    {"HighScoreGotAfterTheEndMarker", ReplyText(GoodRows()) + "HIGH_SCORE_GET\n", true, 10, true},
    {"HighScoreGotWithoutItsLineFeed", ReplyText(GoodRows()) + "HIGH_SCORE_GET", true, 10, false},
    {"NoMarkers", std::string(kReplyHeaders) + Rows(GoodRows()), false, 0},
    {"NoEndMarker", std::string(kReplyHeaders) + "SCORE_OUTPUT_BEGIN\n" + Rows(GoodRows()), false, 0},
    {"NoStartMarker", std::string(kReplyHeaders) + Rows(GoodRows()) + "SCORE_OUTPUT_END\n", false, 0},
    {"EndMarkerOnlyBeforeTheStart",
     std::string(kReplyHeaders) + "SCORE_OUTPUT_END\nSCORE_OUTPUT_BEGIN\n" + Rows(GoodRows()), false, 0},
    {"MarkersWithoutRows", "SCORE_OUTPUT_BEGIN\nSCORE_OUTPUT_END\n", true, 0},
    {"SixthRowWithoutTab", ReplyText(RowsWith(5, "player5 5000\n")), true, 5},
    {"TabOnlyOnTheNextLine", ReplyText(RowsWith(4, "player4\n")), true, 4},
    {"EmptyName", ReplyText(RowsWith(2, "\t8000\n")), true, 2},
    {"SevenRows", ReplyText(FirstRows(7)), true, 7},
    {"LastRowEndsAtTheEndMarker",
     std::string(kReplyHeaders) + "SCORE_OUTPUT_BEGIN\n" +
         Rows(GoodRows()).substr(0, Rows(GoodRows()).size() - 1) + "SCORE_OUTPUT_END\n",
     true, 9},
    {"MoreThanTenRows", ReplyText(RowsWith(9, "player9\t1000\nextra\t5\nmore\n")), true, 10},
    {"ScoreWithExtraCharacters", ReplyText(RowsWith(0, "Ann\t1500 extra\n")), true, 10, false,
     ExpectedRow{0, "Ann", 1500}},
    {"CarriageReturnLineFeed", ReplyText(RowsWith(1, "Bob\t9000\r\n")), true, 10, false,
     ExpectedRow{1, "Bob", 9000}},
    {"NegativeScore", ReplyText(RowsWith(9, "Low\t-5\n")), true, 10, false, ExpectedRow{9, "Low", -5}},
    {"NoDigitsReadAsZero", ReplyText(RowsWith(9, "Zed\tnone\n")), true, 10, false, ExpectedRow{9, "Zed", 0}},
    {"LargestScore", ReplyText(RowsWith(0, "Max\t2147483647\n")), true, 10, false,
     ExpectedRow{0, "Max", 2147483647}},
    {"SmallestScore", ReplyText(RowsWith(9, "Min\t-2147483648\n")), true, 10, false,
     ExpectedRow{9, "Min", -2147483647 - 1}},
    {"ScoreOneBeyond32Bits", ReplyText(RowsWith(3, "Big\t2147483648\n")), true, 3},
    {"ScoreBelow32Bits", ReplyText(RowsWith(3, "Neg\t-2147483649\n")), true, 3},
    {"ScoreOf33Bits", ReplyText(RowsWith(3, "Big\t4294967296\n")), true, 3},
    {"ScoreOfManyDigits", ReplyText(RowsWith(3, "Big\t" + std::string(60, '9') + "\n")), true, 3},
    {"LeadingZeros", ReplyText(RowsWith(0, "Zer\t" + std::string(100, '0') + "1500\n")), true, 10, false,
     ExpectedRow{0, "Zer", 1500}},
    // Only the first 127 characters after the TAB are looked at.
    {"DigitsBeyondTheRestLimit", ReplyText(RowsWith(0, "Far\t" + std::string(127, '0') + "7\n")), true, 10,
     false, ExpectedRow{0, "Far", 0}},
    {"Name255", ReplyText(RowsWith(0, std::string(255, 'n') + "\t1\n")), true, 10, false,
     ExpectedRow{0, std::string(255, 'n'), 1}},
    {"Name256", ReplyText(RowsWith(0, std::string(256, 'n') + "\t1\n")), true, 10, false,
     ExpectedRow{0, std::string(255, 'n'), 1}},
    {"Name1000", ReplyText(RowsWith(5, kLongName + "\t1\n")), true, 10, false,
     ExpectedRow{5, std::string(255, 'n'), 1}},
    // A name the table would keep as empty is no name.
    {"NameOfAZeroByte", ReplyText(RowsWith(4, "\0\t6000\n"s)), true, 4},
    {"NameStartingWithAZeroByte", ReplyText(RowsWith(4, "\0abc\t6000\n"s)), true, 4},
    {"NameWithAZeroByteInside", ReplyText(RowsWith(4, "ab\0c\t6000\n"s)), true, 10, false,
     ExpectedRow{4, "ab", 6000}},
    {"NameOfControlBytes", ReplyText(RowsWith(4, "\x01\x1b[31m\r\t6000\n"s)), true, 10, false,
     ExpectedRow{4, "\x01\x1b[31m\r", 6000}},
    {"ZeroBytesBeforeTheMarkers",
     "HTTP/1.0 200 OK\r\n\0\0\r\n"s + "SCORE_OUTPUT_BEGIN\n" + Rows(GoodRows()) + "SCORE_OUTPUT_END\n", true,
     10},
    {"ZeroByteInTheMarker",
     std::string(kReplyHeaders) + "SCORE_OUTPUT\0BEGIN\n"s + Rows(GoodRows()) + "SCORE_OUTPUT_END\n", false,
     0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class HighScoreReplyParse : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HighScoreReplyParse, ReadsWhatTheReplyHolds) {
  const ReplyCase& c = GetParam();
  const HighScoreReply reply = ParseHighScoreReply(c.reply);
  EXPECT_EQ(reply.hasMarkers, c.hasMarkers);
  EXPECT_EQ(reply.rowsRead, c.rowsRead);
  // Both parts matter: MarkersWithoutRows has its markers but no rows, so it is not complete.
  EXPECT_EQ(reply.Complete(), c.hasMarkers && c.rowsRead == kHighScoreRows);
  EXPECT_EQ(reply.newHighScore, c.newHighScore);
  for (std::size_t i = 0; i < kHighScoreRows; ++i) {
    SCOPED_TRACE(i);
    const HighScoreRow& row = reply.rows[i];
    // Comes before the name comparisons, which rely on a terminator inside the array.
    EXPECT_EQ(row.name[kHighScoreNameLength], '\0');
    if (i >= reply.rowsRead) {
      // Also covers a row that fails halfway: for "Big\t2147483648" not even the name may remain
      // in row 3.
      EXPECT_STREQ(row.name, "") << "a row not read stays empty";
      EXPECT_EQ(row.score, 0);
    } else if (c.row && c.row->index == i) {
      // The right side is a std::string, so this compares text and not addresses.
      EXPECT_EQ(row.name, c.row->name);
      EXPECT_EQ(row.score, c.row->score);
    } else {
      EXPECT_EQ(row.name, GoodRowName(i));
      EXPECT_EQ(row.score, GoodRowScore(i));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, HighScoreReplyParse, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                           // Becomes part of the test's name, so case names must be unique and use
                           // only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST(HighScoreReplyParse, EveryPrefixOfAGoodReplyIsReadSafely) {
  const std::string whole = ReplyText(GoodRows(), true);
  // Runs from the empty text up to and including the whole reply.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    // Below full length the view has no zero byte after it, so its size alone marks the end.
    const HighScoreReply reply = ParseHighScoreReply(std::string_view(whole).substr(0, n));
    // Even the prefix lacking just the final line feed must be incomplete.
    EXPECT_EQ(reply.Complete(), n == whole.size()) << n;
  }
}

} // namespace
