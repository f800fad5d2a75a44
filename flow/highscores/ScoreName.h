#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The name the player types for the online table, and how it is checked and escaped
// before it is submitted.

inline constexpr std::size_t kScoreNameLength = 16;
// The longest escaped name handed on.
inline constexpr std::size_t kEscapedScoreNameLength = 255;

// Words no submitted name may contain anywhere, searched in this order.
inline constexpr std::size_t kBannedWordCount = 52;
extern const std::array<std::string_view, kBannedWordCount> kBannedWords;

// What a typed character becomes while Shift is held: the punctuation of the keys
// that carry two; every other character stays as it is.
char ShiftedScoreNameChar(char typed);

// Appends a typed character: printable ASCII only, while the name is shorter than 16.
// False when it was ignored.
bool AppendScoreNameChar(std::string& name, char typed, bool shift);
// Removes the last character, if any.
void EraseScoreNameChar(std::string& name);

// Characters a name may hold as they are (the unreserved ones of RFC 3986, lower case).
bool IsPlainScoreNameChar(char c);
// Characters a name may hold that are percent-encoded when it is sent.
bool IsReservedScoreNameChar(char c);

// The first character that is neither plain nor reserved.
std::optional<char> FindInvalidScoreNameChar(std::string_view name);
// The first banned word that occurs in the name; empty when none does.
std::string_view FindBannedWord(std::string_view name);
// Reserved characters as %XX (upper-case hexadecimal), the rest as they are; whole
// escapes only, up to 255 characters.
std::string EscapeScoreName(std::string_view name);

struct ScoreNameCheck {
  bool accepted = false;
  std::string message; // why not: shown for a while in place of the hint
  std::string escaped; // the name to submit, when accepted
};

// What Return does with the typed name: lower-cases it in place (the name shown
// changes too), refuses an invalid character, then a banned word, and escapes the rest.
ScoreNameCheck CheckScoreName(std::string& name);
