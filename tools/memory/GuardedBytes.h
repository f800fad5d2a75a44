#pragma once
// Bytes laid right before a page that nothing may touch, for the tests and fuzzing of
// readers that hand their bytes to a library of the system: the sanitizers see only what
// the project's own code does, so a read such a library makes past the end of a block
// goes unseen unless it faults. A read past the bytes placed here faults at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tools {

class GuardedBytes {
public:
  // Room for up to `capacity` bytes.
  explicit GuardedBytes(std::size_t capacity);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  // Copies `bytes` so that their last byte is the last one before the guard page;
  // returns where they start (the previous placement is overwritten).
  const std::uint8_t* Place(std::span<const std::uint8_t> bytes);
  const char* Place(std::string_view text);

private:
  std::uint8_t* base_ = nullptr;
  std::size_t committed_ = 0; // the accessible bytes before the guard
};

} // namespace tools
