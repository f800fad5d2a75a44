/*
 * Prints an Ini section by section, with the separator and line end it carries, so one routine
 * serves several INI dialects.
 */
#include "tools/formats/IniWriter.h"

namespace tools {

std::string WriteIni(const Ini& ini) {
  // The UTF-8 byte order mark counts as one only at the very start of the text.
  std::string out = ini.byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (const Ini::Section& section : ini.sections) {
    if (!section.name.empty()) {
      out += "[" + section.name + "]" + ini.lineEnd;
    }
    if (!section.comment.empty()) {
      out += "; " + section.comment + ini.lineEnd;
    }
    for (const Ini::Entry& entry : section.entries) {
      out += entry.key + ini.separator + entry.value + ini.lineEnd;
    }
  }
  return out;
}

Ini SampleCameraIni() {
  Ini ini;
  const char* const sections[] = {"Target_Offset", "Camera_Offset", "FPS_Offset", "TopDown_Offset"};
  // Runs on across the sections: the first gets 0, 7 and 14, the last 63, 70 and 77, so no two
  // keys share a value.
  int value = 0;
  for (const char* name : sections) {
    Ini::Section section{name, "", {}};
    for (const char* key : {"OffsetX", "OffsetY", "OffsetZ"}) {
      section.entries.push_back({key, std::to_string(value)});
      value += 7;
    }
    ini.sections.push_back(std::move(section));
  }
  return ini;
}

} // namespace tools
