#include "flow/highscores/HighScoreReply.h"

#include "platform/system/StringUtil.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// The number at the start of `text`: an optional sign, then decimal digits (none
// reads as 0). Empty when it does not fit 32 bits.
std::optional<std::int32_t> ReadScore(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // One past the largest magnitude, so that -2147483648 fits.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      break;
    }
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > kLimit) {
      return std::nullopt;
    }
  }
  if (!negative && magnitude == kLimit) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

HighScoreReply ParseHighScoreReply(std::string_view reply) {
  HighScoreReply out;
  const std::size_t begin = reply.find(kScoreOutputBegin);
  if (begin == std::string_view::npos) {
    return out;
  }
  const std::size_t first = begin + kScoreOutputBegin.size();
  const std::size_t end = reply.find(kScoreOutputEnd, first);
  if (end == std::string_view::npos) {
    return out;
  }
  out.hasMarkers = true;
  out.newHighScore = reply.find(kHighScoreGot) != std::string_view::npos;

  std::string_view rows = reply.substr(first, end - first);
  for (HighScoreRow& row : out.rows) {
    const std::size_t lineFeed = rows.find('\n');
    const std::string_view line = rows.substr(0, lineFeed);
    const std::size_t tab = line.find('\t');
    // A name that begins with a zero byte would be kept as an empty one.
    if (tab == std::string_view::npos || tab == 0 || line.front() == '\0' ||
        lineFeed == std::string_view::npos) {
      return out;
    }
    const std::string_view rest = line.substr(tab + 1, kHighScoreRowRestLength);
    const std::optional<std::int32_t> score = ReadScore(rest);
    if (!score) {
      return out;
    }
    row.score = *score;
    plat::CopyTruncated(row.name, sizeof(row.name), line.substr(0, tab));
    ++out.rowsRead;
    rows.remove_prefix(lineFeed + 1);
  }
  return out;
}
