#pragma once
// TinyXML is a library of the system, which the sanitizers do not watch: a read it makes
// past the text the reader hands it is seen only when it happens to meet another
// block's red zone, and is missed when the bytes after the reader's copy are zeros. So
// the XML targets also parse that text laid right before a page that faults when
// touched, which catches every such read on the input that makes it.

#include "game/level/XmlTable.h"
#include "tools/memory/GuardedBytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <tinyxml.h>

namespace quill::fuzz {

inline void ParseXmlTableTextGuarded(std::span<const std::uint8_t> input) {
  // Larger than any input the targets are given.
  constexpr std::size_t kCapacity = 1 << 20;
  static ::tools::GuardedBytes guarded(kCapacity);
  const std::string text = XmlTableText(input);
  if (text.size() > kCapacity) {
    return;
  }
  TiXmlDocument document;
  document.Parse(guarded.Place(text));
}

} // namespace quill::fuzz
