#pragma once
// A function sampled at evenly spaced inputs and read back by linear interpolation, so
// the audio thread never calls a transcendental function for a curve or a decibel value.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndLookupTable {
  using Function = double (*)(double);

  // Samples f at `count` points from `bottom` to `top` (both included), in double
  // precision, into values from the default pool. SND_InvalidParameter for fewer than
  // two points or an empty range, SND_Fail when the pool refuses.
  [[nodiscard]] SNDRESULT Build(Function f, float bottomInput, float topInput, uint32_t entryCount);
  void Free();

  // Interpolates between the two entries around x. Inputs beyond either end give that
  // end's entry, so no input reads outside the table; an unbuilt table gives 0.
  float Lookup(float x) const;
  // The ends first, then Lookup.
  float Evaluate(float x) const;

  bool IsBuilt() const { return values != nullptr; }

  float* values = nullptr;
  float top = 0.0f;
  float bottom = 0.0f;
  uint32_t count = 0;
  float inverseStep = 0.0f; // (count - 1) / (top - bottom)
};
