/*
 * Builds a whole file package in memory: prefix, bank table, sound table, then the file data at
 * block boundaries. Start blocks are fixed first, because the tables store them, and the bytes are
 * copied in last.
 */
#include "tools/streaming/SndFilePackageWriter.h"

#include <algorithm>

#include "platform/system/ByteWriter.h"
#include "sound/core/streaming/SndFilePackageFormat.h"

namespace quill::tools {

namespace {

struct Placed {
  // Points into the caller's vector, so it is valid only while WriteFilePackage runs.
  const SndPackageFile* file;
  uint32_t startBlock;
};

void WriteTable(plat::ByteWriter& out, std::vector<Placed> table, uint32_t blockSize) {
  // Sorts a by-value copy by file ID, then language; the data stays in input order, banks first.
  std::sort(table.begin(), table.end(), [](const Placed& a, const Placed& b) {
    return a.file->fileId != b.file->fileId ? a.file->fileId < b.file->fileId
                                            : a.file->languageId < b.file->languageId;
  });
  out.U32(static_cast<uint32_t>(table.size()));
  for (const Placed& p : table) {
    out.U32(p.file->fileId)
        .U32(blockSize)
        .U64(p.file->bytes.size())
        .U32(p.startBlock)
        .U32(p.file->languageId);
  }
}

} // namespace

std::vector<uint8_t> WriteFilePackage(const std::vector<SndPackageFile>& files, uint32_t blockSize) {
  std::vector<Placed> banks;
  std::vector<Placed> sounds;
  for (const SndPackageFile& file : files) {
    (file.isBank ? banks : sounds).push_back({&file, 0});
  }
  // Must equal what WriteTable emits: a 4-byte count and 24 bytes per entry, so 52 for two banks.
  // An empty table takes no bytes, not even a count.
  const uint32_t bankTableSize =
      banks.empty() ? 0 : 4 + kSndPackageEntrySize * static_cast<uint32_t>(banks.size());
  const uint32_t soundTableSize =
      sounds.empty() ? 0 : 4 + kSndPackageEntrySize * static_cast<uint32_t>(sounds.size());
  const uint64_t headerEnd = kSndPackagePrefixSize + uint64_t{bankTableSize} + soundTableSize;

  // Place the data after the header, each file at the next whole block.
  uint64_t at = (headerEnd + blockSize - 1) / blockSize * blockSize;
  auto place = [&](std::vector<Placed>& table) {
    for (Placed& p : table) {
      p.startBlock = static_cast<uint32_t>(at / blockSize);
      // Rounds up to whole blocks: 5000 bytes with 2048-byte blocks advance by 6144. An empty file
      // advances by nothing and shares its start block with the next.
      at += (p.file->bytes.size() + blockSize - 1) / blockSize * blockSize;
    }
  };
  place(banks);
  place(sounds);

  plat::ByteWriter out;
  out.Bytes("QFPK", 4)
      .U32(kSndPackagePrefixSize - 8 + bankTableSize + soundTableSize)
      .U32(kSndPackageVersion)
      .U32(bankTableSize)
      .U32(soundTableSize);
  if (!banks.empty()) {
    WriteTable(out, banks, blockSize);
  }
  if (!sounds.empty()) {
    WriteTable(out, sounds, blockSize);
  }
  std::vector<uint8_t> bytes = out.Take();
  // Zero-fills the gap after the header and sizes the buffer for the copies below.
  bytes.resize(at, 0);
  for (const auto* table : {&banks, &sounds}) {
    for (const Placed& p : *table) {
      std::copy(p.file->bytes.begin(), p.file->bytes.end(),
                bytes.begin() + uint64_t{p.startBlock} * blockSize);
    }
  }
  return bytes;
}

std::vector<uint8_t> PatternBytes(uint64_t offset, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) {
    const uint64_t at = offset + i;
    // The second term breaks the 256-byte period of the first: byte 0 is 0, byte 256 is 1.
    bytes[i] = static_cast<uint8_t>(at * 7 + at / 251);
  }
  return bytes;
}

} // namespace quill::tools
