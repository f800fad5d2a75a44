#pragma once
// The sync point of a switch whose destination enters at the same time as the source
// plays (entry type 1). Entering at a later point can ask for a longer lead (the
// destination's look-ahead and pre-entry depend on where it enters), so the point is
// searched again from further on until the lead fits before it. The search is bounded:
// a point that does not move, or a lead that never fits, refuses the point instead of
// repeating for ever.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/music/nodes/CSndMusicSegment.h"

inline constexpr uint32_t kSndMaxSameTimeSearches = 64;

// `point`: the point found first in `source` (positions from its entry cue); `now`: the
// source's position now. `leadAt(point)` gives the samples the destination must start
// before `point` when entered there (negative: it cannot be entered there). On success
// `point` is a point whose lead fits between now and it; SND_Fail when there is none.
template <class LeadAt>
SNDRESULT SndFitSameTimeSyncPoint(const CSndMusicSegment& source, uint32_t exitSyncType, int32_t now,
                                  int32_t& point, LeadAt&& leadAt) {
  for (uint32_t search = 0;; ++search) {
    const int32_t lead = leadAt(point);
    if (lead < 0) {
      return SND_Fail;
    }
    if (int64_t{point} - now >= lead) {
      return SND_Success;
    }
    const int64_t from = int64_t{point} + lead;
    if (search == kSndMaxSameTimeSearches || from > INT32_MAX) {
      return SND_Fail;
    }
    int32_t next = 0;
    if (source.GetExitSyncPos(static_cast<int32_t>(from), exitSyncType, false, next) != SND_Success) {
      return SND_Fail;
    }
    if (next <= point) {
      return SND_Fail; // the search would find this point again and again
    }
    point = next;
  }
}
