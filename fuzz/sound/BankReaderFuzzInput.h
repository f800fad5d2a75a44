#pragma once
// The frame of fuzz_bank_reader's input, shared by the target and its seed writer: one
// byte, then the bank. Bits 0-1 choose the load kind, bits 2-4 the block size of the
// stream the bank is also read through. The target's item readers are the tools' test
// readers (tools/sound/SndBankTestItems.h), which read what the seeds write; with bit 5
// set, actions and events (types 3 and 4) go to the hierarchy's own readers instead, so
// that action records as an outside tool writes them reach their classes through the
// chunk loop, whole in memory or copied out of the stream's buffer.

#include <cstdint>

#include "sound/core/banks/SndBankFormat.h"

namespace quill::fuzz {

inline constexpr uint32_t kBankFuzzBlockSizes[8] = {1, 2, 3, 16, 61, 64, 512, 4096};

inline constexpr uint8_t kBankFuzzRealActions = 0x20;

struct BankFuzzFrame {
  SndBankLoadKind kind;
  uint32_t blockSize;
  bool realActions;
};

inline BankFuzzFrame ReadBankFuzzFrame(uint8_t byte) {
  return {static_cast<SndBankLoadKind>(byte & 3), kBankFuzzBlockSizes[(byte >> 2) & 7],
          (byte & kBankFuzzRealActions) != 0};
}

inline uint8_t BankFuzzFrameByte(SndBankLoadKind kind, uint32_t blockIndex, bool realActions = false) {
  return static_cast<uint8_t>(static_cast<uint32_t>(kind) | (blockIndex & 7) << 2 |
                              (realActions ? kBankFuzzRealActions : 0));
}

} // namespace quill::fuzz
