// Seeds of fuzz_fx_items: share sets and custom effects from the bank writer, with and
// without a plug-in, a parameter block, media and game-parameter curves, read once and
// twice; sounds of media, streamed files and plug-ins.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/sound/FxItemsFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::fuzz {

// Builds seeds as one shape byte followed by an item body, and hands the seed set a check that
// reads them through the same helpers as the fuzz target. The shape byte drives both sides: it
// picks the writer of the body here and the reader there, so the two must agree. The check is
// registered before the first seed is added.
void WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> input) {
    // Built on the first call and kept, so the parameter factory is registered once and stays for
    // later seeds.
    static FxFuzzEngine run;
    SNDRESULT result = SND_Fail;
    if (input.empty()) {
      return false;
    }
    if ((input[0] & kFxFuzzSound) != 0) {
      FxFuzzReadSound(input[0], input.subspan(1), result)->Release();
    } else {
      FxFuzzRead(input[0], input.subspan(1), result)->Release();
    }
    // With the read-again bit set this is the second read's result; the first is overwritten.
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
  // Curves are told apart by parameter and curve ID together: (1, 9) and (1, 10) both stay, while
  // the target traps on two equal pairs.
  full.rtpc[1].curveID = 10;
  add("share_set_full", 0, full);
  add("custom_full", kFxFuzzCustom, full);
  add("share_set_read_twice", kFxFuzzReadAgain, full);
  tools::SndFxDesc noPlugin = full;
  noPlugin.pluginID = 0xFFFFFFFF;
  add("no_plugin", 0, noPlugin);
  tools::SndFxDesc unknown = full;
  // The plug-in ID sits above bit 16, so this turns 0x66 into 0x67, which FxFuzzEngine does not
  // register, and keeps the type.
  unknown.pluginID = FxFuzzKey() + 0x10000;
  add("plugin_without_parameters", kFxFuzzCustom, unknown);

  const auto addSound = [&](const std::string& name, uint8_t shape, const tools::SndSoundDesc& desc) {
    const auto item = tools::SoundItem(400, desc, (shape & kFxFuzzMotion) != 0);
    // The sound bit is added here, so callers pass only the other flags.
    const uint8_t frame[1] = {static_cast<uint8_t>(shape | kFxFuzzSound)};
    seeds.Add(name, frame, item.body);
  };
  tools::SndSoundDesc media;
  media.source.sourceID = 900;
  media.source.size = 4096;
  media.loopCount = 0;
  media.loopMin = 1;
  media.loopMax = 3;
  addSound("sound_media", 0, media);
  addSound("sound_media_read_again", kFxFuzzReadAgain, media);
  addSound("sound_motion_bank", kFxFuzzMotion, media);
  tools::SndSoundDesc plugin = media;
  plugin.source.pluginKey = tools::PluginKey(9, 0, 2);
  plugin.source.params = {1, 2, 3};
  addSound("sound_plugin", 0, plugin);
  tools::SndSoundDesc streamed = media;
  streamed.source.streamType = 1;
  addSound("sound_streamed", 0, streamed);
}

} // namespace quill::fuzz
