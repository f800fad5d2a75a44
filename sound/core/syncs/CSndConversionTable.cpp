#include "sound/core/syncs/CSndConversionTable.h"

#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/SndMathTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t IntegerY(const SndRTPCGraphPoint& point) {
  uint32_t value;
  std::memcpy(&value, &point.y, sizeof value);
  return value;
}

// Truncates toward zero into the range of a switch ID; NaN gives 0.
uint32_t TruncateToId(double v) {
  if (!(v > 0.0)) {
    return 0;
  }
  if (v >= 4294967295.0) {
    return UINT32_MAX;
  }
  return static_cast<uint32_t>(v);
}

// The segment around x: index i such that points[i].x < x < points[i + 1].x, or the
// index of the point whose y the input takes outright (then `inside` is false).
uint32_t FindSegment(const SndRTPCGraphPoint* points, uint32_t count, float x, bool& inside) {
  for (uint32_t i = 0; i < count; ++i) {
    if (points[i].x >= x) {
      inside = false;
      return i;
    }
    if (i + 1 < count && points[i + 1].x > x) {
      inside = true;
      return i;
    }
  }
  inside = false;
  return count - 1;
}

// Where x lies between a and b, 0 at a and 1 at b, in double precision. A segment from
// minus infinity has every input infinitely far from its start and a finite way from its
// end: the position tends to 1 there (infinity over infinity would be NaN, and a curve's
// NaN reaches every voice it drives), and to the middle when the end is infinite too.
double ExactSegmentPosition(const SndRTPCGraphPoint& a, const SndRTPCGraphPoint& b, float x) {
  if (std::isinf(a.x)) {
    return std::isinf(b.x) ? 0.5 : 1.0;
  }
  return (double{x} - a.x) / (double{b.x} - a.x);
}

// The same in single precision, unless the two points lie so far apart that their span
// passes the largest float, which would put every input at a.
float SegmentPosition(const SndRTPCGraphPoint& a, const SndRTPCGraphPoint& b, float x) {
  const float span = b.x - a.x;
  if (std::isfinite(span)) {
    return (x - a.x) / span;
  }
  return static_cast<float>(ExactSegmentPosition(a, b, x));
}

// A tool may write a curve's points in any order, and the walk that reads a curve takes
// the first point at or past the input: out of order, the value would jump (a curve from
// 0 at 0 to -6 at 100 written last point first reads -6 from 0 on). The points are put in
// order of x, those of an x of no number left out unless no other is left; points of
// equal x keep their order, as they make a step. The count kept.
uint32_t OrderPoints(SndRTPCGraphPoint* first, uint32_t count) {
  SndRTPCGraphPoint* const last = first + count;
  // A NaN anywhere counts as out of order.
  if (std::adjacent_find(first, last, [](const SndRTPCGraphPoint& a, const SndRTPCGraphPoint& b) {
        return !(a.x <= b.x);
      }) == last) {
    return count;
  }
  SndRTPCGraphPoint* const numbered =
      std::stable_partition(first, last, [](const SndRTPCGraphPoint& p) { return !std::isnan(p.x); });
  std::stable_sort(first, numbered,
                   [](const SndRTPCGraphPoint& a, const SndRTPCGraphPoint& b) { return a.x < b.x; });
  const auto kept = static_cast<uint32_t>(numbered - first);
  return kept != 0 ? kept : count;
}

} // namespace

SNDRESULT CSndConversionTable::Set(const SndRTPCGraphPoint* points, uint32_t count, uint32_t scaling) {
  Unset();
  if (points == nullptr || count == 0) {
    return SND_InvalidParameter;
  }
  if (count > UINT32_MAX / sizeof(SndRTPCGraphPoint)) {
    return SND_InsufficientMemory;
  }
  const uint32_t bytes = count * static_cast<uint32_t>(sizeof(SndRTPCGraphPoint));
  auto* copy = static_cast<SndRTPCGraphPoint*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, bytes));
  if (copy == nullptr) {
    return SND_InsufficientMemory;
  }
  std::memcpy(copy, points, bytes);
  m_pPoints = copy;
  m_uCount = OrderPoints(copy, count);
  m_uScaling = scaling;
  return SND_Success;
}

void CSndConversionTable::Unset() {
  if (m_pPoints != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pPoints);
  }
  m_pPoints = nullptr;
  m_uCount = 0;
  m_uScaling = 0;
}

float CSndConversionTable::ApplyScaling(float y) const {
  switch (m_uScaling) {
  case SndCurveScaling_Db:
    return SndMathTables::Get(SndMathTables::kMirroredDb).Evaluate(y);
  case SndCurveScaling_Frequency:
    return SndMathTables::Get(SndMathTables::kFrequency).Evaluate(y);
  case SndCurveScaling_DbUnclamped:
    // The look-up itself keeps inputs beyond the table at the table's ends.
    return SndMathTables::Get(SndMathTables::kMirroredDb).Lookup(y);
  default:
    return y;
  }
}

float CSndConversionTable::Convert(float x) const {
  float y;
  if (m_uCount == 0) {
    y = x;
  } else if (m_uCount == 1) {
    y = m_pPoints[0].y;
  } else {
    bool inside;
    const uint32_t i = FindSegment(m_pPoints, m_uCount, x, inside);
    const SndRTPCGraphPoint& a = m_pPoints[i];
    if (!inside) {
      y = a.y;
    } else {
      const SndRTPCGraphPoint& b = m_pPoints[i + 1];
      const float t = SegmentPosition(a, b, x);
      switch (a.shape) {
      case SndCurve_Linear:
        y = a.y + t * (b.y - a.y);
        break;
      case SndCurve_Constant:
        y = a.y;
        break;
      default:
        y = SndMathTables::EvaluateCurve(t, a.y, b.y, a.shape);
        break;
      }
    }
  }
  return ApplyScaling(y);
}

uint32_t CSndConversionTable::ConvertInt(float x) const {
  uint32_t y;
  if (m_uCount == 0) {
    y = TruncateToId(x);
  } else if (m_uCount == 1) {
    y = IntegerY(m_pPoints[0]);
  } else {
    bool inside;
    const uint32_t i = FindSegment(m_pPoints, m_uCount, x, inside);
    const SndRTPCGraphPoint& a = m_pPoints[i];
    if (!inside) {
      y = IntegerY(a);
    } else {
      const SndRTPCGraphPoint& b = m_pPoints[i + 1];
      const double ya = IntegerY(a);
      const double yb = IntegerY(b);
      switch (a.shape) {
      case SndCurve_Linear:
        y = TruncateToId(ya + ExactSegmentPosition(a, b, x) * (yb - ya));
        break;
      case SndCurve_Constant:
        y = IntegerY(a);
        break;
      default: {
        const float t = SegmentPosition(a, b, x);
        y = TruncateToId(
            SndMathTables::EvaluateCurve(t, static_cast<float>(ya), static_cast<float>(yb), a.shape));
        break;
      }
      }
    }
  }
  if (m_uScaling >= SndCurveScaling_Db && m_uScaling <= SndCurveScaling_DbUnclamped) {
    y = TruncateToId(ApplyScaling(static_cast<float>(y)));
  }
  return y;
}
