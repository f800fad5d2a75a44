#pragma once
// What positioning reads of an attenuation in the index's attenuation table: the
// curves evaluated at the emitter's distance, and which one each attenuated quantity
// uses. The attenuation object derives from it.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"

class CSndConversionTable;

// The quantities, in the order of the attenuation's curve-use indices.
enum class SndAttenuationUse : uint32_t { DryVolume = 0, WetVolume = 1, Lfe = 2, Lpf = 3, Spread = 4 };

class CSndAttenuationCurves : public CSndIndexable {
public:
  // The curve the quantity uses; null when it uses none.
  virtual const CSndConversionTable* GetCurve(SndAttenuationUse use) const = 0;

protected:
  using CSndIndexable::CSndIndexable;
};
