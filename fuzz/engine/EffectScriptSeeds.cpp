// Seeds of fuzz_effect_script: the twenty scripts of the sample tree (every effect class
// with the keys the game's templates use), each as the tools' script writer makes it.
#include "fuzz/support/SeedSet.h"
#include "tools/effects/SampleEffectTree.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  for (const tools::SampleEffectScript& sample : tools::SampleEffectScripts()) {
    seeds.Add(sample.name, std::string_view(sample.script.Text()));
  }
}
