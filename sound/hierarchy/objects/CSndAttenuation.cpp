#include "sound/hierarchy/objects/CSndAttenuation.h"

#include <algorithm>
#include <cmath>

#include "platform/system/ByteReader.h"
#include "sound/core/SndSpatialGeneration.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/objects/SndCurvePoints.h"

namespace {

constexpr uint32_t kRTPCGrowth = 2;

// Half an angle of the bank, in radians. A whole turn must stay a whole cone: its half
// is the largest angle acos gives, so that no direction lies outside it. (Reducing the
// angle by whole turns would make it a point heard at full level only straight ahead.)
// Wider angles are held to a whole turn, negative ones and NaN to a point.
float HalfAngle(float degrees) {
  if (!(degrees > 0.0f)) {
    return 0.0f;
  }
  if (degrees >= 360.0f) {
    return std::acos(-1.0f);
  }
  return degrees * 0.017453292f * 0.5f;
}

// A point count and its points, held against the bytes left before anything is made.
// The caller's array is left empty for a count of 0.
SNDRESULT ReadPoints(plat::ByteReader& reader, SndPoolArray<SndRTPCGraphPoint>& points) {
  uint16_t count = 0;
  if (!reader.U16(count)) {
    return SND_Fail;
  }
  return SndReadCurvePoints(reader, count, points);
}

// A tool may write a curve's points in any order, and the walk that reads a curve
// takes the first point at or past the distance: out of order, the level would jump (a
// curve to -40 dB at 100 written last point first reads -40 dB from 0 on). The points
// are put in order of distance, those of a distance of no number left out unless no
// other is left. Points at the same distance keep their order: they make a step.
uint32_t OrderCurvePoints(SndPoolArray<SndRTPCGraphPoint>& points) {
  SndRTPCGraphPoint* const first = points.begin();
  SndRTPCGraphPoint* const last = points.end();
  SndRTPCGraphPoint* const numbered =
      std::stable_partition(first, last, [](const SndRTPCGraphPoint& p) { return !std::isnan(p.x); });
  std::stable_sort(first, numbered,
                   [](const SndRTPCGraphPoint& a, const SndRTPCGraphPoint& b) { return a.x < b.x; });
  const auto kept = static_cast<uint32_t>(numbered - first);
  return kept != 0 ? kept : points.Count();
}

// The cone's low-pass, within its 0 to 100; NaN as none.
float ConeLowPass(float value) {
  return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 100.0f);
}

} // namespace

CSndAttenuation* CSndAttenuation::Create(SndUniqueID id) {
  CSndAttenuation* const attenuation = SndNew<CSndAttenuation>(g_DefaultPoolId, id);
  if (attenuation != nullptr) {
    g_pIndex->GetTable(SndIndexTable::Attenuations).Add(*attenuation);
  }
  return attenuation;
}

CSndAttenuation::~CSndAttenuation() {
  const SndSpatialChangeScope changed;
  for (SndAttenuationRTPC& entry : m_rtpc) {
    SndDelete(g_DefaultPoolId, entry.pCurve);
  }
}

uint32_t CSndAttenuation::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::Attenuations).AddRefObject(*this);
}

uint32_t CSndAttenuation::Release() {
  return g_pIndex->GetTable(SndIndexTable::Attenuations).ReleaseObject(*this);
}

const CSndConversionTable* CSndAttenuation::GetCurveFor(SndAttenuationUse use) const {
  const uint8_t index = GetCurveUse(use);
  return index < m_numCurves ? &m_curves[index] : nullptr;
}

SNDRESULT CSndAttenuation::ReadFromBank(const uint8_t* data, uint32_t size) {
  const SndSpatialChangeScope changed;
  plat::ByteReader reader(data, size);
  uint8_t coneEnabled = 0;
  if (!reader.Skip(4) || !reader.U8(coneEnabled)) {
    return SND_Fail;
  }
  m_bConeEnabled = coneEnabled != 0;
  if (m_bConeEnabled) {
    float cone[4] = {};
    if (!reader.F32(cone[0]) || !reader.F32(cone[1]) || !reader.F32(cone[2]) || !reader.F32(cone[3])) {
      return SND_Fail;
    }
    m_coneInnerHalfAngle = HalfAngle(cone[0]);
    m_coneOuterHalfAngle = HalfAngle(cone[1]);
    // A voice inside the inner cone takes a share of 0 of the volume outside, which made
    // an infinite volume NaN and so silenced the voice everywhere.
    m_coneOutsideVolume = SndDbWithinScale(cone[2]);
    m_coneLowPass = ConeLowPass(cone[3]);
  }

  uint8_t uses[kNumUses] = {};
  uint8_t numCurves = 0;
  if (!reader.Bytes(uses, kNumUses) || !reader.U8(numCurves)) {
    return SND_Fail;
  }
  // Only five curves have a place, and a quantity must name one of those read: nothing
  // may ever evaluate past them.
  if (numCurves > kMaxCurves) {
    return SND_Fail;
  }
  for (const uint8_t use : uses) {
    if (use != kNoCurve && use >= numCurves) {
      return SND_Fail;
    }
  }
  for (uint32_t i = 0; i < kNumUses; ++i) {
    m_curveUses[i] = uses[i];
  }

  m_numCurves = 0;
  for (uint32_t i = 0; i < numCurves; ++i) {
    uint8_t scaling = 0;
    if (!reader.U8(scaling)) {
      return SND_Fail;
    }
    SndPoolArray<SndRTPCGraphPoint> points;
    SNDRESULT result = ReadPoints(reader, points);
    if (result == SND_Success) {
      result = m_curves[i].Set(points.begin(), OrderCurvePoints(points), scaling);
    }
    if (result != SND_Success) {
      return result;
    }
    m_numCurves = i + 1;
  }

  uint16_t numRTPC = 0;
  if (!reader.U16(numRTPC) || !reader.CanHold(numRTPC, kSndRTPCCurveHeadSize)) {
    return SND_Fail;
  }
  for (uint32_t i = 0; i < numRTPC; ++i) {
    SndRTPCCurveHead head;
    SndPoolArray<SndRTPCGraphPoint> points;
    SNDRESULT result = SndReadRTPCCurve(reader, head, points);
    if (result == SND_Success) {
      SndAttenuationRTPC entry;
      entry.rtpcID = head.rtpcID;
      entry.paramID = head.paramID;
      entry.curveID = head.curveID;
      result = SetRTPC(entry, points.begin(), points.Count(), head.scaling);
    }
    if (result != SND_Success) {
      return result;
    }
  }
  return SND_Success;
}

SNDRESULT CSndAttenuation::SetRTPC(const SndAttenuationRTPC& entry, const SndRTPCGraphPoint* points,
                                   uint32_t count, uint32_t scaling) {
  auto* const curve = SndNew<CSndConversionTable>(g_DefaultPoolId);
  if (curve == nullptr) {
    return SND_Fail;
  }
  const SNDRESULT result = curve->Set(points, count, scaling);
  if (result != SND_Success) {
    SndDelete(g_DefaultPoolId, curve);
    return result == SND_InsufficientMemory ? SND_Fail : result;
  }
  for (SndAttenuationRTPC& existing : m_rtpc) {
    if (existing.paramID == entry.paramID && existing.curveID == entry.curveID) {
      SndDelete(g_DefaultPoolId, existing.pCurve);
      existing.rtpcID = entry.rtpcID;
      existing.pCurve = curve;
      return SND_Success;
    }
  }
  SndAttenuationRTPC added = entry;
  added.pCurve = curve;
  if (!m_rtpc.Append(added, kRTPCGrowth)) {
    SndDelete(g_DefaultPoolId, curve);
    return SND_Fail;
  }
  return SND_Success;
}
