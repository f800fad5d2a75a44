// Seeds of fuzz_effect_params: every built-in effect's parameter block in every channel
// layout, and for each effect the settings that switch its optional parts on or off
// (feedback, linked channels, every filter shape, random modes, tone filters at every
// position, early reflections, delay-unit counts).
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/sound/EffectParamsFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndEffectParamBlocks.h"

namespace {

using namespace quill::tools;

struct Variant {
  std::string name;
  std::vector<uint8_t> block;
};

std::vector<Variant> Variants(uint32_t pluginId) {
  switch (pluginId) {
  case SND::kDelayPluginId: {
    DelayBlock feedback;
    feedback.delayTime = 0.01f; // shorter than a buffer, so the line wraps inside one
    feedback.feedbackPct = 60.0f;
    feedback.feedbackEnabled = 1;
    feedback.processLfe = 0;
    return {{"default", DelayBlock{}.Write()}, {"feedback", feedback.Write()}};
  }
  case SND::kPeakLimiterPluginId: {
    LimiterBlock hard;
    hard.thresholdDb = -40.0f;
    hard.ratio = 50.0f;
    hard.release = 0.01f;
    hard.link = 0;
    hard.processLfe = 0;
    return {{"default", LimiterBlock{}.Write()}, {"unlinked", hard.Write()}};
  }
  case SND::kParametricEQPluginId: {
    std::vector<Variant> out = {{"default", EQBlock{}.Write()}};
    for (uint32_t type = 0; type < 7; ++type) {
      EQBlock block;
      for (uint32_t b = 0; b < 3; ++b) {
        block.bands[b] = {type, 6.0f - 6.0f * static_cast<float>(b), 200.0f * static_cast<float>(b * 8 + 1),
                          0.7f + static_cast<float>(b), 1};
      }
      block.processLfe = type % 2;
      out.push_back({"shape" + std::to_string(type), block.Write()});
    }
    return out;
  }
  case SND::kModalSynthPluginId: {
    ModalBlock fixed;
    fixed.modes = {{440.0f, 0.0f, 10.0f}, {880.0f, 0.0f, 10.0f}};
    ModalBlock random;
    random.freqRange = 50.0f;
    random.bwRange = 5.0f;
    random.gainRangeDb = 6.0f;
    random.percentage = 75.0f;
    random.randFreq = random.randBw = random.randGain = 1;
    random.modes = {{110.0f, -3.0f, 2.0f}, {330.0f, -6.0f, 20.0f}, {2500.0f, -12.0f, 200.0f}};
    return {{"fixed", fixed.Write()}, {"random", random.Write()}};
  }
  default: {
    ReverbBlock filtered;
    filtered.filtersEnabled = 1;
    filtered.filterPosition[0] = 1;
    filtered.filterPosition[1] = 2;
    filtered.filterPosition[2] = 3;
    filtered.filters[0].gainDb = -6.0f;
    filtered.delayUnits = 4;
    ReverbBlock dry;
    dry.erEnabled = 0;
    dry.delayUnits = 16;
    dry.timeScale = 50.0f;
    ReverbBlock noPattern;
    noPattern.patternIndex = 31; // past the table: no early reflections
    return {{"default", ReverbBlock{}.Write()},
            {"filtered", filtered.Write()},
            {"dry", dry.Write()},
            {"no-pattern", noPattern.Write()}};
  }
  }
}

constexpr const char* kLayouts[] = {"mono", "stereo", "5.1", "quad"};

class MallocAlloc : public SND::ISndPluginMemAlloc {
public:
  void* Malloc(uint32_t size) override { return std::malloc(size); }
  void Free(void* block) override { std::free(block); }
};

// The block is read and the effect set up from it in the layout chosen.
bool SetsUp(std::span<const uint8_t> input) {
  const SND::SndBuiltinPlugin& entry = quill::fuzz::EffectParamsFuzzEffect(input[0]);
  MallocAlloc alloc;
  SND::ISndPluginParam* params = entry.pCreateParams(&alloc);
  bool ok = params->Init(&alloc, input.data() + 1, static_cast<uint32_t>(input.size() - 1)) == SND_Success;
  if (ok) {
    auto* effect = static_cast<SND::ISndInPlaceEffectPlugin*>(entry.pCreate(&alloc));
    ok = effect->Init(&alloc, nullptr, params, quill::fuzz::EffectParamsFuzzFormat(input[0])) == SND_Success;
    effect->Term(&alloc);
  }
  params->Term(&alloc);
  return ok;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(SetsUp);
  for (uint32_t e = 0; e < std::size(SND::kSndBuiltinEffects); ++e) {
    const uint32_t id = SND::kSndBuiltinEffects[e].uPluginId;
    // The modal synthesizer takes mono only: it gets one refused layout.
    const bool monoOnly = id == SND::kModalSynthPluginId;
    for (const Variant& variant : Variants(id)) {
      const std::string name = "effect" + std::to_string(id) + "-" + variant.name + "-";
      for (uint32_t layout = 0; layout < (monoOnly ? 1 : std::size(kLayouts)); ++layout) {
        const uint8_t choice[] = {PackEffectParamsFuzzChoice(e, layout)};
        seeds.Add(name + kLayouts[layout], choice, variant.block);
      }
      // Mono at every other rate: an effect's filters and delays at a rate far from
      // the one its values were chosen for.
      for (uint32_t rate = 1; rate < std::size(quill::fuzz::kEffectParamsFuzzRates); ++rate) {
        std::vector<uint8_t> input = {PackEffectParamsFuzzChoice(e, 0, rate)};
        input.insert(input.end(), variant.block.begin(), variant.block.end());
        // The limiter's look-ahead is shorter than a frame at 50 Hz: refused.
        const std::string seedName =
            name + "mono-" + std::to_string(quill::fuzz::kEffectParamsFuzzRates[rate]);
        if (SetsUp(input)) {
          seeds.Add(seedName, input);
        } else {
          seeds.AddRefused(seedName, std::move(input));
        }
      }
      if (monoOnly) {
        std::vector<uint8_t> stereo = {PackEffectParamsFuzzChoice(e, 1)};
        stereo.insert(stereo.end(), variant.block.begin(), variant.block.end());
        seeds.AddRefused(name + "stereo", std::move(stereo));
      }
    }
  }
}
