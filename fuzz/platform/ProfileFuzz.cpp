// Parses the input as a settings file and asks it for names taken from the input
// itself, so that look-ups meet every kind of header, key and value the parser
// made. Checks the promises callers rely on: the copy is NUL-terminated inside the
// buffer and the count returned is its length.
#include "platform/system/ProfileFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace {

// Takes a name of up to 16 bytes from the front of the input: a length byte, then
// the name.
std::string_view TakeName(std::span<const std::uint8_t>& in) {
  if (in.empty()) {
    return {};
  }
  const std::size_t length = std::min<std::size_t>(in[0] % 17, in.size() - 1);
  const std::string_view name(reinterpret_cast<const char*>(in.data() + 1), length);
  in = in.subspan(1 + length);
  return name;
}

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
  const std::string_view section = TakeName(in);
  const std::string_view key = TakeName(in);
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
