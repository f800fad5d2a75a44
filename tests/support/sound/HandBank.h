#pragma once
// Banks written byte by byte in a test, without the tools' bank writer: a little-endian
// appender, and the chunk and item framing around bodies the test lays out itself. What
// such a bank holds is what the test wrote, field by field, so that a field the reader
// and our writer both place wrongly shows.

#include <cstdint>
#include <vector>

#include "platform/system/ByteWriter.h"
#include "sound/core/banks/SndBankFormat.h"

namespace quill::test {

using HandBytes = plat::ByteWriter;

// A chunk: its tag, its body's size, its body.
inline void HandChunk(HandBytes& bank, uint32_t tag, const std::vector<uint8_t>& body) {
  bank.U32(tag).U32(static_cast<uint32_t>(body.size())).Bytes(body.data(), body.size());
}

// The bank header chunk: version 53, the bank's ID, the carried word, the feedback flag.
inline void HandBankHeader(HandBytes& bank, uint32_t bankID, uint32_t feedback = 0) {
  HandBytes body;
  body.U32(kSndBankVersion).U32(bankID).U32(0xCAFEF00D).U32(feedback);
  HandChunk(bank, kSndTagBankHeader, body.Data());
}

// One item of the hierarchy chunk: its type byte, its body's size, its body.
inline void HandItem(HandBytes& items, SndBankItemType type, const std::vector<uint8_t>& body) {
  items.U8(static_cast<uint8_t>(type))
      .U32(static_cast<uint32_t>(body.size()))
      .Bytes(body.data(), body.size());
}

// The node-base record of a node with nothing of its own: no effects, no bus, the parent
// given, no positioning, no limits, no state groups, no game parameters.
inline void HandPlainNodeBase(HandBytes& body, uint32_t parentID = 0) {
  body.U8(0).U8(0);              // effects: override flag, count
  body.U32(0);                   // output bus
  body.U32(parentID);            // parent
  body.I8(0).U8(0).U8(0).I8(0);  // priority, its override, distance offset flag, offset
  for (int i = 0; i < 12; ++i) { // volume, LFE, pitch, low-pass: each value, min, max
    body.F32(0.0f);
  }
  body.U8(0);                                // positioning does not override the parent
  body.U8(0).U8(0).U16(0).U8(0).U8(0).U8(0); // virtual voices and instance limits
  body.U32(0);                               // state groups
  body.U16(0);                               // game-parameter curves
}

} // namespace quill::test
