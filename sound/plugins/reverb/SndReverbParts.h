#pragma once
// The building blocks of the room reverb: plain delay lines, all-pass diffusers, DC
// blockers, the damped four-line delay units of its feedback network, tone filters
// and the tapped line of the early reflections. Memory comes from the plug-in
// allocator; every block is a plain record the effect owns.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/base/SndBiquad.h"

namespace SND {

struct SndReverbDelayLine {
  uint32_t uLength = 0; // at least 4 while allocated
  float* pBuffer = nullptr;
  uint32_t uPos = 0;

  [[nodiscard]] SNDRESULT Alloc(ISndPluginMemAlloc* allocator, uint32_t length);
  void Free(ISndPluginMemAlloc* allocator);
  void Clear();
  // Delays n samples by the line's length; in and out may be the same run.
  void Process(const float* in, float* out, uint32_t n);
};

struct SndReverbDiffuser {
  uint32_t uLength = 0;
  float* pBuffer = nullptr; // per slot: delayed input, delayed output
  uint32_t uPos = 0;
  float fCoef = 0.0f;

  [[nodiscard]] SNDRESULT Alloc(ISndPluginMemAlloc* allocator, uint32_t length);
  void Free(ISndPluginMemAlloc* allocator);
  void Clear();
  void Process(float* samples, uint32_t n);
};

struct SndReverbDCBlocker {
  float fPrevIn = 0.0f;
  float fPrevOut = 0.0f;
  float fCoef = 0.0f;

  void Process(float* samples, uint32_t n);
};

struct SndReverbDampingFilter {
  float fPrevOut = 0.0f;
  float fInputGain = 0.0f;
  float fPole = 0.0f;
};

// Which late outputs a unit feeds, by the routine's channel family.
enum class SndReverbTapLayout { Stereo, Quad, Surround };

struct SndReverbDelayUnit {
  SndReverbDelayLine lines[4];
  SndReverbDampingFilter filters[4];
  SndReverbDelayLine inputDelay;

  // Runs one block through the unit, adding its taps into late[first], late[first + 2]
  // and late[first + 4] as the layout has them.
  void Process(const float* in, uint32_t n, SndReverbTapLayout layout, float* const* late, uint32_t first);
  void SetDamping(float decayTime, float hfDamping, uint32_t sampleRate);
  void Clear();
};

struct SndReverbToneFilter {
  SndBiquadCoefs coefs;
  SndBiquadState state;
  bool bUsable = false; // values that give no filter leave the signal as it is

  void Process(float* samples, uint32_t n) {
    if (bUsable) {
      SndRunBiquad(coefs, state, samples, n);
    }
  }
};

struct SndReverbReflectionUnit {
  static constexpr uint32_t kMaxTaps = 64;

  uint32_t uLength = 0; // a multiple of 4
  float* pBuffer = nullptr;
  uint32_t uWritePos = 0;
  float leftGains[kMaxTaps] = {};
  float rightGains[kMaxTaps] = {};
  uint16_t leftOffsets[kMaxTaps] = {};
  uint16_t rightOffsets[kMaxTaps] = {};
  uint16_t uLeftLongest = 0;
  uint16_t uRightLongest = 0;
  uint16_t uLeftCount = 0;
  uint16_t uRightCount = 0;

  // Lays the taps of a pattern out for this sample rate and time scale: SND_Fail for a
  // pattern that cannot be laid out, SND_InsufficientMemory when the line cannot be
  // allocated.
  [[nodiscard]] SNDRESULT Build(ISndPluginMemAlloc* allocator, uint32_t patternIndex, float timeScale,
                                uint32_t sampleRate);
  void Free(ISndPluginMemAlloc* allocator);
  void Clear();
  void Process(const float* in, float* left, float* right, uint32_t n);
};

// Makes a line length prime-like, and distinct from the previous length of its list.
uint32_t SndReverbPrimeLength(uint32_t length, uint32_t previous);

} // namespace SND
