#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// Allocation types (may be combined).
inline constexpr std::uint32_t kVmCommit = 0x1000;
inline constexpr std::uint32_t kVmReserve = 0x2000;
inline constexpr std::uint32_t kVmReserveCommit = kVmReserve | kVmCommit;
// Free types (exactly one).
inline constexpr std::uint32_t kVmDecommit = 0x4000;
inline constexpr std::uint32_t kVmRelease = 0x8000;
// Protections. Nothing here runs generated code, so execute-read-write gives read-write.
inline constexpr std::uint32_t kVmNoAccess = 0x01;
inline constexpr std::uint32_t kVmReadOnly = 0x02;
inline constexpr std::uint32_t kVmReadWrite = 0x04;
inline constexpr std::uint32_t kVmExecuteReadWrite = 0x40;

// The system's page size, the unit of everything below.
std::size_t VmPageSize();

// Reserves address space, commits pages of it, or both; sizes are rounded up to whole
// pages and a given address down to its page.
// - Reserve: at `address` when given (the range must be free), anywhere when null. The
//   pages are inaccessible until committed. Returns the reservation's base.
// - Commit with an address: the pages must lie in one reservation; they become
//   accessible with `protect`, zero-filled if they were not committed before (committed
//   ones keep their contents). Returns the first page.
// - Commit with a null address: reserves and commits at once.
// Returns null on any failure: size 0, an unknown type or protection, a range outside
// every reservation, an address already in use, no memory.
void* VmAllocate(void* address, std::size_t size, std::uint32_t type, std::uint32_t protect);

// - Release: `address` must be a reservation's base and `size` 0; frees the whole
//   reservation.
// - Decommit: the pages covering [address, address + size) go back to the system and
//   become inaccessible (zero-filled when committed again); size 0 with a reservation's
//   base decommits all of it. The range must lie in one reservation.
// False, changing nothing, on anything else.
bool VmFree(void* address, std::size_t size, std::uint32_t freeType);

} // namespace plat
