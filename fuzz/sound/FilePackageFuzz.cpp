// Reads the input as a whole file package: the prefix, then both tables, each entry
// checked against the input's size. Every entry a reader accepts must lie inside the
// package, past its tables, in blocks of a power-of-two size, and be found again by its
// own key.
#include "sound/core/streaming/SndFilePackageFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> package(data, size);
  if (size < kSndPackagePrefixSize) {
    SndPackageLayout layout;
    if (SndReadPackagePrefix(package, size, layout) == SND_Success) {
      __builtin_trap();
    }
    return 0;
  }
  SndPackageLayout layout;
  if (SndReadPackagePrefix(package.first(kSndPackagePrefixSize), size, layout) != SND_Success) {
    return 0;
  }
  if (uint64_t{kSndPackagePrefixSize} + layout.TablesSize() > size) {
    __builtin_trap(); // the prefix promised tables the file does not hold
  }
  std::vector<SndFilePackageEntry> entries(layout.MaxEntries());
  SndFilePackageTable banks;
  SndFilePackageTable sounds;
  if (SndReadPackageTables(package.subspan(kSndPackagePrefixSize, layout.TablesSize()), layout, size,
                           entries.data(), banks, sounds) != SND_Success) {
    return 0;
  }
  if (uint64_t{banks.count} + sounds.count > entries.size()) {
    __builtin_trap();
  }
  for (const SndFilePackageTable* table : {&banks, &sounds}) {
    for (uint32_t i = 0; i < table->count; ++i) {
      const SndFilePackageEntry& e = table->entries[i];
      const uint64_t start = uint64_t{e.startBlock} * e.blockSize;
      const bool inHeader = e.fileSize != 0 && start < kSndPackagePrefixSize + layout.TablesSize();
      if (e.blockSize == 0 || (e.blockSize & (e.blockSize - 1)) != 0 || inHeader ||
          start + e.fileSize > size || table->Find(e.fileId, e.languageId) != &e) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
