/*
 * Pins the text of the score request for a fetch and for a submission; the first two tests compare
 * whole strings, down to the double space after GET.
 */
#include "flow/highscores/HighScoreRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HighScoreRequest, AFetchAsksForTheTableOnly) {
  EXPECT_EQ(
      BuildHighScoreRequest("scores.example.test", std::nullopt),
      "GET  /QMR_HIGH_SCORE.php?Auth=k7#Qp2vL9x!T&Submit=0 HTTP/1.0\r\nHost: scores.example.test\r\n\r\n");
}

TEST(HighScoreRequest, ASubmissionCarriesTheNameAndTheScoreFirst) {
  EXPECT_EQ(
      BuildHighScoreRequest("h", HighScoreSubmission{"a%20b", 42}),
      "GET  /QMR_HIGH_SCORE.php?Name=a%20b&Score=42&Auth=k7#Qp2vL9x!T&Submit=1 HTTP/1.0\r\nHost: h\r\n\r\n");
  // 2147483648 does not fit a 32-bit int, so the lowest score is written as a subtraction.
  EXPECT_EQ(BuildHighScoreRequest("h", HighScoreSubmission{"", -2147483647 - 1}),
            "GET  /QMR_HIGH_SCORE.php?Name=&Score=-2147483648&Auth=k7#Qp2vL9x!T&Submit=1 HTTP/1.0\r\nHost: "
            "h\r\n\r\n");
}

TEST(HighScoreRequest, ANameIsCutTo255Characters) {
  const std::string request = BuildHighScoreRequest("h", HighScoreSubmission{std::string(300, 'x'), 1});
  // The ampersand right after 255 letters shows that cutting the name leaves the score in place.
  EXPECT_NE(request.find("Name=" + std::string(255, 'x') + "&Score=1&"), std::string::npos);
  EXPECT_EQ(request.find(std::string(256, 'x')), std::string::npos);
  EXPECT_LE(request.size(), 1023u);
}

} // namespace
