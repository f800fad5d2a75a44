#pragma once

#include "engine/base/FileNotice.h"
#include "platform/system/File.h"
#include "platform/system/MessageBox.h"

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlElement;

// The game's XML tables (level object names, spawn waves) are read alike: the text is
// parsed whole, an empty text is an empty table, and only a text that is not
// well-formed, or that holds more elements than a table may, is damaged. The text ends
// at its first NUL byte.

// The most elements a table may hold: TinyXML reads nested elements by nested calls,
// and a table of this many nested ones still leaves the game most of its stack.
inline constexpr int kMaxXmlTableElements = 10000;

// The text ParseXmlTable hands TinyXML for `bytes`: every byte TinyXML may read,
// terminators included.
std::string XmlTableText(std::span<const std::uint8_t> bytes);

// Parses `bytes` into `document`; `root` receives its first element, null when there is
// none (an empty table). False, with `error` set to the parser's description and line,
// when the text is not well-formed or holds more than kMaxXmlTableElements elements.
bool ParseXmlTable(std::span<const std::uint8_t> bytes, TiXmlDocument& document, const TiXmlElement*& root,
                   std::string& error);

// The table of the file at `path` as `read` makes it; empty when the file is missing
// or cannot be read, which is noted with `goesOn` (what the game does without it), and
// after an "Error" box naming it (`what` "path" is damaged: ...) when `read` fails.
template <class Table>
Table LoadXmlTable(std::string_view path, const char* what, const char* goesOn,
                   bool (*read)(std::span<const std::uint8_t>, Table&, std::string&)) {
  Table table;
  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    NoteUnusableFile(path, UnreadableFileReason(errno) + goesOn);
    return table;
  }
  std::string error;
  if (!read(*bytes, table, error)) {
    plat::ShowMessageBox("Error", std::string(what) + " \"" + std::string(path) + "\" is damaged: " + error,
                         plat::kMessageBoxOk);
  }
  return table;
}
