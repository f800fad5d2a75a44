// Random bank bodies through the bus readers (BusItemsFuzzInput.h). A bus that reads is
// used as the engine uses it: its mix and accumulated levels asked, plays counted under
// it (its instance limit and its ducks of the run's target bus), its parameters
// gathered; released, it leaves nothing: no object in the node table but the run's, no
// child on the run's master bus.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/sound/BusItemsFuzzInput.h"

namespace {

using namespace quill::fuzz;

void Use(CSndBus& bus) {
  static_cast<void>(bus.NeedsSubmix());
  if (!std::isfinite(bus.GetAccumulatedVolume(0)) || !std::isfinite(bus.GetAccumulatedLfe(1))) {
    __builtin_trap(); // levels from any bank stay numbers
  }
  SndAudioParams params;
  static_cast<void>(bus.GetAudioParameters(params, kSndAudioParamAll, nullptr, nullptr, nullptr, false));
  if (!std::isfinite(params.volume) || !std::isfinite(params.pitch) || !std::isfinite(params.lpf)) {
    __builtin_trap();
  }
  uint32_t freed = 0;
  const int plays = 3;
  for (int i = 0; i < plays; ++i) {
    static_cast<void>(bus.IncrementPlayCount(50.0f, nullptr, kSndCountAllRoutes, freed, false));
  }
  static_cast<void>(bus.IsDucked());
  bus.SetMaxNumInstances(1, nullptr);
  for (int i = 0; i < plays; ++i) {
    bus.DecrementPlayCount(nullptr, kSndCountAllRoutes);
  }
  if (bus.IsActive()) {
    __builtin_trap(); // every play counted was given back
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BusFuzzEngine run;
  if (size < 1) {
    return 0;
  }
  const std::span<const uint8_t> input(data, size);
  SNDRESULT result = SND_Fail;
  CSndBus* const bus = BusFuzzRead(input[0], input.subspan(1), result);
  if (bus != nullptr) {
    Use(*bus);
    bus->Release();
  }
  if (run.engine.IndexCount() != kBusFuzzRunObjects || run.parent->GetNumChildren() != 1 ||
      run.motion->GetNumChildren() != 0) {
    __builtin_trap(); // the bus took itself out of the table and off its parent
  }
  return 0;
}
