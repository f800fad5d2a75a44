// Seeds of fuzz_effect_script: the twenty scripts of the sample tree (every effect class
// with the keys the game's templates use), each as the tools' script writer makes it:
// read by its own class as it stands, by the next class (which refuses its type), and
// under the header of every class, so that each class starts from the keys of all the
// others too.
#include "fuzz/engine/EffectScriptFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/effects/SampleEffectTree.h"

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace {

// The class whose effect type the script names.
std::uint32_t ClassOf(const tools::EffectScript& script) {
  for (const tools::EffectScript::Section& section : script.Sections()) {
    if (section.name != tools::EffectScript::kProperties) {
      continue;
    }
    for (const tools::EffectScript::Key& key : section.keys) {
      for (std::uint32_t c = 0;
           key.name == "EffectType" && c < std::size(quill::fuzz::kEffectScriptFuzzTypes); ++c) {
        if (key.value == quill::fuzz::kEffectScriptFuzzTypes[c]) {
          return c;
        }
      }
    }
  }
  __builtin_trap(); // a sample script of no class
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  constexpr std::uint32_t kClasses = std::size(kEffectScriptFuzzTypes);
  for (const tools::SampleEffectScript& sample : tools::SampleEffectScripts()) {
    const std::string text = sample.script.Text();
    const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::uint32_t own = ClassOf(sample.script);
    const std::uint8_t asItStands[] = {PackEffectScriptFuzzChoice(own, false)};
    seeds.Add(sample.name, asItStands, body);
    const std::uint8_t refused[] = {PackEffectScriptFuzzChoice((own + 1) % kClasses, false)};
    seeds.Add(sample.name + ".refused", refused, body);
    for (std::uint32_t c = 0; c < kClasses; ++c) {
      const std::uint8_t typed[] = {PackEffectScriptFuzzChoice(c, true)};
      seeds.Add(sample.name + "." + kEffectScriptFuzzTypes[c], typed, body);
    }
  }
}
