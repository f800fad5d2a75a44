/*
 * Decodes curves from a bank item. The head's fixed fields and 16-bit count come first, then the
 * same reader goes on to the points, which must follow directly.
 */
#include "sound/hierarchy/objects/SndCurvePoints.h"

#include "platform/system/ByteReader.h"

SNDRESULT SndReadCurvePoints(plat::ByteReader& reader, uint32_t count,
                             SndPoolArray<SndRTPCGraphPoint>& points) {
  // A count the item cannot hold must not size an allocation.
  if (!reader.CanHold(count, kSndCurvePointSize)) {
    // Three points need 36 bytes, so with 30 left the call ends here and the old points stay
    // untouched.
    return SND_Fail;
  }
  points.Clear();
  if (!points.Reserve(count)) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SndRTPCGraphPoint point{};
    // The reads go unchecked because CanHold has already vouched for 12 bytes per point.
    reader.F32(point.x);
    reader.F32(point.y);
    reader.U32(point.shape);
    static_cast<void>(points.Append(point)); // reserved above
  }
  return SND_Success;
}

SNDRESULT SndReadRTPCCurve(plat::ByteReader& reader, SndRTPCCurveHead& head,
                           SndPoolArray<SndRTPCGraphPoint>& points) {
  uint16_t count = 0;
  // The order of the reads is the order in the item; on failure, fields read before the end are
  // already written to the head.
  if (!reader.U32(head.rtpcID) || !reader.U32(head.paramID) || !reader.U32(head.curveID) ||
      !reader.U8(head.scaling) || !reader.U16(count)) {
    return SND_Fail;
  }
  return SndReadCurvePoints(reader, count, points);
}
