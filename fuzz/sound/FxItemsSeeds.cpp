// Seeds of fuzz_fx_items: share sets and custom effects from the bank writer, with and
// without a plug-in, a parameter block, media and game-parameter curves, read once and
// twice.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/sound/FxItemsFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndFxItems.h"

namespace quill::fuzz {

void WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> input) {
    static FxFuzzEngine run;
    SNDRESULT result = SND_Fail;
    if (input.empty()) {
      return false;
    }
    CSndFxBase* const fx = FxFuzzRead(input[0], input.subspan(1), result);
    fx->Release();
    return result == SND_Success;
  });
  const auto add = [&](const std::string& name, uint8_t shape, const tools::SndFxDesc& desc) {
    const auto item =
        (shape & kFxFuzzCustom) != 0 ? tools::FxCustomItem(300, desc) : tools::FxShareSetItem(300, desc);
    const uint8_t frame[1] = {shape};
    seeds.Add(name, frame, item.body);
  };
  add("empty", 0, {});
  tools::SndFxDesc full;
  full.pluginID = FxFuzzKey();
  full.params = {1, 2, 3, 4};
  full.media = {{0, 500}, {2, 502}};
  tools::SndFxRTPCDesc curve;
  curve.rtpcID = 7;
  curve.paramID = 1;
  curve.curveID = 9;
  curve.points = {{0.0f, 0.0f, 4}, {1.0f, 1.0f, 4}, {2.0f, 0.5f, 9}};
  full.rtpc = {curve, curve};
  full.rtpc[1].curveID = 10;
  add("share_set_full", 0, full);
  add("custom_full", kFxFuzzCustom, full);
  add("share_set_read_twice", kFxFuzzReadAgain, full);
  tools::SndFxDesc noPlugin = full;
  noPlugin.pluginID = 0xFFFFFFFF;
  add("no_plugin", 0, noPlugin);
  tools::SndFxDesc unknown = full;
  unknown.pluginID = FxFuzzKey() + 0x10000;
  add("plugin_without_parameters", kFxFuzzCustom, unknown);
}

} // namespace quill::fuzz
