#include "game/level/XmlTable.h"

#include <tinyxml.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// TinyXML steps over a character by as many bytes as its first byte announces, up to
// four, without looking for the terminator among them, and reads where it lands: a
// text that ends inside such a character would send it up to three bytes past its
// terminator. Four NULs end the text wherever such a step lands.
constexpr std::size_t kTerminators = 4;

// The line `at` lies on, counted from 1 as TinyXML counts lines: CR, LF and CR LF
// each end one.
int LineAt(std::string_view text, std::size_t at) {
  int line = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// TinyXML reads each element inside the one around it by a call of its own, so the
// stack it needs grows with the nesting. Where the text holds more elements than a
// table may, the place of the first one past the limit. An element can only start at a
// '<' that does not start an end tag, a comment or other markup, or a declaration; every
// such '<' is counted wherever it lies (in a comment or a value too), so the count is
// never below the elements TinyXML would read, nested or not.
std::optional<std::size_t> ElementPastTheLimit(std::string_view text) {
  int elements = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '!' && text[i + 1] != '?' &&
        ++elements > kMaxXmlTableElements) {
      return i;
    }
  }
  return std::nullopt;
}

std::string Described(std::string_view description, int line) {
  return std::string(description) + " (line " + std::to_string(line) + ")";
}

} // namespace

std::string XmlTableText(std::span<const std::uint8_t> bytes) {
  // What follows a NUL byte is not part of the text.
  std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
  text.append(kTerminators, '\0');
  return text;
}

bool ParseXmlTable(std::span<const std::uint8_t> bytes, TiXmlDocument& document, const TiXmlElement*& root,
                   std::string& error) {
  root = nullptr;
  const std::string text = XmlTableText(bytes);
  const std::string_view content(text.data(), text.size() - kTerminators);
  if (const std::optional<std::size_t> past = ElementPastTheLimit(content)) {
    error = Described("Error: more than " + std::to_string(kMaxXmlTableElements) + " elements.",
                      LineAt(content, *past));
    return false;
  }
  document.Parse(text.data());
  if (document.Error() && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
    return true; // no elements, an empty table
  }
  if (document.Error()) {
    error = Described(document.ErrorDesc(), document.ErrorRow());
    return false;
  }
  root = document.FirstChildElement();
  return true;
}
