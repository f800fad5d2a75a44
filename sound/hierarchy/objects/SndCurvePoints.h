#pragma once
// The points of a curve as the hierarchy's bank items hold them: x, y and shape, 12
// bytes each, after a count that the item gives in its own width; and the game-parameter
// curves that carry such points.

#include <cstddef>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndConversionTable.h"

namespace plat {
class ByteReader;
}

inline constexpr size_t kSndCurvePointSize = 12;
// Game parameter, parameter, curve, scaling, then a 16-bit point count.
inline constexpr size_t kSndRTPCCurveHeadSize = 15;

struct SndRTPCCurveHead {
  uint32_t rtpcID = 0;
  uint32_t paramID = 0;
  uint32_t curveID = 0;
  uint8_t scaling = 0;
};

// `count` points in place of what `points` held. SND_Fail, before anything is made, when
// the item has fewer bytes left than the count needs; SND_InsufficientMemory when the
// points find no room.
SNDRESULT SndReadCurvePoints(plat::ByteReader& reader, uint32_t count,
                             SndPoolArray<SndRTPCGraphPoint>& points);

// One game-parameter curve: its head, then its points in place of what `points` held.
// SND_Fail when the item ends before them, SND_InsufficientMemory when the points find
// no room.
SNDRESULT SndReadRTPCCurve(plat::ByteReader& reader, SndRTPCCurveHead& head,
                           SndPoolArray<SndRTPCGraphPoint>& points);
