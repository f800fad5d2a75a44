#pragma once
// The points of a curve as the hierarchy's bank items hold them: x, y and shape, 12
// bytes each, after a count that the item gives in its own width.

#include <cstddef>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndConversionTable.h"

namespace plat {
class ByteReader;
}

inline constexpr size_t kSndCurvePointSize = 12;

// `count` points in place of what `points` held. The caller holds the count against what
// the item has left before; SND_InsufficientMemory when the points find no room.
SNDRESULT SndReadCurvePoints(plat::ByteReader& reader, uint32_t count,
                             SndPoolArray<SndRTPCGraphPoint>& points);
