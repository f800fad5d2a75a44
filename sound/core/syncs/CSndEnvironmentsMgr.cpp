/*
 * Holds the obstruction and occlusion curves and gives access to the speaker volumes and bypass
 * flag of each environment. The curves live here, each with an enabled flag that the readers check
 * before they touch its points. Volumes and bypass live in the effect share sets, which are looked
 * up by ID in the object index and held by a counted reference for the length of one call. A
 * change of an environment's bypass is passed on to the lower engine through a hook.
 */
#include "sound/core/syncs/CSndEnvironmentsMgr.h"

#include <cmath>
#include <iterator>

#include "sound/core/SndSpatialGeneration.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"

CSndEnvironmentsMgr* g_pEnvironmentMgr = nullptr;

namespace {

// Size of one point in the bank: x, y and shape, four bytes each, as ReadCurves takes them.
constexpr uint32_t kPointBytes = 12;

// Releases the index's reference when the caller is done with the environment.
class EnvironmentRef {
public:
  explicit EnvironmentRef(CSndFxShareSet* environment) : m_pEnvironment(environment) {}
  ~EnvironmentRef() {
    if (m_pEnvironment != nullptr) {
      m_pEnvironment->Release();
    }
  }
  // A copy would release the same reference twice.
  EnvironmentRef(const EnvironmentRef&) = delete;
  EnvironmentRef& operator=(const EnvironmentRef&) = delete;
  CSndFxShareSet* operator->() const { return m_pEnvironment; }
  explicit operator bool() const { return m_pEnvironment != nullptr; }

private:
  CSndFxShareSet* const m_pEnvironment;
};

} // namespace

void CSndEnvironmentsMgr::Init() {
  const SndSpatialChangeScope changed;
  m_bBypassAll = 0;
  for (auto& row : m_bCurveEnabled) {
    for (uint8_t& enabled : row) {
      enabled = 0;
    }
  }
}

void CSndEnvironmentsMgr::Term() {
  for (auto& row : m_curves) {
    for (CSndConversionTable& curve : row) {
      curve.Unset();
    }
  }
  // Clears the flags, so that no curve without points counts as enabled. The bypass hook stays
  // set.
  Init();
}

SNDRESULT CSndEnvironmentsMgr::SetCurve(SndEnvCurveRow row, SndEnvCurveColumn column, bool enabled,
                                        uint32_t count, const SndRTPCGraphPoint* points, uint32_t scaling) {
  const SndSpatialChangeScope changed;
  const auto r = static_cast<uint32_t>(row);
  const auto c = static_cast<uint32_t>(column);
  // The enums can carry a number cast from outside their names, so both indices are checked before
  // the arrays are touched.
  if (r >= kNumRows || c >= kNumColumns) {
    return SND_InvalidParameter;
  }
  // Set drops the old points even when it fails, so the flag goes down first and comes back only
  // with new points in place.
  m_bCurveEnabled[r][c] = 0;
  const SNDRESULT result = m_curves[r][c].Set(points, count, scaling);
  m_bCurveEnabled[r][c] = enabled && result == SND_Success ? 1 : 0;
  return result;
}

SNDRESULT CSndEnvironmentsMgr::ReadCurves(plat::ByteReader& body) {
  const SndSpatialChangeScope changed;
  // An early return leaves the curves not yet read disabled, though their old points stay
  // allocated until they are next set or unset.
  for (auto& row : m_bCurveEnabled) {
    for (uint8_t& enabled : row) {
      enabled = 0;
    }
  }
  for (uint32_t r = 0; r < kNumRows; ++r) {
    for (uint32_t c = 0; c < kNumColumns; ++c) {
      uint8_t enabled = 0;
      uint8_t scaling = 0;
      uint16_t count = 0;
      // The count is held against the bytes left before anything is allocated: 2 points need 24
      // more bytes. This is also why the reads in the loop below go unchecked.
      if (!body.U8(enabled) || !body.U8(scaling) || !body.U16(count) || !body.CanHold(count, kPointBytes)) {
        return SND_BadMediaHeader;
      }
      // A curve without points is valid in a bank. SetCurve would refuse it and end the load, so
      // it is unset here and stays disabled.
      if (count == 0) {
        m_curves[r][c].Unset();
        continue;
      }
      auto* const points = static_cast<SndRTPCGraphPoint*>(
          SND::MemoryMgr::Malloc(g_DefaultPoolId, count * static_cast<uint32_t>(sizeof(SndRTPCGraphPoint))));
      if (points == nullptr) {
        return SND_InsufficientMemory;
      }
      for (uint32_t i = 0; i < count; ++i) {
        body.F32(points[i].x);
        body.F32(points[i].y);
        body.U32(points[i].shape);
      }
      const SNDRESULT result = SetCurve(static_cast<SndEnvCurveRow>(r), static_cast<SndEnvCurveColumn>(c),
                                        enabled != 0, count, points, scaling);
      // The table has made its own copy, so the buffer goes back before the result is looked at,
      // on success and failure alike.
      SND::MemoryMgr::Free(g_DefaultPoolId, points);
      if (result != SND_Success) {
        return result;
      }
    }
  }
  return SND_Success;
}

float CSndEnvironmentsMgr::GetCurveValue(SndEnvCurveRow row, SndEnvCurveColumn column, float x) const {
  if (!IsCurveEnabled(row, column)) {
    return 0.0f;
  }
  return m_curves[static_cast<uint32_t>(row)][static_cast<uint32_t>(column)].Convert(x);
}

bool CSndEnvironmentsMgr::IsCurveEnabled(SndEnvCurveRow row, SndEnvCurveColumn column) const {
  const auto r = static_cast<uint32_t>(row);
  const auto c = static_cast<uint32_t>(column);
  return r < kNumRows && c < kNumColumns && m_bCurveEnabled[r][c] != 0;
}

// The caller owns the reference that comes with a non-null result; wrapping it in EnvironmentRef
// gives it back.
CSndFxShareSet* CSndEnvironmentsMgr::FindEnvironment(SndUniqueID environmentID) {
  if (g_pIndex == nullptr) {
    return nullptr;
  }
  return static_cast<CSndFxShareSet*>(
      g_pIndex->GetTable(SndIndexTable::FxShareSets).GetPtrAndAddRef(environmentID));
}

SNDRESULT CSndEnvironmentsMgr::SetEnvironmentVolumes(SndUniqueID environmentID,
                                                     const SndGameSpeakerVolumes& volumes) {
  const EnvironmentRef environment(FindEnvironment(environmentID));
  if (!environment) {
    return SND_Fail;
  }
  // The environment's bus multiplies its mix by them: a NaN or an infinity would stay
  // there. Each keeps the speaker's last volume.
  for (uint32_t s = 0; s < std::size(volumes.volumes); ++s) {
    if (std::isfinite(volumes.volumes[s])) {
      environment->m_environmentVolumes.volumes[s] = volumes.volumes[s];
    }
  }
  return SND_Success;
}

SndGameSpeakerVolumes CSndEnvironmentsMgr::GetEnvironmentParams(SndUniqueID environmentID) const {
  const EnvironmentRef environment(FindEnvironment(environmentID));
  // The volumes are copied into the return value before the reference is released.
  return environment ? environment->m_environmentVolumes : SndGameSpeakerVolumes{};
}

SNDRESULT CSndEnvironmentsMgr::BypassEnvironment(SndUniqueID environmentID, bool bypass) {
  {
    // The inner scope gives the reference back before the hook runs, and the hook hears of the
    // change only once the flag is stored.
    const EnvironmentRef environment(FindEnvironment(environmentID));
    if (!environment) {
      return SND_Fail;
    }
    environment->m_bBypass = bypass ? 1 : 0;
  }
  if (m_bypassHook != nullptr) {
    m_bypassHook(environmentID, bypass);
  }
  return SND_Success;
}

bool CSndEnvironmentsMgr::IsBypassed(SndUniqueID environmentID) const {
  if (m_bBypassAll != 0) {
    return true;
  }
  const EnvironmentRef environment(FindEnvironment(environmentID));
  // An environment that is not loaded counts as bypassed.
  return !environment || environment->m_bBypass != 0;
}
