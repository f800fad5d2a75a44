#pragma once

#include "tools/formats/EffectScriptWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// One of the twenty effect scripts the game reads at start-up, by its name
// ("TestParticle" is "../resources/scripts/TestParticle.effect").
struct SampleEffectScript {
  std::string name;
  EffectScript script;
};

// The twenty scripts in template order: sparks, music notes, pudding splats and drops,
// the gun's range ring, the floor markers of the hero and the three kinds of retiree,
// the thought bubble, the laser dot, the energy drink, the whistle, gun smoke, confetti,
// the stun stars, the death and smoke poofs and the slot machine's coins.
std::vector<SampleEffectScript> SampleEffectScripts();

// Writes them into <root>/Resources/Scripts, and the pictures and meshes they name
// (PNG pictures under <root>/Resources/Textures, a static mesh under
// <root>/Resources/Meshes), making the folders; false with `error` on the first file
// that cannot be written.
bool WriteSampleEffectTree(const std::filesystem::path& root, std::string& error);

} // namespace tools
