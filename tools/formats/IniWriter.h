#pragma once

#include <string>
#include <vector>

namespace tools {

// A settings file in INI form as written: a "[name]" line per section, then its
// "key=value" lines. A section with an empty name is written without its header line,
// so its keys come before any header.
struct Ini {
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::string comment; // a "; comment" line after the header when not empty
    std::vector<Entry> entries;
  };

  std::vector<Section> sections;
  std::string separator = "=";
  std::string lineEnd = "\n";
  bool byteOrderMark = false;
};

std::string WriteIni(const Ini& ini);

// "Camera.ini" as the game reads it: the four offset sections, each with OffsetX,
// OffsetY and OffsetZ in whole units.
Ini SampleCameraIni();

} // namespace tools
