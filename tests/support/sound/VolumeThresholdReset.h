#pragma once

#include "sound/core/engine/CSndVolumeThreshold.h"

namespace quill::test {

// The volume threshold is one for the whole process: a test that moves it gives back the
// start-up value and priority, or a later test's quiet voices go virtual and a later
// bank's threshold is refused.
inline SNDRESULT RestoreVolumeThreshold() {
  CSndVolumeThreshold::SetPriority(kSndThresholdPriorityStartUp);
  return CSndVolumeThreshold::Set(CSndVolumeThreshold::kMinDb, kSndThresholdPriorityStartUp);
}

} // namespace quill::test
