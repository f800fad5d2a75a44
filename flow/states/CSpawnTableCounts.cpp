/*
 * Counts the waves of each level directly from the spawn table's XML, without the spawn manager.
 */
#include "flow/states/CSpawnTableCounts.h"

#include "platform/system/File.h"

#include <tinyxml.h>

#include <string>

void CSpawnTableCounts::Init() {
  const auto bytes = plat::ReadWholeFile(kSpawnTable);
  // An unreadable file clears the counts, so that those of an earlier Init do not linger.
  if (!bytes) {
    waves_.clear();
    return;
  }
  waves_ = Count(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::vector<std::uint32_t> CSpawnTableCounts::Count(std::string_view xml) {
  std::vector<std::uint32_t> waves;
  // The parser reads a terminated string: text past an embedded zero is not read.
  const std::string text(xml);
  TiXmlDocument document;
  document.Parse(text.c_str());
  // Malformed XML gives no levels at all instead of a partial list.
  if (document.Error()) {
    return waves;
  }
  const TiXmlElement* const root = document.FirstChildElement();
  if (root == nullptr) {
    return waves;
  }
  for (const TiXmlElement* level = root->FirstChildElement("Level"); level != nullptr;
       level = level->NextSiblingElement("Level")) {
    std::uint32_t count = 0;
    for (const TiXmlElement* wave = level->FirstChildElement("Wave"); wave != nullptr;
         wave = wave->NextSiblingElement("Wave")) {
      ++count;
    }
    // A level without waves still adds its 0, which keeps indexes in step with the file: levels of
    // 3, 0 and 2 waves give 3, 0, 2.
    waves.push_back(count);
  }
  return waves;
}
