// Feeds the input to the score service's request reader, whole and as it could have
// come over the network (in two pieces), and checks what the service relies on: a
// refusal carries an HTTP error and its reason; a submission only a name the game's
// rules take, of 0 to 16 characters, and a score from 0 to the game's cap; what is
// refused after a first piece stays refused, and a request whole after it reads the same
// in all of the input.
#include "flow/highscores/ScoreName.h"
#include "server/ScoreRequest.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Check(const ScoreRequest& request) {
  switch (request.kind) {
  case ScoreRequestKind::Refused:
    if (request.status < 400 || request.status > 599 || request.reason.empty()) {
      __builtin_trap();
    }
    break;
  case ScoreRequestKind::Submit:
    if (request.name.size() > kScoreNameLength || FindInvalidScoreNameChar(request.name) ||
        !FindBannedWord(request.name).empty() || request.score < 0 || request.score > kMaxServedScore) {
      __builtin_trap();
    }
    break;
  case ScoreRequestKind::Fetch:
  case ScoreRequestKind::Incomplete:
    if (request.status != 0 || !request.name.empty()) {
      __builtin_trap();
    }
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ScoreRequest whole = ParseScoreRequest(text);
  Check(whole);
  // What the service reads after the first piece of a connection.
  const ScoreRequest first = ParseScoreRequest(text.substr(0, size / 2));
  Check(first);
  if (first.kind == ScoreRequestKind::Refused && whole.kind != ScoreRequestKind::Refused) {
    __builtin_trap();
  }
  if ((first.kind == ScoreRequestKind::Fetch || first.kind == ScoreRequestKind::Submit) &&
      (first.kind != whole.kind || first.name != whole.name || first.score != whole.score)) {
    __builtin_trap();
  }
  return 0;
}
