#include "game/level/XmlTable.h"

#include <tinyxml.h>

bool ParseXmlTable(std::span<const std::uint8_t> bytes, TiXmlDocument& document, const TiXmlElement*& root,
                   std::string& error) {
  root = nullptr;
  // TinyXML reads a NUL-terminated text: what follows a NUL byte is not part of it.
  const std::string text(bytes.begin(), bytes.end());
  document.Parse(text.c_str());
  if (document.Error() && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
    return true; // no elements, an empty table
  }
  if (document.Error()) {
    error = std::string(document.ErrorDesc()) + " (line " + std::to_string(document.ErrorRow()) + ")";
    return false;
  }
  root = document.FirstChildElement();
  return true;
}
