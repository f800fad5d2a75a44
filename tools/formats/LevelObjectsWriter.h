#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

// "LevelObjects.xml" as written: an XML declaration, then a root element holding one
// "object" element per entry, in order, with the entry's text (escaped); an entry
// without text is written as an empty element.
std::string WriteLevelObjectNames(const std::vector<std::optional<std::string>>& names,
                                  const std::string& rootName = "LevelObjects");

} // namespace tools
