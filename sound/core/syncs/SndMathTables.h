#pragma once
// The engine's global lookup tables, built once at start-up: decibels to gain and back,
// the three shapes every fade and curve segment is made of, the mirrored decibel scale
// and the frequency scale.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/syncs/SndLookupTable.h"

// How a value moves from a start to an end over t in [0, 1].
enum SndCurveInterpolation : uint32_t {
  SndCurve_Log3 = 0,
  SndCurve_Sine = 1,
  SndCurve_Log1 = 2,
  SndCurve_InvSCurve = 3,
  SndCurve_Linear = 4,
  SndCurve_SCurve = 5,
  SndCurve_Exp1 = 6,
  SndCurve_SineRecip = 7,
  SndCurve_Exp3 = 8,
  SndCurve_Constant = 9,
};

inline constexpr float kSndMinDb = -96.3f;
inline constexpr float kSndMaxDb = 96.3f;

// A level in dB from outside held to the engine's scale: NaN counts as 0 dB, and no level
// goes past silence below or as far above 0 dB (an infinity stops at that end).
inline float SndDbWithinScale(float db) {
  return std::isnan(db) ? 0.0f : std::clamp(db, kSndMinDb, kSndMaxDb);
}

class SndMathTables {
public:
  enum Table : uint32_t {
    kDbToLin = 0, // -96.3 .. 96.3: 10^(x / 20)
    kDecadeToDb,  // 1 .. 10: 20 log10(x)
    kPower141,    // 0 .. 1: x^1.41
    kSine,        // 0 .. 1: 1 - sin((1 - x) pi / 2)
    kCube,        // 0 .. 1: x^3
    kMirroredDb,  // -96.3 .. 96.3
    kFrequency,   // 20 .. 20000
    kTableCount,
  };
  // Flag bits choosing the shape tables.
  static constexpr uint32_t kBuildPower141 = 1;
  static constexpr uint32_t kBuildSine = 2;
  static constexpr uint32_t kBuildCube = 4;

  // The shape tables take `shapeCount` entries, the others `scaleCount`; the engine gives
  // 333, 333 and 255. SND_Fail when any table cannot be built (none is kept then).
  [[nodiscard]] static SNDRESULT Init(uint32_t shapeCount, uint32_t scaleCount, uint32_t flags);
  static void Term();

  static const SndLookupTable& Get(Table table) { return s_tables[table]; }

  // start + f(t) (end - start) for the shape; any shape above 8 holds the start value.
  static float EvaluateCurve(float t, float start, float end, uint32_t shape);
  // A linear gain in decibels; 0 and below give -96.3.
  static float LinToDb(float x);
  // EvaluateCurve on linear gains, reported in decibels.
  static float EvaluateCurveDb(float t, float start, float end, uint32_t shape);

private:
  static SndLookupTable s_tables[kTableCount];
};
