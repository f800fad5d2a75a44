#include "server/ScoreReply.h"

#include "flow/highscores/HighScoreReply.h"
#include "server/ScoreRequest.h"

namespace {

std::string WithHead(int status, const std::string& body) {
  std::string reply = "HTTP/1.0 " + std::to_string(status) + " ";
  reply += HttpStatusText(status);
  reply += "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n";
  return reply + body;
}

// A name the game can read as a row: 1 to 255 characters, no TAB and no line break.
// Only a table edited by hand can hold another.
bool Readable(std::string_view name) {
  return !name.empty() && name.size() <= kHighScoreNameLength &&
         name.find_first_of("\t\r\n") == std::string_view::npos;
}

} // namespace

std::string WriteTableReply(const std::vector<ScoreRow>& top, bool newHighScore) {
  std::string body;
  if (newHighScore) {
    body += kHighScoreGot;
  }
  body += kScoreOutputBegin;
  for (std::size_t i = 0; i < kHighScoreRows; ++i) {
    const bool filled = i < top.size() && Readable(top[i].name);
    // The game reads no more than kHighScoreReplyLimit bytes of an answer, and ten names
    // as long as a row keeps would take it past that: a name goes as far as the table
    // shows names, so the answer always fits and the table shows what it always did.
    body += filled ? std::string_view(top[i].name).substr(0, kHighScoreShownNameLength) : kEmptyRowName;
    body += '\t';
    body += std::to_string(i < top.size() ? top[i].score : 0);
    body += '\n';
  }
  body += kScoreOutputEnd;
  return WithHead(200, body);
}

std::string WriteErrorReply(int status, std::string_view reason) {
  std::string body(reason);
  body += '\n';
  return WithHead(status, body);
}
