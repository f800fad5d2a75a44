/*
 * Manages address space in whole pages on top of mmap, mprotect and munmap. VmAllocate and VmFree
 * sort requests by type, PageRange widens them to whole pages, and a process-wide registry records
 * the size of each reservation under its base. The registry is needed because a release passes no
 * size, and because mprotect and a fixed mmap would act on any mapping in the process, not just
 * those made here. Commit and VmFree hold its mutex across both the check and the system call, so
 * a range cannot be released between the two.
 */
#include "platform/system/VirtualMemory.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace plat {
namespace {

struct Range {
  std::uintptr_t begin;
  std::size_t size;
};

// Every reservation made here, base to size: release needs the size, commit and
// decommit check that their pages lie in one.
struct Reservations {
  std::mutex mutex;
  std::map<std::uintptr_t, std::size_t> sizes;

  // Matches an exact base only; an address inside a reservation gives nothing. The caller holds
  // the mutex, as for Hold.
  std::optional<std::size_t> SizeAt(std::uintptr_t base) const {
    const auto found = sizes.find(base);
    return found != sizes.end() ? std::optional(found->second) : std::nullopt;
  }
  bool Hold(const Range& range) const {
    // upper_bound gives the first reservation that starts above the range, so the one before it is
    // the only one that can contain it.
    auto after = sizes.upper_bound(range.begin);
    if (after == sizes.begin()) {
      return false;
    }
    const auto& [base, size] = *--after;
    const std::size_t offset = range.begin - base;
    // Subtracting instead of adding keeps the test free of overflow. In a reservation of 0x4000
    // bytes, a range at offset 0x3000 fits with 0x1000 bytes but not with 0x2000.
    return offset <= size && range.size <= size - offset;
  }
};

// Never destroyed: pools may give their memory back from static destructors.
Reservations& Registry() {
  static auto* const registry = new Reservations;
  return *registry;
}

// The whole pages covering [address, address + size), or nothing when that overflows.
std::optional<Range> PageRange(std::uintptr_t address, std::size_t size) {
  const std::size_t page = VmPageSize();
  const std::uintptr_t begin = address / page * page;
  const std::size_t offset = address - begin;
  // Checked before the sum below is formed, which could otherwise wrap to a small size.
  if (size > SIZE_MAX - offset - (page - 1)) {
    return std::nullopt;
  }
  // With 0x1000-byte pages, address 0x1FF0 and size 0x20 give begin 0x1000, offset 0xFF0 and total
  // 0x2000: two pages, because the bytes straddle a boundary.
  const std::size_t total = (offset + size + page - 1) / page * page;
  if (total > UINTPTR_MAX - begin) {
    return std::nullopt;
  }
  return Range{begin, total};
}

std::optional<int> Protection(std::uint32_t protect) {
  switch (protect) {
  case kVmNoAccess:
    return PROT_NONE;
  case kVmReadOnly:
    return PROT_READ;
  case kVmReadWrite:
  case kVmExecuteReadWrite:
    return PROT_READ | PROT_WRITE;
  default:
    return std::nullopt;
  }
}

void* Map(std::uintptr_t at, std::size_t size, int protection, int extraFlags) {
  // MAP_NORESERVE keeps large reservations from claiming swap space for pages that may never be
  // committed.
  void* const mapped = mmap(reinterpret_cast<void*>(at), size, protection,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | extraFlags, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

void* Reserve(std::uintptr_t address, std::size_t size, int protection) {
  const std::optional<Range> range = PageRange(address, size);
  if (!range) {
    return nullptr;
  }
  void* mapped = nullptr;
  if (address == 0) {
    mapped = Map(0, range->size, protection, 0);
  } else {
    // Unlike MAP_FIXED, this flag makes mmap fail when something already occupies the range,
    // instead of replacing it.
    mapped = Map(range->begin, range->size, protection, MAP_FIXED_NOREPLACE);
    // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
    if (mapped != nullptr && reinterpret_cast<std::uintptr_t>(mapped) != range->begin) {
      munmap(mapped, range->size);
      mapped = nullptr;
    }
  }
  if (mapped != nullptr) {
    Reservations& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    registry.sizes[reinterpret_cast<std::uintptr_t>(mapped)] = range->size;
  }
  return mapped;
}

void* Commit(std::uintptr_t address, std::size_t size, int protection) {
  const std::optional<Range> range = PageRange(address, size);
  if (!range) {
    return nullptr;
  }
  Reservations& registry = Registry();
  const std::lock_guard lock(registry.mutex);
  // mprotect changes access only, so pages committed earlier keep their contents, and untouched
  // anonymous pages read as zero.
  if (!registry.Hold(*range) ||
      mprotect(reinterpret_cast<void*>(range->begin), range->size, protection) != 0) {
    return nullptr;
  }
  return reinterpret_cast<void*>(range->begin);
}

} // namespace

std::size_t VmPageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void* VmAllocate(void* address, std::size_t size, std::uint32_t type, std::uint32_t protect) {
  // The protection is checked for every type, so a plain reserve with an unknown one is refused
  // even though its pages start out inaccessible.
  const std::optional<int> protection = Protection(protect);
  if (size == 0 || !protection) {
    return nullptr;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  switch (type) {
  case kVmReserve:
    return Reserve(at, size, PROT_NONE);
  case kVmReserveCommit:
    return Reserve(at, size, *protection);
  case kVmCommit:
    return at == 0 ? Reserve(0, size, *protection) : Commit(at, size, *protection);
  default:
    return nullptr;
  }
}

bool VmFree(void* address, std::size_t size, std::uint32_t freeType) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  Reservations& registry = Registry();
  const std::lock_guard lock(registry.mutex);
  switch (freeType) {
  case kVmRelease: {
    const std::optional<std::size_t> reserved = registry.SizeAt(at);
    if (size != 0 || !reserved || munmap(address, *reserved) != 0) {
      return false;
    }
    // Erased under the same lock as the munmap: a Reserve that is handed this address again can
    // register it only afterwards, so its new entry is not the one removed.
    registry.sizes.erase(at);
    return true;
  }
  case kVmDecommit: {
    std::optional<Range> range;
    if (size == 0) {
      if (const std::optional<std::size_t> reserved = registry.SizeAt(at)) {
        range = Range{at, *reserved};
      }
    } else {
      range = PageRange(at, size);
      // MAP_FIXED below replaces whatever lies in the range, so one that is not wholly inside a
      // reservation must be dropped here.
      if (range && !registry.Hold(*range)) {
        range.reset();
      }
    }
    // A fresh inaccessible mapping over the pages drops them and their contents at once.
    return range && Map(range->begin, range->size, PROT_NONE, MAP_FIXED) != nullptr;
  }
  default:
    return false;
  }
}

} // namespace plat
