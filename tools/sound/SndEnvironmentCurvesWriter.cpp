/*
 * Packs four curves back to back, each a 4-byte header (enabled, scaling, 16-bit point count) and
 * then 12 bytes per point, with no size or ID in front.
 */
#include "tools/sound/SndEnvironmentCurvesWriter.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

std::vector<uint8_t> WriteEnvironmentCurves(const std::array<SndEnvCurveDesc, 4>& curves) {
  plat::ByteWriter writer;
  for (const SndEnvCurveDesc& curve : curves) {
    writer.U8(curve.enabled ? 1 : 0).U8(curve.scaling).U16(static_cast<uint16_t>(curve.points.size()));
    for (const SndCurvePointDesc& point : curve.points) {
      writer.F32(point.x).F32(point.y).U32(point.shape);
    }
  }
  return writer.Take();
}

} // namespace quill::tools
