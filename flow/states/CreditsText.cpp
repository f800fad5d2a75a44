/*
 * Turns the credits text into entries in two passes: one cuts it into lines, the other walks those
 * lines with a single index and sorts them into spaces, text lines and picture blocks. A flag
 * carried from line to line decides which text line is a heading.
 */
#include "flow/states/CreditsText.h"

#include <cstdlib>

std::vector<std::string> SplitCreditsLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    // Dropped before the cut below, so the carriage return does not count towards the 63
    // characters.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace_back(line.substr(0, kCreditsLineLength));
    start = next;
  }
  return lines;
}

std::vector<CreditsEntry> ParseCreditsText(std::string_view text) {
  const std::vector<std::string> lines = SplitCreditsLines(text);
  std::vector<CreditsEntry> entries;
  bool inParagraph = false;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i++];
    if (line.empty()) {
      inParagraph = false;
      entries.push_back({});
      continue;
    }
    // A block leaves inParagraph as it was, so text after it is a heading only if no text line has
    // come since the last empty line.
    if (line == "[IMG]") {
      CreditsEntry block;
      block.kind = CreditsEntry::Kind::Pictures;
      // Three lines a picture, then the line that may close the block.
      while (true) {
        if (i + 3 > lines.size()) {
          i = lines.size(); // the file's end cut the picture short: it is dropped
          break;
        }
        CreditsPicture picture;
        picture.width = std::atoi(lines[i].c_str());
        picture.height = std::atoi(lines[i + 1].c_str());
        picture.file = lines[i + 2];
        block.pictures.push_back(std::move(picture));
        i += 3;
        // The line after a picture is used up whatever it holds; anything but the end mark means
        // that another picture follows.
        if (i >= lines.size() || lines[i++] == "[/IMG]") {
          break;
        }
      }
      entries.push_back(std::move(block));
      continue;
    }
    CreditsEntry entry;
    entry.kind = CreditsEntry::Kind::Line;
    entry.text = line;
    entry.heading = !inParagraph;
    inParagraph = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}
