// Drives the reader with a little program taken from the input itself, so that
// every operation meets every kind of truncated data.
#include "platform/system/ByteReader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::ByteReader r(data, size);
  std::string text;
  char buffer[16];
  for (int steps = 0; steps < 256 && !r.AtEnd(); ++steps) {
    std::uint8_t op = 0;
    std::uint8_t arg = 0;
    if (!r.U8(op) || !r.U8(arg)) {
      break;
    }
    switch (op % 9) {
    case 0: {
      std::uint64_t v;
      r.U64(v);
      break;
    }
    case 1: {
      float v;
      r.F32(v);
      break;
    }
    case 2:
      r.Skip(arg);
      break;
    case 3:
      r.FixedString(arg, text);
      break;
    case 4:
      r.FixedString(arg, buffer, sizeof buffer);
      break;
    case 5:
      r.CString(text);
      break;
    case 6: {
      plat::ByteReader sub;
      if (r.Sub(arg, sub)) {
        std::uint32_t v;
        while (sub.U32(v)) {
        }
      }
      break;
    }
    case 7:
      r.Seek(r.Position() / 2);
      break;
    default:
      (void)r.CanHold(arg * 0x01010101ull, arg);
      break;
    }
  }
  return 0;
}
