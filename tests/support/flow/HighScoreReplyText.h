#pragma once

#include "flow/highscores/HighScoreReply.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill::test {

// What a web server puts before the body of a reply.
inline constexpr std::string_view kReplyHeaders = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// Ten good rows, best first: "player<i>", a TAB, the score and a line feed.
inline std::vector<std::string> GoodRows() {
  std::vector<std::string> rows;
  for (int i = 0; i < 10; ++i) {
    rows.push_back("player" + std::to_string(i) + "\t" + std::to_string(10000 - 1000 * i) + "\n");
  }
  return rows;
}

inline std::string GoodRowName(std::size_t i) {
  return "player" + std::to_string(i);
}

inline std::int32_t GoodRowScore(std::size_t i) {
  return 10000 - 1000 * static_cast<std::int32_t>(i);
}

// The headers, the start marker, the rows and the end marker, with "HIGH_SCORE_GET\n"
// after the headers when `got`.
inline std::string ReplyText(const std::vector<std::string>& rows, bool got = false) {
  std::string reply(kReplyHeaders);
  if (got) {
    reply += kHighScoreGot;
  }
  reply += kScoreOutputBegin;
  for (const std::string& row : rows) {
    reply += row;
  }
  reply += kScoreOutputEnd;
  return reply;
}

} // namespace quill::test
