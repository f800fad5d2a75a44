/*
 * Fills one static set of tables from the functions below and evaluates fades and gain conversions
 * from it. Init must succeed before the evaluators give meaningful results, since an unbuilt table
 * reads as 0. EvaluateCurve derives its shapes from three tables by mirroring and halving, and
 * EvaluateCurveDb passes its result through LinToDb.
 */
#include "sound/core/syncs/SndMathTables.h"

#include <cmath>
#include <limits>

SndLookupTable SndMathTables::s_tables[SndMathTables::kTableCount];

namespace {

constexpr double kDbRange = 96.3;
constexpr double kInverseDbRange = 0.010384215991692628; // 1 / 96.3

double DbToLin(double x) {
  return std::pow(10.0, x * 0.05);
}

double DecadeToDb(double x) {
  return 20.0 * std::log10(x);
}

double Power141(double x) {
  return std::pow(x, 1.41);
}

double Sine(double x) {
  return 1.0 - std::sin((1.0 - x) * 1.5707963705062866);
}

double Cube(double x) {
  return x * (x * x);
}

// A scale that is steep near 0 dB and flat towards both ends, symmetric about 0.
double MirroredDb(double x) {
  if (x == 0.0) {
    return 0.0;
  }
  // Clamping here keeps the logarithms below from reaching an argument of 0 at either end.
  if (x >= kDbRange) {
    return kDbRange;
  }
  if (x <= -kDbRange) {
    return -kDbRange;
  }
  if (x < 0.0) {
    return 20.0 * std::log10((x + kDbRange) * kInverseDbRange);
  }
  return -20.0 * std::log10((kDbRange - x) * kInverseDbRange);
}

double Frequency(double x) {
  if (x <= 20.0) {
    return 20.0;
  }
  if (x >= 20000.0) {
    return 20000.0;
  }
  // Makes equal input steps equal frequency ratios: the exponent rises by 3 over the range, from
  // 20 to 20000, and the midpoint 10010 gives about 632.
  return std::pow(10.0, (x - 20.0) * 0.00015015015015015014 + 1.3010299956639813);
}

} // namespace

SNDRESULT SndMathTables::Init(uint32_t shapeCount, uint32_t scaleCount, uint32_t flags) {
  Term();
  struct Recipe {
    Table table;
    SndLookupTable::Function f;
    float bottom;
    float top;
    bool shape;
    uint32_t flag;
  };
  const Recipe recipes[] = {
      {kDbToLin, DbToLin, kSndMinDb, kSndMaxDb, false, 0},
      {kDecadeToDb, DecadeToDb, 1.0f, 10.0f, false, 0},
      {kPower141, Power141, 0.0f, 1.0f, true, kBuildPower141},
      {kSine, Sine, 0.0f, 1.0f, true, kBuildSine},
      {kCube, Cube, 0.0f, 1.0f, true, kBuildCube},
      {kMirroredDb, MirroredDb, kSndMinDb, kSndMaxDb, false, 0},
      {kFrequency, Frequency, 20.0f, 20000.0f, false, 0},
  };
  for (const Recipe& r : recipes) {
    // Flag 0 marks a table that is built on every Init. A shape table left out reads 0, so
    // SndCurve_Exp1 would then stay at the start and SndCurve_Log1 would sit at the end.
    if (r.flag != 0 && (flags & r.flag) == 0) {
      continue;
    }
    if (s_tables[r.table].Build(r.f, r.bottom, r.top, r.shape ? shapeCount : scaleCount) != SND_Success) {
      Term();
      return SND_Fail;
    }
  }
  return SND_Success;
}

void SndMathTables::Term() {
  for (SndLookupTable& table : s_tables) {
    table.Free();
  }
}

float SndMathTables::EvaluateCurve(float t, float start, float end, uint32_t shape) {
  const SndLookupTable& p = s_tables[kPower141];
  const SndLookupTable& q = s_tables[kSine];
  const SndLookupTable& k = s_tables[kCube];
  float f;
  switch (shape) {
  // The Log shapes mirror the Exp ones: at t = 0.5 the cube gives 0.125 for Exp3 and 0.875 here.
  case SndCurve_Log3:
    f = 1.0f - k.Lookup(1.0f - t);
    break;
  case SndCurve_Sine:
    f = 1.0f - q.Lookup(1.0f - t);
    break;
  case SndCurve_Log1:
    f = 1.0f - p.Lookup(1.0f - t);
    break;
  case SndCurve_InvSCurve:
    // Each half runs the sine table over its full range, and the halves meet at 0.5. At t = 0.25
    // this gives about 0.354, where the S-curve gives about 0.146.
    f = t < 0.5f ? 0.5f * (1.0f - q.Lookup(1.0f - 2.0f * t)) : 0.5f * q.Lookup(2.0f * t - 1.0f) + 0.5f;
    break;
  case SndCurve_Linear:
    f = t;
    break;
  case SndCurve_SCurve:
    f = t < 0.5f ? 0.5f * q.Lookup(2.0f * t) : 0.5f * (1.0f - q.Lookup(2.0f - 2.0f * t)) + 0.5f;
    break;
  case SndCurve_Exp1:
    f = p.Lookup(t);
    break;
  case SndCurve_SineRecip:
    f = q.Lookup(t);
    break;
  case SndCurve_Exp3:
    f = k.Lookup(t);
    break;
  default:
    f = 0.0f;
    break;
  }
  return start + f * (end - start);
}

float SndMathTables::LinToDb(float x) {
  if (!(x > 0.0f)) {
    return kSndMinDb;
  }
  // An infinite gain would never come down into the table's decade.
  if (x > std::numeric_limits<float>::max()) {
    x = std::numeric_limits<float>::max();
  }
  float db = 0.0f;
  // Each factor of 10 is worth 20 dB, so x is brought into the table's 1..10: 250 becomes 2.5 with
  // 40 dB set aside, about 47.96 dB in all.
  while (x > 10.0f) {
    x /= 10.0f;
    db += 20.0f;
  }
  while (x < 1.0f) {
    x *= 10.0f;
    db -= 20.0f;
  }
  return s_tables[kDecadeToDb].Lookup(x) + db;
}

// The blend happens on gains, not decibels: halfway along a linear fade from 1 to 0 the result is
// about -6 dB.
float SndMathTables::EvaluateCurveDb(float t, float start, float end, uint32_t shape) {
  const float v = EvaluateCurve(t, start, end, shape);
  return v <= 0.0f ? kSndMinDb : LinToDb(v);
}
