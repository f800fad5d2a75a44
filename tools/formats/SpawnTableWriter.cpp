/*
 * Turns a spawn table held in memory into XML text, built up in one string that the caller gets
 * back; no file is touched here.
 */
#include "tools/formats/SpawnTableWriter.h"

#include "tools/formats/XmlText.h"

#include <cstdio>

namespace tools {
namespace {

// Enough digits to read back the same float.
std::string FloatText(float value) {
  char text[32];
  // Nine significant digits are what a float needs: 60.0f gives "60" and 0.1f gives "0.100000001".
  // The longest finite result, such as "-1.17549435e-38", fits the buffer easily.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

} // namespace

std::string WriteSpawnTable(const SpawnTableFile& table, const std::string& rootName) {
  std::string out = XmlDocumentStart(rootName);
  for (const auto& level : table.levels) {
    out += "  <Level>\n";
    for (const SpawnTableFile::Wave& wave : level) {
      out += "    <Wave time=\"" + FloatText(wave.time) + "\" min=\"" + std::to_string(wave.min) + "\">\n";
      for (const SpawnTableFile::Retiree& retiree : wave.retirees) {
        out += "      <Retiree entrance=\"" + std::to_string(retiree.entrance) + "\" type=\"" +
               std::to_string(retiree.type) + "\" />\n";
      }
      out += "    </Wave>\n";
    }
    out += "  </Level>\n";
  }
  out += XmlDocumentEnd(rootName);
  return out;
}

} // namespace tools
