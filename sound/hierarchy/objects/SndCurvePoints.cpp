#include "sound/hierarchy/objects/SndCurvePoints.h"

#include "platform/system/ByteReader.h"

SNDRESULT SndReadCurvePoints(plat::ByteReader& reader, uint32_t count,
                             SndPoolArray<SndRTPCGraphPoint>& points) {
  points.Clear();
  if (!points.Reserve(count)) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SndRTPCGraphPoint point{};
    reader.F32(point.x);
    reader.F32(point.y);
    reader.U32(point.shape);
    static_cast<void>(points.Append(point)); // reserved above
  }
  return SND_Success;
}
