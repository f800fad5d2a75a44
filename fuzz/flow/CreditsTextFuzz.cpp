// Feeds the input to the credits reader as the credits file and checks what the credits
// screen relies on: every line it makes holds at most 63 characters, a heading is always
// a text line, and the entries never outnumber the lines the text could hold.
#include "flow/states/CreditsText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = SplitCreditsLines(text);
  for (const auto& line : lines) {
    if (line.size() > kCreditsLineLength) {
      __builtin_trap();
    }
  }
  const auto entries = ParseCreditsText(text);
  std::size_t pictures = 0;
  for (const CreditsEntry& entry : entries) {
    if (entry.kind != CreditsEntry::Kind::Line && (entry.heading || !entry.text.empty())) {
      __builtin_trap();
    }
    if (entry.text.size() > kCreditsLineLength) {
      __builtin_trap();
    }
    for (const CreditsPicture& picture : entry.pictures) {
      if (picture.file.size() > kCreditsLineLength) {
        __builtin_trap();
      }
    }
    pictures += entry.pictures.size();
  }
  // A block takes one line to open and three per picture.
  if (entries.size() > lines.size() || pictures * 3 > lines.size()) {
    __builtin_trap();
  }
  return 0;
}
