#pragma once
// Writes the body of a bank's environment-curve chunk, for fixtures: four curves in the
// order obstruction-volume, obstruction-low-pass, occlusion-volume, occlusion-low-pass.

#include <array>
#include <cstdint>
#include <vector>

namespace quill::tools {

struct SndCurvePointDesc {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t shape = 4; // linear
};

struct SndEnvCurveDesc {
  bool enabled = false;
  uint8_t scaling = 0;
  std::vector<SndCurvePointDesc> points;
};

std::vector<uint8_t> WriteEnvironmentCurves(const std::array<SndEnvCurveDesc, 4>& curves);

} // namespace quill::tools
