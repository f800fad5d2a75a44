/*
 * Holds the sample loops and setup of a reverb's parts: circular delay lines, all-pass diffusers,
 * DC blockers, a four-line feedback network and a tapped line for early reflections. Each part
 * keeps its position and filter state between calls, so a stream may be cut into blocks of
 * differing size. Buffers must be allocated before processing, since the loops don't test for
 * null. The network's damping gains depend on its line lengths, so SetDamping has to follow their
 * allocation.
 */
#include "sound/plugins/reverb/SndReverbParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/reverb/SndReverbPatterns.h"

namespace SND {
namespace {


} // namespace

SNDRESULT SndReverbDelayLine::Alloc(ISndPluginMemAlloc* allocator, uint32_t length) {
  Free(allocator);
  const uint32_t size = std::max(length, 4u);
  pBuffer = SndPluginAllocFloats(allocator, size);
  if (pBuffer == nullptr) {
    return SND_InsufficientMemory;
  }
  // Set before Clear, which sizes its memset by it; after a failed allocation it stays at the 0
  // that Free left.
  uLength = size;
  Clear();
  return SND_Success;
}

void SndReverbDelayLine::Free(ISndPluginMemAlloc* allocator) {
  SndPluginFreeArray(allocator, pBuffer);
  uLength = 0;
  uPos = 0;
}

void SndReverbDelayLine::Clear() {
  if (pBuffer != nullptr) {
    std::memset(pBuffer, 0, uLength * sizeof(float));
  }
  uPos = 0;
}

void SndReverbDelayLine::Process(const float* in, float* out, uint32_t n) {
  uint32_t pos = uPos;
  for (uint32_t i = 0; i < n; ++i) {
    const float x = in[i];
    // The slot is read before it is overwritten, so a sample comes back exactly uLength frames
    // later.
    out[i] = pBuffer[pos];
    pBuffer[pos] = x;
    if (++pos == uLength) {
      pos = 0;
    }
  }
  uPos = pos;
}

SNDRESULT SndReverbDiffuser::Alloc(ISndPluginMemAlloc* allocator, uint32_t length) {
  Free(allocator);
  const uint32_t size = std::max(length, 1u);
  pBuffer = SndPluginAllocFloats(allocator, 2ull * size);
  if (pBuffer == nullptr) {
    return SND_InsufficientMemory;
  }
  uLength = size;
  Clear();
  return SND_Success;
}

void SndReverbDiffuser::Free(ISndPluginMemAlloc* allocator) {
  SndPluginFreeArray(allocator, pBuffer);
  uLength = 0;
  uPos = 0;
}

void SndReverbDiffuser::Clear() {
  if (pBuffer != nullptr) {
    std::memset(pBuffer, 0, 2 * static_cast<size_t>(uLength) * sizeof(float));
  }
  uPos = 0;
}

void SndReverbDiffuser::Process(float* samples, uint32_t n) {
  uint32_t pos = uPos;
  const float g = fCoef;
  for (uint32_t i = 0; i < n; ++i) {
    float* slot = pBuffer + 2 * pos;
    const float x = samples[i];
    const float a = slot[0];
    slot[0] = x;
    // All-pass step: output = g * input + delayed input - g * delayed output. With g = 0.5 an
    // impulse of 1 gives 0.5 at once, 0.75 one line length later and -0.375 after two.
    const float v = SndFlushInaudible((x - slot[1]) * g + a);
    slot[1] = v;
    samples[i] = v;
    if (++pos == uLength) {
      pos = 0;
    }
  }
  uPos = pos;
}

void SndReverbDCBlocker::Process(float* samples, uint32_t n) {
  float x1 = fPrevIn;
  float y1 = fPrevOut;
  for (uint32_t i = 0; i < n; ++i) {
    const float x = samples[i];
    const float y = SndFlushInaudible(fCoef * y1 + (x - x1));
    x1 = x;
    y1 = y;
    samples[i] = y;
  }
  fPrevIn = x1;
  fPrevOut = y1;
}

void SndReverbDelayUnit::Process(const float* in, uint32_t n, SndReverbTapLayout layout, float* const* late,
                                 uint32_t first) {
  for (uint32_t i = 0; i < n; ++i) {
    float y[4];
    // All four lines are read before one is written, because each line's feed depends on all four
    // outputs.
    for (uint32_t j = 0; j < 4; ++j) {
      SndReverbDampingFilter& f = filters[j];
      const float d = lines[j].pBuffer[lines[j].uPos];
      f.fPrevOut = SndFlushInaudible(f.fInputGain * d + f.fPole * f.fPrevOut);
      y[j] = f.fPrevOut;
    }
    late[first][i] += y[0] - y[1] + y[2] - y[3];
    if (layout != SndReverbTapLayout::Stereo) {
      late[first + 2][i] += y[0] + y[1] - y[2] - y[3];
    }
    if (layout == SndReverbTapLayout::Surround) {
      late[first + 4][i] += y[0] - y[1] - y[2] + y[3];
    }
    const float x = in[i];
    // Each line is fed another line's output less half the sum of all four, a mix that keeps the
    // energy. For y = {1, 0, 0, 0} and x = 0 the feeds are {-0.5, -0.5, -0.5, 0.5}, whose squares
    // again add up to 1, so the decay comes from the damping filters.
    const float m = -0.5f * (y[0] + y[1] + y[2] + y[3]);
    const float feed[4] = {y[1] + m + x, y[2] + m + x, y[3] + m + x, y[0] + m + x};
    for (uint32_t j = 0; j < 4; ++j) {
      SndReverbDelayLine& line = lines[j];
      line.pBuffer[line.uPos] = feed[j];
      if (++line.uPos == line.uLength) {
        line.uPos = 0;
      }
    }
  }
}

void SndReverbDelayUnit::SetDamping(float decayTime, float hfDamping, uint32_t sampleRate) {
  const float fs = static_cast<float>(sampleRate);
  if (!(decayTime > 0.0f) || !(fs > 0.0f)) {
    // No decay time to reach: the network is silent rather than unbounded.
    for (SndReverbDampingFilter& f : filters) {
      f.fInputGain = 0.0f;
      f.fPole = 0.0f;
    }
    return;
  }
  auto gainOf = [&](uint32_t length) {
    // Gain of one trip through a line, chosen to add up to -60 dB after decayTime seconds. At
    // 48000 Hz and 1 s, 4800 frames give about 0.5 or -6 dB, and ten trips fit in the second.
    return std::pow(10.0f, -3.0f * static_cast<float>(length) / (decayTime * fs));
  };
  const float k3 = std::log(gainOf(lines[3].uLength)) / 4.0f;
  float d = hfDamping;
  if (k3 * (1.0f - hfDamping * hfDamping) > 1.0f) {
    d = std::sqrt(1.0f - 1.0f / k3);
  }
  for (uint32_t j = 0; j < 4; ++j) {
    const float g = gainOf(lines[j].uLength);
    const float k = std::log(g) / 4.0f;
    float p = k * (1.0f - d * d);
    // Negated so that a NaN, which fails the comparison, also ends up at the cap.
    if (!(p <= 0.999f)) {
      p = 0.999f;
    }
    // A negative pole below this lifts the line's gain above 1 at high frequencies,
    // and the network would grow without bound.
    const float lowest = (g - 1.0f) / (g + 1.0f);
    // At this limit the gain at half the sample rate is 1: for g = 0.5 the pole is -1/3, the input
    // gain 0.667, and 0.667 / (1 + 1/3) times the pole's 2 comes to 1.
    if (!(p >= lowest)) {
      p = lowest;
    }
    // The factor 1 - p cancels the pole's gain at 0 Hz, so the lowest frequencies decay by g
    // whatever the damping.
    filters[j].fInputGain = g * (1.0f - p);
    filters[j].fPole = p;
  }
}

void SndReverbDelayUnit::Clear() {
  for (SndReverbDelayLine& line : lines) {
    line.Clear();
  }
  for (SndReverbDampingFilter& f : filters) {
    f.fPrevOut = 0.0f;
  }
  inputDelay.Clear();
}

SNDRESULT SndReverbReflectionUnit::Build(ISndPluginMemAlloc* allocator, uint32_t patternIndex,
                                         float timeScale, uint32_t sampleRate) {
  Free(allocator);
  const SndReverbPattern* pattern = SndGetReverbPattern(patternIndex);
  if (pattern == nullptr || pattern->uLeftCount == 0 || pattern->uLeftCount > kMaxTaps ||
      pattern->uRightCount == 0 || pattern->uRightCount > kMaxTaps) {
    return SND_Fail;
  }
  const float s = std::exp2(timeScale * 0.01f);
  const float first = std::min(pattern->pLeft[0].fTime, pattern->pRight[0].fTime) * s;
  const float last = std::max(pattern->pLeft[pattern->uLeftCount - 1].fTime,
                              pattern->pRight[pattern->uRightCount - 1].fTime) *
                     s;
  const float rate = static_cast<float>(sampleRate);
  const float frames = rate * (last - first) * 0.001f;
  // Offsets are stored in 16 bits, hence the limit; a NaN from the time scale fails here too.
  if (!(frames <= 65535.0f)) {
    return SND_Fail;
  }
  uint32_t length = std::max(frames > 0.0f ? static_cast<uint32_t>(frames) : 0u, 4u);
  length &= ~3u;
  pBuffer = SndPluginAllocFloats(allocator, length);
  if (pBuffer == nullptr) {
    return SND_InsufficientMemory;
  }
  uLength = length;

  auto layOut = [&](const SndReverbTap* taps, uint32_t count, float* gains, uint16_t* offsets, uint16_t& kept,
                    uint16_t& longest) {
    kept = 0;
    longest = 0;
    uint32_t previous = UINT32_MAX;
    for (uint32_t t = 0; t < count; ++t) {
      const float at = (taps[t].fTime * s - first) * rate * 0.001f;
      uint32_t position = at > 0.0f ? static_cast<uint32_t>(at) & ~3u : 0u;
      // Bright Chamber at 48000 Hz, unscaled, runs to frame 4643 from a first tap at 1: 4642
      // frames give a length of 4640. Its last tap would fall on 4640, is held at 4636 and gets
      // offset 4.
      position = std::min(position, length - 4);
      // Rounding to 4 frames can put neighbours on one position; the first keeps it and the later
      // ones are dropped with their gains.
      if (position == previous) {
        continue;
      }
      previous = position;
      gains[kept] = taps[t].fGain;
      offsets[kept] = static_cast<uint16_t>(position == 0 ? 0 : length - position);
      if (offsets[kept] > offsets[longest]) {
        longest = kept;
      }
      ++kept;
    }
  };
  layOut(pattern->pLeft, pattern->uLeftCount, leftGains, leftOffsets, uLeftCount, uLeftLongest);
  layOut(pattern->pRight, pattern->uRightCount, rightGains, rightOffsets, uRightCount, uRightLongest);
  Clear();
  return SND_Success;
}

void SndReverbReflectionUnit::Free(ISndPluginMemAlloc* allocator) {
  SndPluginFreeArray(allocator, pBuffer);
  uLength = 0;
  uWritePos = 0;
  uLeftCount = 0;
  uRightCount = 0;
}

void SndReverbReflectionUnit::Clear() {
  if (pBuffer != nullptr) {
    std::memset(pBuffer, 0, uLength * sizeof(float));
  }
  uWritePos = 0;
}

void SndReverbReflectionUnit::Process(const float* in, float* left, float* right, uint32_t n) {
  // A tap's offset, added to the write position, lands on the sample written
  // `position` frames earlier: each reflection arrives at its own time.
  uint32_t pos = uWritePos;
  for (uint32_t i = 0; i < n; ++i) {
    pBuffer[pos] = in[i];
    float l = 0.0f;
    for (uint32_t t = 0; t < uLeftCount; ++t) {
      uint32_t at = pos + leftOffsets[t];
      // Position and offset are both below uLength, so one subtraction brings the sum back into
      // the line.
      at -= at >= uLength ? uLength : 0;
      l += leftGains[t] * pBuffer[at];
    }
    float r = 0.0f;
    for (uint32_t t = 0; t < uRightCount; ++t) {
      uint32_t at = pos + rightOffsets[t];
      at -= at >= uLength ? uLength : 0;
      r += rightGains[t] * pBuffer[at];
    }
    left[i] = l;
    right[i] = r;
    if (++pos == uLength) {
      pos = 0;
    }
  }
  uWritePos = pos;
}

// Tries odd lengths upwards until none of the divisors tested fits and the value differs from
// previous. From 48 it rejects 49 (7 x 7) and 51 (3 x 17) and returns 53, or 59 if previous is 53.
uint32_t SndReverbPrimeLength(uint32_t length, uint32_t previous) {
  if (length % 2 == 0) {
    ++length;
  }
  const uint32_t bound = static_cast<uint32_t>(std::sqrt(static_cast<double>(length))) + 1;
  for (;;) {
    bool divisible = false;
    for (uint32_t d = 3; d < bound; d += 2) {
      if (length % d == 0) {
        divisible = true;
        break;
      }
    }
    if (!divisible && length != previous) {
      return length;
    }
    length += 2;
  }
}

} // namespace SND
