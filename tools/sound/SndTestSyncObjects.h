#pragma once
// Indexed stand-ins for the state and attenuation objects a bank makes, until the
// hierarchy's own exist: each is made in the default pool and entered in its table of
// the object index with its creation reference, as a bank makes it.

#include <cstdint>
#include <vector>

#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/objects/CSndAttenuationCurves.h"

namespace quill::tools {

class SndTestState final : public CSndState {
public:
  SndTestState(SndUniqueID id, float volume, float lfe, float pitch, float lpf);
  static SndTestState* Create(SndUniqueID id, float volume = 0.0f, float lfe = 0.0f, float pitch = 0.0f,
                              float lpf = 0.0f);

  uint32_t AddRef() override;
  uint32_t Release() override;
};

class SndTestAttenuation final : public CSndAttenuationCurves {
public:
  explicit SndTestAttenuation(SndUniqueID id) : CSndAttenuationCurves(id) {}
  // The dry-volume curve over `points` (none: a curve without points); without
  // `withCurve` the dry volume uses no curve.
  static SndTestAttenuation* Create(SndUniqueID id, const std::vector<SndRTPCGraphPoint>& points,
                                    bool withCurve = true);

  uint32_t AddRef() override;
  uint32_t Release() override;
  const CSndConversionTable* GetCurve(SndAttenuationUse use) const override;

private:
  CSndConversionTable m_dryVolume;
  bool m_hasCurve = false;
};

} // namespace quill::tools
