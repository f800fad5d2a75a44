// Seeds of fuzz_byte_reader: a program for each operation with the data it reads, and
// one that runs them all in turn, so that every step starts from a whole read.
#include <string>
#include <string_view>

#include "fuzz/platform/ByteReaderFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "platform/system/ByteWriter.h"

namespace {

using quill::fuzz::ByteReaderOp;

// One step with the data it reads.
void Step(plat::ByteWriter& w, ByteReaderOp op) {
  switch (op) {
  case ByteReaderOp::U64:
    w.U8(static_cast<uint8_t>(op)).U8(0).U64(0x0123456789ABCDEFull);
    break;
  case ByteReaderOp::F32:
    w.U8(static_cast<uint8_t>(op)).U8(0).F32(1.5f);
    break;
  case ByteReaderOp::Skip:
    w.U8(static_cast<uint8_t>(op)).U8(6).Zeros(6);
    break;
  case ByteReaderOp::FixedString:
    w.U8(static_cast<uint8_t>(op)).U8(8).FixedString("name", 8);
    break;
  case ByteReaderOp::FixedStringBuffer:
    w.U8(static_cast<uint8_t>(op)).U8(20).FixedString("a name longer than the buffer", 20);
    break;
  case ByteReaderOp::CString:
    w.U8(static_cast<uint8_t>(op)).U8(0).CString("text");
    break;
  case ByteReaderOp::Sub:
    w.U8(static_cast<uint8_t>(op)).U8(10).U32(1).U32(2).U16(3);
    break;
  case ByteReaderOp::SeekHalf:
  case ByteReaderOp::CanHold:
  case ByteReaderOp::Count:
    w.U8(static_cast<uint8_t>(op)).U8(3);
    break;
  }
}

constexpr std::string_view kNames[] = {"u64",     "f32", "skip",      "fixed-string", "fixed-string-buffer",
                                       "cstring", "sub", "seek-half", "can-hold"};
static_assert(std::size(kNames) == static_cast<size_t>(ByteReaderOp::Count));

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  plat::ByteWriter all;
  for (uint8_t op = 0; op < static_cast<uint8_t>(ByteReaderOp::Count); ++op) {
    plat::ByteWriter one;
    Step(one, static_cast<ByteReaderOp>(op));
    Step(one, static_cast<ByteReaderOp>(op));
    seeds.Add(std::string(kNames[op]), one.Take());
    Step(all, static_cast<ByteReaderOp>(op));
  }
  seeds.Add("every-operation", all.Take());
}
