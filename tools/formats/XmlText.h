#pragma once

#include <string>

namespace tools {

// The start of the XML files the game reads: the declaration, then the root element
// opened on a line of its own.
inline std::string XmlDocumentStart(const std::string& rootName) {
  return "<?xml version=\"1.0\" ?>\n<" + rootName + ">\n";
}

// The root element closed.
inline std::string XmlDocumentEnd(const std::string& rootName) {
  return "</" + rootName + ">\n";
}

} // namespace tools
