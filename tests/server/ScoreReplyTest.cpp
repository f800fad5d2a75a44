#include "server/ScoreReply.h"

#include "flow/highscores/HighScoreReply.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(ScoreReply, ARefusalCarriesItsStatusAndNoTable) {
  const std::string reply = WriteErrorReply(403, "wrong token");
  EXPECT_TRUE(reply.starts_with("HTTP/1.0 403 Forbidden\r\n"));
  EXPECT_TRUE(reply.ends_with("\r\n\r\nwrong token\n"));
  EXPECT_FALSE(ParseHighScoreReply(reply).hasMarkers);
}

} // namespace
