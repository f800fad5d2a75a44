// Feeds the input to the high-score reply reader as a reply of the score service and
// checks what the table relies on: every name zero-terminated inside its row, every row
// read with a name that is not empty, the rows read counted from the first and the
// others left empty, and a table only with markers.
#include "flow/highscores/HighScoreReply.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const HighScoreReply reply = ParseHighScoreReply(text);
  if (reply.rowsRead > kHighScoreRows || (!reply.hasMarkers && (reply.rowsRead != 0 || reply.newHighScore))) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < kHighScoreRows; ++i) {
    const HighScoreRow& row = reply.rows[i];
    if (row.name[kHighScoreNameLength] != '\0') {
      __builtin_trap();
    }
    if (i >= reply.rowsRead && (row.score != 0 || row.name[0] != '\0')) {
      __builtin_trap();
    }
    // The screen shows a row read as a name of its own.
    if (i < reply.rowsRead && row.name[0] == '\0') {
      __builtin_trap();
    }
  }
  return 0;
}
