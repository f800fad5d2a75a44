/*
 * Gathers the mesh effects and then the screen effects into one list, and writes each to a folder
 * under its own path, stopping at the first one that fails.
 */
#include "tools/shaders/SampleEffects.h"

#include "tools/formats/EffectFileWriter.h"
#include "tools/shaders/MeshEffects.h"

namespace tools {

std::vector<plat::gfx::EffectDesc> SampleEffects() {
  std::vector<plat::gfx::EffectDesc> effects;
  shaders::AddMeshEffects(effects);
  shaders::AddScreenEffects(effects);
  return effects;
}

bool WriteSampleEffects(const std::filesystem::path& folder, std::string& error) {
  for (const plat::gfx::EffectDesc& effect : SampleEffects()) {
    if (!WriteEffectFile(folder / effect.path, effect, error)) {
      return false;
    }
  }
  return true;
}

} // namespace tools
