#pragma once
// Switches the SSE unit to flush denormal results to zero for the life of the scope
// (the render of one buffer), then puts the previous setting back. Only the
// flush-to-zero bit changes; denormal inputs are still read as they are.

#include <xmmintrin.h>

class [[nodiscard]] SndFlushToZeroScope {
public:
  SndFlushToZeroScope() : previous_(_mm_getcsr()) { _mm_setcsr(previous_ | kFlushToZeroBit); }
  ~SndFlushToZeroScope() { _mm_setcsr((_mm_getcsr() & ~kFlushToZeroBit) | (previous_ & kFlushToZeroBit)); }
  SndFlushToZeroScope(const SndFlushToZeroScope&) = delete;
  SndFlushToZeroScope& operator=(const SndFlushToZeroScope&) = delete;

private:
  static constexpr unsigned int kFlushToZeroBit = 0x8000;
  unsigned int previous_;
};
