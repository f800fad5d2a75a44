#pragma once
// The 31 stored patterns of early reflections: per side up to 64 taps of a time and a
// signed gain, in increasing time.

#include <cstdint>

namespace SND {

inline constexpr uint32_t kSndReverbPatternCount = 31;
inline constexpr uint32_t kSndReverbMaxTaps = 64;

struct SndReverbTap {
  float fTime; // ms
  float fGain;
};

struct SndReverbPattern {
  const char16_t* pName;
  uint32_t uLeftCount;
  const SndReverbTap* pLeft;
  uint32_t uRightCount;
  const SndReverbTap* pRight;
};

// Null for an index past the table.
const SndReverbPattern* SndGetReverbPattern(uint32_t index);

} // namespace SND
