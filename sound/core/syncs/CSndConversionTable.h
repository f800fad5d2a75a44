#pragma once
// A curve authored in a bank: points {x, y, shape} with x ascending, each segment moving
// from its left point to the next along the left point's shape, and a scale applied to
// the result.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndRTPCGraphPoint {
  float x;
  float y;        // a switch ID, bit for bit, on curves read with ConvertInt
  uint32_t shape; // SndCurveInterpolation
};

enum SndCurveScaling : uint32_t {
  SndCurveScaling_None = 0,
  SndCurveScaling_Db = 2,          // the mirrored dB scale, clamped to its range
  SndCurveScaling_Frequency = 3,   // the frequency scale, clamped to its range
  SndCurveScaling_DbUnclamped = 4, // the mirrored dB scale
};

class CSndConversionTable {
public:
  CSndConversionTable() = default;
  ~CSndConversionTable() { Unset(); }
  CSndConversionTable(const CSndConversionTable&) = delete;
  CSndConversionTable& operator=(const CSndConversionTable&) = delete;

  // Copies the points into the default pool, in order of x (equal x in the order given;
  // an x of no number left out unless every x is one). SND_InvalidParameter without
  // points, SND_InsufficientMemory when the pool refuses; the old points are gone in
  // every case.
  [[nodiscard]] SNDRESULT Set(const SndRTPCGraphPoint* points, uint32_t count, uint32_t scaling);
  void Unset();

  float Convert(float x) const;
  // The same walk over y values that are integers (switch IDs), truncated.
  uint32_t ConvertInt(float x) const;

  const SndRTPCGraphPoint* Points() const { return m_pPoints; }
  uint32_t Count() const { return m_uCount; }
  uint32_t Scaling() const { return m_uScaling; }

private:
  float ApplyScaling(float y) const;

  SndRTPCGraphPoint* m_pPoints = nullptr;
  uint32_t m_uCount = 0;
  uint32_t m_uScaling = 0;
};
