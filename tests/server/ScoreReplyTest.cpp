#include "server/ScoreReply.h"

#include "flow/highscores/HighScoreReply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The service's answers as the game reads them.
TEST(ScoreReply, AShortTableIsFilledToTenRowsTheGameReads) {
  const std::string reply = WriteTableReply({{"bob", 900}, {"a b", 42}}, false);
  const HighScoreReply read = ParseHighScoreReply(reply);
  ASSERT_TRUE(read.Complete());
  EXPECT_FALSE(read.newHighScore);
  EXPECT_STREQ(read.rows[0].name, "bob");
  EXPECT_EQ(read.rows[0].score, 900);
  EXPECT_STREQ(read.rows[1].name, "a b");
  EXPECT_EQ(read.rows[1].score, 42);
  for (std::size_t i = 2; i < kHighScoreRows; ++i) {
    EXPECT_EQ(read.rows[i].name, kEmptyRowName);
    EXPECT_EQ(read.rows[i].score, 0);
  }
  EXPECT_TRUE(reply.starts_with("HTTP/1.0 200 OK\r\n"));
  const std::size_t body = reply.find("\r\n\r\n") + 4;
  EXPECT_NE(reply.find("Content-Length: " + std::to_string(reply.size() - body) + "\r\n"), std::string::npos);
}

// The game stops reading at the end marker: the new-high-score line comes before it.
TEST(ScoreReply, ANewHighScoreIsSaidBeforeTheTableEnds) {
  const std::string reply = WriteTableReply({{"bob", 900}}, true);
  const std::size_t end = reply.find(kScoreOutputEnd);
  EXPECT_TRUE(ParseHighScoreReply(reply.substr(0, end + kScoreOutputEnd.size())).newHighScore);
  EXPECT_LT(reply.size(), kHighScoreReplyLimit);
}

// A table edited by hand may hold what no submission can: each row still reads.
TEST(ScoreReply, ARowNameTheGameCannotReadShowsAsAnEmptyRow) {
  const std::string reply = WriteTableReply(
      {{"", 5}, {"tab\there", 4}, {"line\nfeed", 3}, {std::string(300, 'n'), 2}, {"ok", 1}}, false);
  const HighScoreReply read = ParseHighScoreReply(reply);
  ASSERT_TRUE(read.Complete());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read.rows[i].name, kEmptyRowName);
    EXPECT_EQ(read.rows[i].score, static_cast<std::int32_t>(5 - i));
  }
  EXPECT_STREQ(read.rows[4].name, "ok");
}

// Whatever a table edited by hand holds, the answer fits what the game reads of a reply
// (it stops at kHighScoreReplyLimit bytes): a name longer than the table screen shows is
// sent as far as it shows, the rest of the row as it is.
struct LongNamesCase {
  const char* name;
  std::vector<ScoreRow> top;
};

void PrintTo(const LongNamesCase& c, std::ostream* os) {
  *os << c.name;
}

class ScoreReplyLongNames : public testing::TestWithParam<LongNamesCase> {};

TEST_P(ScoreReplyLongNames, AreReadWholeWithinTheGamesReadLimit) {
  const std::vector<ScoreRow>& top = GetParam().top;
  const std::string reply = WriteTableReply(top, true);
  EXPECT_LE(reply.size(), kHighScoreReplyLimit);
  const HighScoreReply read = ParseHighScoreReply(std::string_view(reply).substr(0, kHighScoreReplyLimit));
  ASSERT_TRUE(read.Complete());
  EXPECT_TRUE(read.newHighScore);
  for (std::size_t i = 0; i < top.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.rows[i].name, top[i].name.substr(0, kHighScoreShownNameLength));
    EXPECT_EQ(read.rows[i].score, top[i].score);
  }
}

std::vector<ScoreRow> TenRows(std::size_t nameLength) {
  std::vector<ScoreRow> top;
  for (std::size_t i = 0; i < kHighScoreRows; ++i) {
    top.push_back(
        {std::string(nameLength, static_cast<char>('a' + i)), std::numeric_limits<std::int32_t>::min()});
  }
  return top;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ScoreReplyLongNames,
    testing::Values(LongNamesCase{"TenOfTheLongestNameARowKeeps", TenRows(kHighScoreNameLength)},
                    LongNamesCase{"TenOfTheLongestNameShown", TenRows(kHighScoreShownNameLength)},
                    LongNamesCase{
                        "OneLongNameAmongShortOnes",
                        {{"ann", 9000}, {std::string(kHighScoreNameLength, 'z'), 800}, {"bob", 7}}}),
    [](const testing::TestParamInfo<LongNamesCase>& info) { return std::string(info.param.name); });

TEST(ScoreReply, ARefusalCarriesItsStatusAndNoTable) {
  const std::string reply = WriteErrorReply(403, "wrong token");
  EXPECT_TRUE(reply.starts_with("HTTP/1.0 403 Forbidden\r\n"));
  EXPECT_TRUE(reply.ends_with("\r\n\r\nwrong token\n"));
  EXPECT_FALSE(ParseHighScoreReply(reply).hasMarkers);
}

} // namespace
