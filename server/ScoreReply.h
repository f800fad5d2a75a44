#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A row of the table the service answers with.
struct ScoreRow {
  std::string name;
  std::int32_t score = 0;
};

// What a row of a table with fewer than ten scores shows: the game reads exactly ten
// rows, each with a name.
inline constexpr std::string_view kEmptyRowName = "---";

// The answer to a fetch or a submission: an HTTP 200 whose text carries the top ten,
// best first, between the markers the game looks for (rows beyond ten are left out,
// missing ones filled with kEmptyRowName and 0; a name the game could not read as a
// row's, an empty one or one that only a table edited by hand holds, shows as
// kEmptyRowName; a longer name than the game's table shows goes as far as it shows), and
// "HIGH_SCORE_GET\n" ahead of them when the submitted score made the table. The whole
// answer fits what the game reads of one (kHighScoreReplyLimit), and the game stops
// reading at the end marker, so nothing it needs comes after it.
std::string WriteTableReply(const std::vector<ScoreRow>& top, bool newHighScore);

// A refusal: the status and the reason as the text, with no marker in it.
std::string WriteErrorReply(int status, std::string_view reason);
