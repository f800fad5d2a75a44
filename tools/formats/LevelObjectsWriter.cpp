/*
 * Writes the names between the root tags from XmlText.h, escaping each one as element text.
 */
#include "tools/formats/LevelObjectsWriter.h"

#include "tools/formats/XmlText.h"

namespace tools {
namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // One pass over the input, so the "&" of an entity just written is not escaped again: "a<b"
    // becomes "a&lt;b".
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace

std::string WriteLevelObjectNames(const std::vector<std::optional<std::string>>& names,
                                  const std::string& rootName) {
  std::string out = XmlDocumentStart(rootName);
  for (const auto& name : names) {
    // A present but empty string gives an open and a close tag, unlike a missing one.
    out += name ? "  <object>" + Escaped(*name) + "</object>\n" : "  <object />\n";
  }
  out += XmlDocumentEnd(rootName);
  return out;
}

} // namespace tools
