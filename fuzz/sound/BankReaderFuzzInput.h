#pragma once
// The frame of fuzz_bank_reader's input, shared by the target and its seed writer: one
// byte, then the bank. Bits 0-1 choose the load kind, bits 2-4 the block size of the
// stream the bank is also read through. The target's item readers are the tools' test
// readers (tools/sound/SndBankTestItems.h), which read what the seeds write.

#include <cstdint>

#include "sound/core/banks/SndBankFormat.h"

namespace quill::fuzz {

inline constexpr uint32_t kBankFuzzBlockSizes[8] = {1, 2, 3, 16, 61, 64, 512, 4096};

struct BankFuzzFrame {
  SndBankLoadKind kind;
  uint32_t blockSize;
};

inline BankFuzzFrame ReadBankFuzzFrame(uint8_t byte) {
  return {static_cast<SndBankLoadKind>(byte & 3), kBankFuzzBlockSizes[(byte >> 2) & 7]};
}

inline uint8_t BankFuzzFrameByte(SndBankLoadKind kind, uint32_t blockIndex) {
  return static_cast<uint8_t>(static_cast<uint32_t>(kind) | (blockIndex & 7) << 2);
}

} // namespace quill::fuzz
