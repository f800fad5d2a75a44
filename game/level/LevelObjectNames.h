#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The level's object-name table: entry i names the mesh (under "../resources/Levels/")
// of every placement of type i. An "object" element without text is an entry without a
// name.
using LevelObjectNames = std::vector<std::optional<std::string>>;

inline constexpr const char* kLevelObjectNamesPath = "../Resources/Scripts/LevelObjects.xml";

// The texts of the "object" children of the document's first element, in document
// order (the root's name and every attribute are passed over). False, with an empty
// table and `error` set, when the text is not well-formed XML.
bool ReadLevelObjectNames(std::span<const std::uint8_t> bytes, LevelObjectNames& out, std::string& error);

// The table of the file at `path`; empty when the file is missing or unreadable (noted
// once on standard error), and after an "Error" box naming it when the file is not
// well-formed.
LevelObjectNames LoadLevelObjectNames(std::string_view path);
