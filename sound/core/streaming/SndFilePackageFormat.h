#pragma once
// The file-package header as it lies in the file, and its bounds-checked reader.
//
// Layout, little-endian:
//   0  "QFPK"
//   4  u32 header size: the bytes from offset 8 to the end of the two tables
//   8  u32 version (1)
//   12 u32 bank table size in bytes (0: no bank table)
//   16 u32 sound-file table size in bytes (0: no table)
//   20 bank table, then sound-file table; each a u32 count and count entries of 24 bytes:
//      file ID, block size, file size (u64), start block, language ID; sorted by
//      file ID, then language ID. A file lies at start block × block size, past the
//      tables; block sizes are powers of two.

#include <cstdint>
#include <span>

#include "sound/core/SndTypes.h"

inline constexpr uint32_t kSndPackagePrefixSize = 20;
inline constexpr uint32_t kSndPackageVersion = 1;
inline constexpr uint32_t kSndPackageEntrySize = 24;
// Headers beyond this are refused, whatever the file claims.
inline constexpr uint32_t kSndPackageMaxHeaderSize = 16u * 1024 * 1024;

struct SndFilePackageEntry {
  uint32_t fileId = 0;
  uint32_t blockSize = 0;
  uint64_t fileSize = 0;
  uint32_t startBlock = 0;
  uint32_t languageId = 0;
};

struct SndFilePackageTable {
  uint32_t count = 0;
  const SndFilePackageEntry* entries = nullptr;

  // Binary search on (file ID, language ID); null when absent.
  const SndFilePackageEntry* Find(uint32_t fileId, uint32_t languageId) const;
};

struct SndPackageLayout {
  uint32_t bankTableSize = 0;
  uint32_t soundTableSize = 0;
  uint32_t TablesSize() const { return bankTableSize + soundTableSize; }
  uint32_t MaxEntries() const { return TablesSize() / kSndPackageEntrySize; }
};

// Reads the fixed start of a package of `packageSize` bytes. 7 for a malformed header
// (wrong tag or version, sizes that disagree or pass the end of the file).
[[nodiscard]] SNDRESULT SndReadPackagePrefix(std::span<const uint8_t> prefix, uint64_t packageSize,
                                             SndPackageLayout& out);

// Reads both tables from the bytes that follow the prefix into `entries` (room for
// layout.MaxEntries()); every count, order, block size and file extent is checked
// against the package. SND_BadMediaHeader when anything is wrong.
[[nodiscard]] SNDRESULT SndReadPackageTables(std::span<const uint8_t> tables, const SndPackageLayout& layout,
                                             uint64_t packageSize, SndFilePackageEntry* entries,
                                             SndFilePackageTable& bankTable, SndFilePackageTable& soundTable);
