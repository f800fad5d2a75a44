/*
 * Checks that the SSE2 conversion from float to 16-bit samples gives the same bits as the plain
 * one. Both run over the same hard samples at several lengths, and their outputs are compared with
 * each other rather than with a table of expected values.
 */
#include "sound/pipeline/output/SndSinkKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "support/sound/KernelTestSupport.h"

namespace {

using SinkKernels = KernelTest;

// Samples next to rounding ties, both saturation edges, tiny and non-finite values, and a spread of
// ordinary ones, at lengths that leave every remainder of the eight-sample step.
std::vector<float> EdgeAndRandomSamples() {
  std::vector<float> samples;
  // Undoing the division by 32767 puts the first value of each pair at or next to a tie, from
  // -32768.5 for the first k to 32766.5 for the last, 32766; the second lands at or near the whole
  // number k.
  for (int k = -32769; k <= 32768; k += 257) {
    samples.push_back((static_cast<float>(k) + 0.5f) / 32767.0f);
    samples.push_back(static_cast<float>(k) / 32767.0f);
  }
  const float special[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           1.0000001f,
                           -1.0000001f,
                           0.5f,
                           -0.5f,
                           32767.5f / 32767.0f,
                           -32768.5f / 32767.0f,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN(),
                           65536.0f,
                           -65537.0f,
                           3e9f,
                           -3e9f};
  samples.insert(samples.end(), std::begin(special), std::end(special));
  // The fixed seed repeats the same samples on each run with a given standard library. The range
  // reaches to 2 on both sides, so about half of them lie beyond full scale and must saturate.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-2.0f, 2.0f);
  for (int i = 0; i < 6144; ++i) {
    samples.push_back(spread(random));
  }
  return samples;
}

TEST_F(SinkKernels, SSE2ConversionMatchesThePlainOneBitForBit) {
  const std::vector<float> samples = EdgeAndRandomSamples();
  // The full set is 512 + 23 + 6144 = 6679 samples, which leaves 7 after the steps of eight; 7 and
  // 1 never fill a step, and 0 must write nothing.
  for (const uint32_t count : {static_cast<uint32_t>(samples.size()), 2048u, 6144u, 7u, 9u, 1u, 0u}) {
    SCOPED_TRACE(count);
    // One extra element guards the end. Both outputs start from the same pattern, so their
    // equality together with the check of the plain guard covers the SSE2 guard too.
    std::vector<int16_t> plain(count + 1, 0x5A5A);
    std::vector<int16_t> sse2(count + 1, 0x5A5A);
    SndSinkKernels::ConvertFloatToInt16Plain(samples.data(), plain.data(), count);
    SndSinkKernels::ConvertFloatToInt16SSE2(samples.data(), sse2.data(), count);
    EXPECT_EQ(plain, sse2);
    EXPECT_EQ(plain.back(), 0x5A5A) << "nothing written past the count";
  }
}

} // namespace
