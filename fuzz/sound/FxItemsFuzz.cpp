// Random bank bodies through the readers of sounds, effect share sets and custom
// effects (FxItemsFuzzInput.h). A sound that reads has its loop count drawn. What reads is used as a running
// effect uses it: its media looked up by index, its curves walked point by point, its parameter object cloned
// and terminated; released, it leaves the pool as it found it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/sound/FxItemsFuzzInput.h"
#include "sound/core/syncs/CSndConversionTable.h"

namespace {

using namespace quill::fuzz;

void Use(CSndFxBase& fx) {
  for (uint32_t index = 0; index < 256; ++index) {
    static_cast<void>(fx.GetMediaID(index));
  }
  for (uint32_t i = 0; i < fx.GetNumRTPC(); ++i) {
    const CSndFxBase::RTPCEntry& entry = fx.GetRTPC(i);
    float sum = 0.0f;
    for (uint32_t p = 0; p < entry.numPoints; ++p) {
      sum += entry.points[p].x;
    }
    static_cast<void>(sum);
    for (uint32_t j = i + 1; j < fx.GetNumRTPC(); ++j) {
      if (fx.GetRTPC(j).paramID == entry.paramID && fx.GetRTPC(j).curveID == entry.curveID) {
        __builtin_trap(); // a re-read replaces a curve, never duplicates it
      }
    }
  }
  SND::ISndPluginParam* const params = fx.GetFXParam();
  if (params != nullptr) {
    SND::ISndPluginParam* const clone = params->Clone(CSndFxBase::ParamAllocator());
    if (clone != nullptr) {
      clone->Term(CSndFxBase::ParamAllocator());
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FxFuzzEngine run;
  if (size < 1) {
    return 0;
  }
  const uint32_t before = run.engine.PoolUsed();
  const std::span<const uint8_t> input(data, size);
  SNDRESULT result = SND_Fail;
  if ((input[0] & kFxFuzzSound) != 0) {
    CSndSound* const sound = FxFuzzReadSound(input[0], input.subspan(1), result);
    static_cast<void>(sound->GetLoopCount());
    static_cast<void>(sound->GetSource().IsSet());
    sound->Release();
  } else {
    CSndFxBase* const fx = FxFuzzRead(input[0], input.subspan(1), result);
    Use(*fx);
    fx->Release();
  }
  // A sound's curves may leave game-parameter entries in the manager; an effect leaves
  // nothing at all.
  if (run.engine.IndexCount() != 0 || ((input[0] & kFxFuzzSound) == 0 && run.engine.PoolUsed() != before)) {
    __builtin_trap(); // the object took everything it held with it
  }
  return 0;
}
