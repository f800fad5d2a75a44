// The inverse transform's two vector paths. A processor with 256-bit vectors takes one,
// every other the four-wide one; the decoder tests against the reference only ever reach
// the path of the machine they run on, so each is held here to the transform's
// definition and the two to each other, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sound/sources/vorbis/ProcessorFeatures.h"
#include "sound/sources/vorbis/VorbisMdct.h"

namespace {

// The DCT-IV of `in` in double precision, as the transform defines it.
std::vector<double> DctIv(const std::vector<float>& in) {
  const size_t n = in.size();
  const double pi = std::acos(-1.0);
  std::vector<double> out(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
      sum += in[i] * std::cos(pi / static_cast<double>(n) * (static_cast<double>(i) + 0.5) *
                              (static_cast<double>(k) + 0.5));
    }
    out[k] = sum;
  }
  return out;
}

std::vector<float> Transformed(std::vector<float> data, bool avx) {
  const bool before = SND::VorbisUseAvx(avx);
  SND::VorbisInverseTransform(data.data(), static_cast<int32_t>(data.size()));
  SND::VorbisUseAvx(before);
  return data;
}

// Spectra as a decoder meets them: dense noise, and a sparse one with a few loud lines
// at the bottom and silence above, as a quiet melody's residue leaves it.
std::vector<float> Spectrum(int32_t half, bool sparse) {
  std::mt19937 random(static_cast<uint32_t>(half) * 2u + (sparse ? 1u : 0u));
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> data(static_cast<size_t>(half), 0.0f);
  for (int32_t i = 0; i < half; ++i) {
    if (!sparse || (i < half / 12 && i % 3 == 0)) {
      data[static_cast<size_t>(i)] = value(random) * (sparse ? 8.0f : 1.0f);
    }
  }
  return data;
}

class VorbisInverseTransformPaths : public ::testing::TestWithParam<int32_t> {};

TEST_P(VorbisInverseTransformPaths, EachPathIsTheDctIvAndTheTwoAgreeBitForBit) {
  const int32_t half = GetParam();
  for (const bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse" : "dense");
    const std::vector<float> input = Spectrum(half, sparse);
    const std::vector<double> expected = DctIv(input);
    double scale = 0.0;
    for (const double v : expected) {
      scale = std::fmax(scale, std::fabs(v));
    }
    const std::vector<float> fourWide = Transformed(input, false);
    for (size_t k = 0; k < expected.size(); ++k) {
      ASSERT_NEAR(fourWide[k], expected[k], scale * 1e-5) << "place " << k;
    }
    if (!SND::ProcessorHasAvx()) {
      continue;
    }
    const std::vector<float> wide = Transformed(input, true);
    ASSERT_EQ(0, std::memcmp(wide.data(), fourWide.data(), wide.size() * sizeof(float)))
        << "the 256-bit path's values differ from the four-wide path's";
  }
}

INSTANTIATE_TEST_SUITE_P(HalfBlocks, VorbisInverseTransformPaths, ::testing::Values(128, 256, 512, 1024, 2048),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return "half" + std::to_string(info.param);
                         });

} // namespace
