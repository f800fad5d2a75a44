#pragma once
// The input of fuzz_byte_reader, shared by the target and its seed writer: a program of
// steps, each an operation byte (taken modulo the count of operations) and an argument
// byte, followed by the data the operation reads.

#include <cstdint>

namespace quill::fuzz {

enum class ByteReaderOp : uint8_t {
  U64,               // 8 bytes
  F32,               // 4 bytes
  Skip,              // argument bytes
  FixedString,       // argument bytes into a string
  FixedStringBuffer, // argument bytes into a 16-byte buffer
  CString,           // up to and with a NUL
  Sub,               // argument bytes as a sub-reader, read as u32 words
  SeekHalf,          // back to half the position
  CanHold,           // asks whether argument x 0x01010101 items of argument bytes fit
  Count,
};

// Steps run per input at most.
inline constexpr int kByteReaderFuzzSteps = 256;

} // namespace quill::fuzz
