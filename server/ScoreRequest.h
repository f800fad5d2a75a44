#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The requests the game sends the score service (one plain HTTP GET each):
//   GET  /QMR_HIGH_SCORE.php?Auth=<token>&Submit=0 HTTP/1.0          the table
//   GET  /QMR_HIGH_SCORE.php?Name=<n>&Score=<s>&Auth=<token>&Submit=1 HTTP/1.0
// each followed by its header lines, a blank line and, from the game, a zero byte.

// The longest request, up to and with its blank line.
inline constexpr std::size_t kMaxScoreRequestLength = 1023;
// The highest score a game can reach (the play state caps the score there).
inline constexpr std::int32_t kMaxServedScore = 9'999'999;

enum class ScoreRequestKind {
  Incomplete, // nothing wrong yet, and the blank line has not come
  Fetch,
  Submit,
  Refused, // answered with `status` and `reason`; nothing changes
};

struct ScoreRequest {
  ScoreRequestKind kind = ScoreRequestKind::Incomplete;
  int status = 0;     // the HTTP status of a refusal
  std::string reason; // why, in words for whoever sent it
  std::string name;   // a submission's name, its escapes undone
  std::int32_t score = 0;
};

// Reads what has come of a request so far; the bytes are outside data. A request is
// refused as soon as what came cannot begin one (garbage is not waited for), when it
// grows past kMaxScoreRequestLength without its blank line, or once it is whole and
// wrong: another method (405), another path (404), other query keys or another order,
// a bad escape (400), a wrong token (403), a name that the game's own rules refuse or
// longer than the game lets a player type, or a score outside 0 to kMaxServedScore
// (400). An empty name is taken: the game's name entry sends one when the player types
// none. What follows the blank line is not looked at.
ScoreRequest ParseScoreRequest(std::string_view received);

// "Bad Request" for 400, and so on; "Error" for a status it does not know.
std::string_view HttpStatusText(int status);
