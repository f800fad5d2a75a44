#pragma once

#include "flow/highscores/HighScoreTypes.h"

#include <cstddef>
#include <string_view>

// The reply's markers: the rows lie between the first two, the third may be anywhere.
inline constexpr std::string_view kScoreOutputBegin = "SCORE_OUTPUT_BEGIN\n";
inline constexpr std::string_view kScoreOutputEnd = "SCORE_OUTPUT_END\n";
inline constexpr std::string_view kHighScoreGot = "HIGH_SCORE_GET\n";

// The most of a reply that is read; the rest is left unread.
inline constexpr std::size_t kHighScoreReplyLimit = 2044;
// The most of a row after its TAB that is looked at (the score and what follows it).
inline constexpr std::size_t kHighScoreRowRestLength = 127;

struct HighScoreReply {
  // Both markers were found, the end marker after the start marker. Without them
  // nothing else below is set.
  bool hasMarkers = false;
  // The submitted score entered the table.
  bool newHighScore = false;
  // Rows read, from the first; a malformed row ends the reading and is not counted.
  std::size_t rowsRead = 0;
  HighScoreTable rows{};

  bool Complete() const { return hasMarkers && rowsRead == kHighScoreRows; }
};

// Reads a reply of the score service. The reply is outside data and taken as bytes:
// zero bytes hide nothing. Each row is a name of 1 to 255 characters (longer ones are
// cut), a TAB, the score in decimal (an optional sign, then digits) and anything up to
// the row's line feed; TAB and line feed are looked for only inside the row's line and
// before the end marker. A row without a TAB, with an empty name (or one that begins
// with a zero byte, which the row would keep as empty), without its line feed or with a
// score outside 32 bits is malformed.
HighScoreReply ParseHighScoreReply(std::string_view reply);
