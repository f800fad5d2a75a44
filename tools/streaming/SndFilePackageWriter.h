#pragma once
// Writes file packages for tests: each file's bytes placed at a whole block, the two
// look-up tables sorted as readers expect.

#include <cstdint>
#include <vector>

namespace quill::tools {

struct SndPackageFile {
  uint32_t fileId = 0;
  uint32_t languageId = 0;
  bool isBank = false;
  std::vector<uint8_t> bytes;
};

// `blockSize` must be at least 1.
std::vector<uint8_t> WriteFilePackage(const std::vector<SndPackageFile>& files, uint32_t blockSize);

// Bytes that show their own position: byte i is (i * 7 + i / 251) mod 256, so a
// misplaced, repeated or missing run shows in a compare.
std::vector<uint8_t> PatternBytes(uint64_t offset, uint32_t size);

} // namespace quill::tools
