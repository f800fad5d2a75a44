#include "game/level/LevelObjectNames.h"

#include "platform/system/File.h"
#include "platform/system/MessageBox.h"

#include <tinyxml.h>

bool ReadLevelObjectNames(std::span<const std::uint8_t> bytes, LevelObjectNames& out, std::string& error) {
  out.clear();
  // TinyXML reads a NUL-terminated text: what follows a NUL byte is not part of it.
  const std::string text(bytes.begin(), bytes.end());
  TiXmlDocument document;
  document.Parse(text.c_str());
  if (document.Error() && document.ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
    return true; // no elements, no names
  }
  if (document.Error()) {
    error = std::string(document.ErrorDesc()) + " (line " + std::to_string(document.ErrorRow()) + ")";
    return false;
  }
  const TiXmlElement* const root = document.FirstChildElement();
  if (root == nullptr) {
    return true;
  }
  for (const TiXmlElement* object = root->FirstChildElement("object"); object != nullptr;
       object = object->NextSiblingElement("object")) {
    const char* const name = object->GetText();
    out.push_back(name != nullptr ? std::optional<std::string>(name) : std::nullopt);
  }
  return true;
}

LevelObjectNames LoadLevelObjectNames(std::string_view path) {
  LevelObjectNames names;
  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    return names;
  }
  std::string error;
  if (!ReadLevelObjectNames(*bytes, names, error)) {
    plat::ShowMessageBox("Error", "Level object table \"" + std::string(path) + "\" is damaged: " + error,
                         plat::kMessageBoxOk);
  }
  return names;
}
