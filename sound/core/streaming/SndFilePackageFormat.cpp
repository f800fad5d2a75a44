#include "sound/core/streaming/SndFilePackageFormat.h"

#include <algorithm>

#include "platform/system/ByteReader.h"

namespace {

constexpr uint8_t kTag[4] = {'Q', 'F', 'P', 'K'};

bool Before(const SndFilePackageEntry& a, uint32_t fileId, uint32_t languageId) {
  return a.fileId < fileId || (a.fileId == fileId && a.languageId < languageId);
}

// Blocks are the sectors or pages a package is laid out in, always a power of two. A
// device reads a file only in blocks that divide its granularity, so a package of any
// other block size would load and then fail each open of its files, with no plain file
// to fall back on.
bool IsPowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

bool ReadTable(plat::ByteReader& reader, uint32_t tableSize, uint64_t headerEnd, uint64_t packageSize,
               SndFilePackageEntry* entries, SndFilePackageTable& out) {
  out = SndFilePackageTable{};
  if (tableSize == 0) {
    return true;
  }
  plat::ByteReader table;
  uint32_t count = 0;
  if (!reader.Sub(tableSize, table) || !table.U32(count) || !table.CanHold(count, kSndPackageEntrySize) ||
      table.Remaining() != uint64_t{count} * kSndPackageEntrySize) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SndFilePackageEntry& entry = entries[i];
    table.U32(entry.fileId);
    table.U32(entry.blockSize);
    table.U64(entry.fileSize);
    table.U32(entry.startBlock);
    table.U32(entry.languageId);
    if (!table.Ok() || !IsPowerOfTwo(entry.blockSize)) {
      return false;
    }
    const uint64_t start = uint64_t{entry.startBlock} * entry.blockSize; // both 32-bit: no overflow
    if (start > packageSize || entry.fileSize > packageSize - start) {
      return false;
    }
    if (entry.fileSize != 0 && start < headerEnd) {
      return false; // its bytes would be the header's own: no media
    }
    if (i > 0 && !Before(entries[i - 1], entry.fileId, entry.languageId)) {
      return false; // unsorted or duplicate: the search would miss entries
    }
  }
  out.count = count;
  out.entries = entries;
  return true;
}

} // namespace

const SndFilePackageEntry* SndFilePackageTable::Find(uint32_t fileId, uint32_t languageId) const {
  const SndFilePackageEntry* const end = entries + count;
  const SndFilePackageEntry* const found = std::lower_bound(
      entries, end, 0, [&](const SndFilePackageEntry& e, int) { return Before(e, fileId, languageId); });
  if (found == end || found->fileId != fileId || found->languageId != languageId) {
    return nullptr;
  }
  return found;
}

SNDRESULT SndReadPackagePrefix(std::span<const uint8_t> prefix, uint64_t packageSize, SndPackageLayout& out) {
  out = SndPackageLayout{};
  plat::ByteReader reader(prefix);
  uint8_t tag[4] = {};
  uint32_t headerSize = 0;
  uint32_t version = 0;
  uint32_t bankSize = 0;
  uint32_t soundSize = 0;
  reader.Bytes(tag, sizeof tag);
  reader.U32(headerSize);
  reader.U32(version);
  reader.U32(bankSize);
  reader.U32(soundSize);
  if (!reader.Ok() || !std::equal(tag, tag + 4, kTag) || version != kSndPackageVersion) {
    return SND_BadMediaHeader;
  }
  const uint64_t tables = uint64_t{bankSize} + soundSize;
  // The header size counts the version and both sizes (12 bytes) and the tables.
  if (uint64_t{headerSize} != tables + 12 || headerSize > kSndPackageMaxHeaderSize ||
      uint64_t{headerSize} + 8 > packageSize) {
    return SND_BadMediaHeader;
  }
  out.bankTableSize = bankSize;
  out.soundTableSize = soundSize;
  return SND_Success;
}

SNDRESULT SndReadPackageTables(std::span<const uint8_t> tables, const SndPackageLayout& layout,
                               uint64_t packageSize, SndFilePackageEntry* entries,
                               SndFilePackageTable& bankTable, SndFilePackageTable& soundTable) {
  bankTable = SndFilePackageTable{};
  soundTable = SndFilePackageTable{};
  if (tables.size() != layout.TablesSize()) {
    return SND_BadMediaHeader;
  }
  plat::ByteReader reader(tables);
  const uint64_t headerEnd = uint64_t{kSndPackagePrefixSize} + layout.TablesSize();
  SndFilePackageTable bank;
  if (!ReadTable(reader, layout.bankTableSize, headerEnd, packageSize, entries, bank)) {
    return SND_BadMediaHeader;
  }
  SndFilePackageTable sound;
  if (!ReadTable(reader, layout.soundTableSize, headerEnd, packageSize, entries + bank.count, sound)) {
    return SND_BadMediaHeader;
  }
  bankTable = bank;
  soundTable = sound;
  return SND_Success;
}
