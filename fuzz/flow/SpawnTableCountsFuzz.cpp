#include "flow/states/CSpawnTableCounts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Counts the levels and waves of a spawn table. Every wave is an element of its own,
// so no count can exceed the input's length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto waves = CSpawnTableCounts::Count(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t total = waves.size();
  for (const std::uint32_t count : waves) {
    total += count;
  }
  if (total > size) {
    __builtin_trap();
  }
  return 0;
}
