// Drives the reader with a little program taken from the input itself, so that
// every operation meets every kind of truncated data (ByteReaderFuzzInput.h).
#include "platform/system/ByteReader.h"

#include <cstdint>
#include <string>

#include "fuzz/platform/ByteReaderFuzzInput.h"

using quill::fuzz::ByteReaderOp;

// Results of the single reads are dropped on purpose: a read that fails for lack of data doesn't
// end the run, and the next step goes on from wherever the reader then stands.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::ByteReader r(data, size);
  std::string text;
  char buffer[16];
  // The step limit is what ends the run when SeekHalf keeps going back: in an input of 7s, the
  // position goes 2 to 1, then 3 to 1, and never reaches the end.
  for (int steps = 0; steps < quill::fuzz::kByteReaderFuzzSteps && !r.AtEnd(); ++steps) {
    std::uint8_t op = 0;
    std::uint8_t arg = 0;
    if (!r.U8(op) || !r.U8(arg)) {
      break;
    }
    // The remainder is below Count, so each byte value picks an operation: with nine of them, byte
    // 16 gives 7, SeekHalf.
    switch (static_cast<ByteReaderOp>(op % static_cast<std::uint8_t>(ByteReaderOp::Count))) {
    case ByteReaderOp::U64: {
      std::uint64_t v;
      r.U64(v);
      break;
    }
    case ByteReaderOp::F32: {
      float v;
      r.F32(v);
      break;
    }
    case ByteReaderOp::Skip:
      r.Skip(arg);
      break;
    case ByteReaderOp::FixedString:
      r.FixedString(arg, text);
      break;
    case ByteReaderOp::FixedStringBuffer:
      r.FixedString(arg, buffer, sizeof buffer);
      break;
    case ByteReaderOp::CString:
      r.CString(text);
      break;
    case ByteReaderOp::Sub: {
      plat::ByteReader sub;
      if (r.Sub(arg, sub)) {
        std::uint32_t v;
        // Reads until fewer than four bytes are left: a 10-byte sub-reader gives two words, then
        // fails on the last two bytes.
        while (sub.U32(v)) {
        }
      }
      break;
    }
    case ByteReaderOp::SeekHalf:
      r.Seek(r.Position() / 2);
      break;
    // The product is 64-bit, so argument 255 asks for 0xFFFFFFFF items of 255 bytes without
    // wrapping.
    case ByteReaderOp::CanHold:
    case ByteReaderOp::Count:
      (void)r.CanHold(arg * 0x01010101ull, arg);
      break;
    }
  }
  return 0;
}
