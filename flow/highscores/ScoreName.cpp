/*
 * Edits, checks and escapes a typed name. Typing and erasing change the caller's string one
 * character at a time; CheckScoreName then lower-cases it, tests it for characters outside the two
 * allowed sets and for banned words, and returns either a message or the escaped name. The tables
 * are constant, so no state is kept between calls.
 */
#include "flow/highscores/ScoreName.h"

#include "platform/system/StringUtil.h"

#include <algorithm>

namespace {

// Left: as typed; right: with Shift, at the same position.
constexpr std::string_view kUnshifted = "`1234567890-=[]\\;',./";
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
// A position found in one string indexes the other, so a key's two characters must share a
// position; the assert covers the lengths only.
static_assert(kUnshifted.size() == 21 && kShifted.size() == 21);

constexpr std::string_view kReserved = " !*'();:@&=+$,/?#[]%";
constexpr std::string_view kUnreservedMarks = "-_.~";

} // namespace

const std::array<std::string_view, kBannedWordCount> kBannedWords = {
    "fuck",     "fuk",      "fck",      "phuck",    "shit",       "sh1t",         "bitch",    "b1tch",
    "bastard",  "asshole",  "arsehole", "dickhead", "wanker",     "wank",         "bollocks", "twat",
    "prick",    "slut",     "whore",    "douche",   "cocksucker", "motherfucker", "jackass",  "dumbass",
    "shithead", "piss",     "tosser",   "bellend",  "knobhead",   "dildo",        "boner",    "titties",
    "pussy",    "penis",    "vagina",   "scrotum",  "jizz",       "blowjob",      "handjob",  "rimjob",
    "buttplug", "butthole", "nutsack",  "ballsack", "skank",      "porn",         "hentai",   "retard",
    "nazi",     "hitler",   "stfu",     "gtfo",
};

char ShiftedScoreNameChar(char typed) {
  const std::size_t at = kUnshifted.find(typed);
  return at == std::string_view::npos ? typed : kShifted[at];
}

bool AppendScoreNameChar(std::string& name, char typed, bool shift) {
  if (typed < 0x20 || typed > 0x7E || name.size() >= kScoreNameLength) {
    return false;
  }
  name += shift ? ShiftedScoreNameChar(typed) : typed;
  return true;
}

void EraseScoreNameChar(std::string& name) {
  if (!name.empty()) {
    name.pop_back();
  }
}

bool IsPlainScoreNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kUnreservedMarks.find(c) != std::string_view::npos;
}

bool IsReservedScoreNameChar(char c) {
  return kReserved.find(c) != std::string_view::npos;
}

std::optional<char> FindInvalidScoreNameChar(std::string_view name) {
  const auto at = std::find_if(name.begin(), name.end(), [](char c) {
    return !IsPlainScoreNameChar(c) && !IsReservedScoreNameChar(c);
  });
  return at == name.end() ? std::nullopt : std::optional(*at);
}

std::string_view FindBannedWord(std::string_view name) {
  // Table order decides which word is reported, not the position in the name: "wanker" stands
  // before "wank" and is reported whole.
  for (const std::string_view word : kBannedWords) {
    if (name.find(word) != std::string_view::npos) {
      return word;
    }
  }
  return {};
}

std::string EscapeScoreName(std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : name) {
    const std::size_t length = IsReservedScoreNameChar(c) ? 3 : 1;
    // Tested before appending, so an escape is never split: at 253 characters a reserved one would
    // make 256, and the loop ends there, dropping the rest of the name.
    if (escaped.size() + length > kEscapedScoreNameLength) {
      break;
    }
    if (length == 1) {
      escaped += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      // High four bits first: '&' is 0x26 and becomes %26.
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    }
  }
  return escaped;
}

ScoreNameCheck CheckScoreName(std::string& name) {
  // This must come first: capitals are not in the plain set, and the banned words are matched in
  // lower case.
  std::transform(name.begin(), name.end(), name.begin(), plat::AsciiToLower);
  ScoreNameCheck check;
  if (const std::optional<char> invalid = FindInvalidScoreNameChar(name)) {
    check.message = std::string("Invalid Symbol: ") + *invalid;
    return check;
  }
  if (const std::string_view word = FindBannedWord(name); !word.empty()) {
    check.message = "Profanity Detected: " + std::string(word);
    return check;
  }
  // An empty name passes both checks and is accepted with an empty escaped form.
  check.accepted = true;
  check.escaped = EscapeScoreName(name);
  return check;
}
