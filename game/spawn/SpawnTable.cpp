#include "game/spawn/SpawnTable.h"

#include "game/level/XmlTable.h"

#include <tinyxml.h>

#include <cstdlib>
#include <limits>

namespace {

// A whole number as the C runtime's atoi reads it, held to the 32-bit range; 0 when
// the attribute is missing or does not start with a number.
std::int32_t WholeAttribute(const TiXmlElement& element, const char* name) {
  const char* const text = element.Attribute(name);
  if (text == nullptr) {
    return 0;
  }
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// A number as atof reads it; 0 when missing.
float NumberAttribute(const TiXmlElement& element, const char* name) {
  const char* const text = element.Attribute(name);
  return text != nullptr ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

} // namespace

bool ReadSpawnTable(std::span<const std::uint8_t> bytes, SpawnTable& out, std::string& error) {
  out = SpawnTable();
  TiXmlDocument document;
  const TiXmlElement* root = nullptr;
  if (!ParseXmlTable(bytes, document, root, error)) {
    return false;
  }
  if (root == nullptr) {
    return true;
  }
  for (const TiXmlElement* level = root->FirstChildElement("Level"); level != nullptr;
       level = level->NextSiblingElement("Level")) {
    SpawnLevelRecord doors;
    SpawnLevelRecord points;
    for (const TiXmlElement* wave = level->FirstChildElement("Wave"); wave != nullptr;
         wave = wave->NextSiblingElement("Wave")) {
      SpawnWave doorWave;
      doorWave.time = NumberAttribute(*wave, "time");
      doorWave.min = WholeAttribute(*wave, "min");
      SpawnWave pointWave = doorWave;
      for (const TiXmlElement* retiree = wave->FirstChildElement("Retiree"); retiree != nullptr;
           retiree = retiree->NextSiblingElement("Retiree")) {
        SpawnEntry entry;
        entry.entrance = WholeAttribute(*retiree, "entrance");
        entry.type = WholeAttribute(*retiree, "type");
        // No such kind of retiree can be built: it would only count as one to come.
        if (entry.type < 1 || entry.type > 3) {
          continue;
        }
        (entry.entrance >= 0 ? doorWave : pointWave).entries.push_back(entry);
      }
      doors.push_back(std::move(doorWave));
      points.push_back(std::move(pointWave));
    }
    out.doors.push_back(std::move(doors));
    out.spawnPoints.push_back(std::move(points));
  }
  return true;
}

SpawnTable LoadSpawnTable(std::string_view path) {
  return LoadXmlTable<SpawnTable>(path, "Spawn table", "; no wave can be played", &ReadSpawnTable);
}
