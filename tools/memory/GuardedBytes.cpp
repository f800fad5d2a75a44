/*
 * Lays bytes flush against the end of a committed range whose next page is only reserved. The
 * constructor sizes the range once and each Place reuses it, so a pointer from an earlier call
 * then sees the new bytes; failures abort.
 */
#include "tools/memory/GuardedBytes.h"

#include "platform/system/VirtualMemory.h"

#include <cstdlib>
#include <cstring>

namespace tools {

GuardedBytes::GuardedBytes(std::size_t capacity) {
  const std::size_t page = plat::VmPageSize();
  // Rounds up to whole pages: with pages of 4096 bytes, 5000 becomes 8192.
  committed_ = (capacity + page - 1) / page * page;
  if (committed_ == 0) {
    committed_ = page;
  }
  // The page after the committed ones stays reserved only: inaccessible.
  base_ = static_cast<std::uint8_t*>(
      plat::VmAllocate(nullptr, committed_ + page, plat::kVmReserve, plat::kVmReadWrite));
  if (base_ == nullptr ||
      plat::VmAllocate(base_, committed_, plat::kVmCommit, plat::kVmReadWrite) == nullptr) {
    std::abort();
  }
}

GuardedBytes::~GuardedBytes() {
  plat::VmFree(base_, 0, plat::kVmRelease);
}

const std::uint8_t* GuardedBytes::Place(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > committed_) {
    std::abort();
  }
  // Empty input yields the guard page's own address.
  std::uint8_t* const start = base_ + committed_ - bytes.size();
  if (!bytes.empty()) {
    std::memcpy(start, bytes.data(), bytes.size());
  }
  return start;
}

const char* GuardedBytes::Place(std::string_view text) {
  return reinterpret_cast<const char*>(
      Place(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

} // namespace tools
