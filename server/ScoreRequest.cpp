/*
 * Turns the bytes received so far into one verdict: wait for more, refuse with an HTTP status,
 * fetch the table, or submit a score. Nothing is remembered between calls, so the caller passes
 * the request from its first byte each time. Cheap checks on the unfinished head come first; once
 * the blank line is there, the header lines, the request line and then the query are checked, and
 * the first failure decides the answer. Parsing works on views into the caller's bytes, while the
 * result owns its strings and can outlive them.
 */
#include "server/ScoreRequest.h"

#include "flow/highscores/HighScoreRequest.h"
#include "flow/highscores/ScoreName.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMethod = "GET";
constexpr std::string_view kPath = "/QMR_HIGH_SCORE.php";
// The game puts two blanks after the method; ordinary HTTP clients one.
constexpr std::size_t kMostBlanksAfterMethod = 2;
constexpr std::size_t kMostScoreDigits = 7;

ScoreRequest Refuse(int status, std::string reason) {
  ScoreRequest request;
  request.kind = ScoreRequestKind::Refused;
  request.status = status;
  request.reason = std::move(reason);
  return request;
}

// What a request's head may hold: printable ASCII, and CR and LF between its lines.
bool IsHeadByte(char c) {
  // Through unsigned char, bytes from 0x80 up compare alike whether char is signed or not. TAB and
  // the zero byte fail too.
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte < 0x7F) || c == '\r' || c == '\n';
}

// What has come can still be the start of a request.
std::optional<ScoreRequest> RefuseEarly(std::string_view received) {
  if (!std::all_of(received.begin(), received.end(), IsHeadByte)) {
    return Refuse(400, "the request holds bytes that are not text");
  }
  // Without a CR or a blank the searches give npos, and substr then takes all there is. So "GE" is
  // judged as a method still arriving and passes, while "PO" is refused at once.
  const std::size_t lineEnd = received.find('\r');
  const std::string_view line = received.substr(0, lineEnd);
  const std::size_t blank = line.find(' ');
  const std::string_view method = line.substr(0, blank);
  // A method not ended yet need only begin the one served.
  if (blank != std::string_view::npos ? method != kMethod : !kMethod.starts_with(method)) {
    return Refuse(405, "only GET is served");
  }
  // Exactly 1023 bytes still pass. This comes after the method check, so an overlong request with
  // another method gets 405, not 414.
  if (received.size() > kMaxScoreRequestLength) {
    return Refuse(414, "the request is over 1023 characters");
  }
  return std::nullopt;
}

// The value of a hex digit in either case, 0 to 15, or -1 for another character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Undoes %XX escapes; empty for a broken one.
std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Both digits must lie inside the value: "%4" has size 2, and 0 + 2 >= 2 refuses it, while
    // "%41" has size 3 and passes.
    if (i + 2 >= value.size()) {
      return std::nullopt;
    }
    const int high = HexValue(value[i + 1]);
    const int low = HexValue(value[i + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    // "%41" gives 4 * 16 + 1 = 65, an 'A'. Any byte can come out, even ones the head may not hold,
    // so a name's characters are checked after this step. A '+' stays a '+'.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Both views point into the received bytes, with escapes still in place.
struct QueryPair {
  std::string_view key;
  std::string_view value;
};

// The query's pairs in order; empty when a pair has no '='.
std::optional<std::vector<QueryPair>> SplitQuery(std::string_view query) {
  std::vector<QueryPair> pairs;
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The first '=' divides the pair, so a value may hold more of them. An empty query or a
    // trailing '&' leaves a pair without one and fails the whole query.
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      return std::nullopt;
    }
    pairs.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
    if (amp == std::string_view::npos) {
      return pairs;
    }
    query.remove_prefix(amp + 1);
  }
}

// Takes digits alone, with no sign or blank. Leading zeros count towards the seven: "0000007" is
// 7, but "00000007" is refused. The length limit also keeps the sum below from overflowing 32
// bits.
std::optional<std::int32_t> ReadScore(std::string_view text) {
  if (text.empty() || text.size() > kMostScoreDigits ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
  }
  return value <= kMaxServedScore ? std::optional(value) : std::nullopt;
}

// Splitting comes before unescaping, so a "%26" in a name becomes an '&' of the name and does not
// start a new pair.
ScoreRequest ReadQuery(std::string_view query) {
  constexpr std::array<std::string_view, 2> kFetchKeys = {"Auth", "Submit"};
  constexpr std::array<std::string_view, 4> kSubmitKeys = {"Name", "Score", "Auth", "Submit"};
  const std::optional<std::vector<QueryPair>> pairs = SplitQuery(query);
  const auto keysAre = [&pairs](const auto& keys) {
    return pairs->size() == keys.size() &&
           std::equal(keys.begin(), keys.end(), pairs->begin(),
                      [](std::string_view key, const QueryPair& pair) { return key == pair.key; });
  };
  // keysAre dereferences pairs, so pairs has to be tested first, here and in the next condition.
  const bool submit = pairs && keysAre(kSubmitKeys);
  if (!pairs || (!submit && !keysAre(kFetchKeys))) {
    return Refuse(400, "the query is Auth and Submit, or Name, Score, Auth and Submit, in that order");
  }
  if (pairs->back().value != (submit ? "1" : "0")) {
    return Refuse(400, submit ? "a submission carries Submit=1" : "a fetch carries Submit=0");
  }
  // Auth is next to last in both forms: index 0 of two pairs, index 2 of four.
  const std::optional<std::string> token = Unescape((*pairs)[pairs->size() - 2].value);
  if (!token) {
    return Refuse(400, "a broken escape in Auth");
  }
  if (*token != kHighScoreAuthToken) {
    return Refuse(403, "wrong token");
  }
  ScoreRequest request;
  if (!submit) {
    request.kind = ScoreRequestKind::Fetch;
    return request;
  }
  std::optional<std::string> name = Unescape((*pairs)[0].value);
  if (!name) {
    return Refuse(400, "a broken escape in Name");
  }
  // Counted in bytes after unescaping, so "%41" takes one of the sixteen.
  if (name->size() > kScoreNameLength) {
    return Refuse(400, "a name longer than 16 characters");
  }
  if (FindInvalidScoreNameChar(*name)) {
    return Refuse(400, "a name with a character the game refuses");
  }
  if (!FindBannedWord(*name).empty()) {
    return Refuse(400, "a name with a word the game refuses");
  }
  const std::optional<std::int32_t> score = ReadScore((*pairs)[1].value);
  if (!score) {
    return Refuse(400, "a score outside 0 to 9999999");
  }
  request.kind = ScoreRequestKind::Submit;
  request.name = *std::move(name);
  request.score = *score;
  return request;
}

} // namespace

ScoreRequest ParseScoreRequest(std::string_view received) {
  // The head is cut off behind its blank line before the early checks, so a zero byte following it
  // is neither refused as non-text nor counted in the length.
  const std::size_t headEnd = received.find(kHeadEnd);
  const std::size_t headLength =
      headEnd == std::string_view::npos ? received.size() : headEnd + kHeadEnd.size();
  if (std::optional<ScoreRequest> refused = RefuseEarly(received.substr(0, headLength))) {
    return *std::move(refused);
  }
  if (headEnd == std::string_view::npos) {
    return {};
  }
  // This drops the last line's own line end too, which is why the last header, or a request line
  // without headers, finds no kLineEnd.
  const std::string_view head = received.substr(0, headEnd);
  const std::size_t lineEnd = head.find(kLineEnd);
  std::string_view line = head.substr(0, lineEnd);
  // Header lines are not read, but each must be one.
  for (std::string_view rest = lineEnd == std::string_view::npos ? std::string_view()
                                                                 : head.substr(lineEnd + 2);
       !rest.empty();) {
    const std::size_t end = rest.find(kLineEnd);
    const std::string_view header = rest.substr(0, end);
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        header.find_first_of("\r\n") != std::string_view::npos) {
      return Refuse(400, "a header line without a name");
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  // The line was cut at the first CR LF pair, so what this finds is a CR or LF standing alone.
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    return Refuse(400, "a broken request line");
  }
  // The early check lets a mere beginning of the method through; a whole head of just "GE" is
  // refused here.
  if (!line.starts_with(kMethod)) {
    return Refuse(405, "only GET is served");
  }
  line.remove_prefix(kMethod.size());
  // The index of the first other character is also the number of blanks; npos means nothing
  // follows the method.
  const std::size_t blanks = line.find_first_not_of(' ');
  if (blanks == 0 || blanks == std::string_view::npos || blanks > kMostBlanksAfterMethod) {
    return Refuse(400, "a broken request line");
  }
  line.remove_prefix(blanks);
  // The target ends at the first blank, so a blank inside a name has to come as "%20"; a raw one
  // spoils the version check.
  const std::size_t targetEnd = line.find(' ');
  if (targetEnd == std::string_view::npos) {
    return Refuse(400, "a request line without its HTTP version");
  }
  const std::string_view target = line.substr(0, targetEnd);
  const std::string_view version = line.substr(targetEnd + 1);
  if (version != "HTTP/1.0" && version != "HTTP/1.1") {
    return Refuse(400, "a request line without its HTTP version");
  }
  const std::size_t question = target.find('?');
  // Without a '?' the whole target is compared, so a wrong path gets 404 before a missing query
  // gets 400.
  if (target.substr(0, question) != kPath) {
    return Refuse(404, "only /QMR_HIGH_SCORE.php is served");
  }
  if (question == std::string_view::npos) {
    return Refuse(400, "the query is Auth and Submit, or Name, Score, Auth and Submit, in that order");
  }
  return ReadQuery(target.substr(question + 1));
}

// The views refer to string literals and stay valid for the whole run. Statuses the parser does
// not give, such as 200, 408 and 503, are here for the replies built elsewhere.
std::string_view HttpStatusText(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 408:
    return "Request Timeout";
  case 414:
    return "URI Too Long";
  case 500:
    return "Internal Server Error";
  case 503:
    return "Service Unavailable";
  default:
    return "Error";
  }
}
