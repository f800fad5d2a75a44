#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The credits file's text as the credits screen reads it: lines of at most 63
// characters (the rest of a longer line is skipped), text lines, empty lines that part
// paragraphs, and picture blocks: "[IMG]", then per picture its width, its height (both
// read as atoi reads them) and its texture file, each picture followed by a line that
// ends the block when it is "[/IMG]". A block the file's end cuts short ends there,
// without its unfinished picture.
struct CreditsPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string file;
};

struct CreditsEntry {
  enum class Kind { Space, Line, Pictures };
  Kind kind = Kind::Space;
  // A line: its text, and whether it heads its paragraph (the file's first text line
  // and the first after an empty line).
  std::string text;
  bool heading = false;
  std::vector<CreditsPicture> pictures;
};

inline constexpr std::size_t kCreditsLineLength = 63;

// The file's lines, each cut to 63 characters, without their line ends ("\n" or
// "\r\n"); text after the last line end is a line too.
std::vector<std::string> SplitCreditsLines(std::string_view text);
std::vector<CreditsEntry> ParseCreditsText(std::string_view text);
