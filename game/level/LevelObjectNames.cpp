/*
 * Reads the object-name table from XML, with LoadXmlTable handling the file and
 * ReadLevelObjectNames passed to it as the parser.
 */
#include "game/level/LevelObjectNames.h"

#include "game/level/XmlTable.h"

#include <tinyxml.h>

bool ReadLevelObjectNames(std::span<const std::uint8_t> bytes, LevelObjectNames& out, std::string& error) {
  out.clear();
  TiXmlDocument document;
  const TiXmlElement* root = nullptr;
  if (!ParseXmlTable(bytes, document, root, error)) {
    return false;
  }
  // A document without a root element still counts as read and gives an empty table.
  if (root == nullptr) {
    return true;
  }
  for (const TiXmlElement* object = root->FirstChildElement("object"); object != nullptr;
       object = object->NextSiblingElement("object")) {
    const char* const name = object->GetText();
    // A nameless entry must still be pushed, or later names would shift to the wrong type: with
    // the second of three empty, type 2 still finds the third.
    out.push_back(name != nullptr ? std::optional<std::string>(name) : std::nullopt);
  }
  return true;
}

LevelObjectNames LoadLevelObjectNames(std::string_view path) {
  return LoadXmlTable<LevelObjectNames>(path, "Level object table", "; the level's objects are left out",
                                        &ReadLevelObjectNames);
}
