// Parses the input as a settings file and asks it for names taken from the input
// itself, so that look-ups meet every kind of header, key and value the parser
// made. Checks the promises callers rely on: the copy is NUL-terminated inside the
// buffer and the count returned is its length. Input: ProfileFuzzInput.h.
#include "platform/system/ProfileFile.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "fuzz/platform/ProfileFuzzInput.h"

namespace {

void CheckCopy(const plat::ProfileDocument& doc, std::string_view section, std::string_view key,
               std::uint32_t size) {
  char buffer[64];
  std::memset(buffer, 0x5A, sizeof buffer);
  const std::uint32_t n = doc.GetString(section, key, "default  ", buffer, size);
  if (size == 0) {
    if (n != 0 || buffer[0] != 0x5A) {
      __builtin_trap();
    }
    return;
  }
  if (n >= size || buffer[n] != '\0' || std::strlen(buffer) != n || buffer[size] != 0x5A) {
    __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  const std::string_view section = quill::fuzz::TakeProfileFuzzName(in);
  const std::string_view key = quill::fuzz::TakeProfileFuzzName(in);
  const plat::ProfileDocument doc = plat::ProfileDocument::Parse(in);
  for (const std::uint32_t bufferSize : {0u, 1u, 2u, 8u, 63u}) {
    CheckCopy(doc, section, key, bufferSize);
  }
  (void)doc.GetInt(section, key, -1);
  if (const auto value = doc.Find(section, key)) {
    (void)plat::ParseProfileInt(*value);
  }
  return 0;
}
