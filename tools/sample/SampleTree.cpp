/*
 * Builds the whole tree under one root by making a few shared folders and then running the writers
 * one after another. They share nothing here but the root and the error text, and the first
 * failure ends the run.
 */
#include "tools/sample/SampleTree.h"

#include "tools/effects/SampleEffectTree.h"
#include "tools/levels/SampleHero.h"
#include "tools/levels/SampleItems.h"
#include "tools/levels/SampleLevel.h"
#include "tools/levels/SampleTutorial.h"
#include "tools/menus/SampleCredits.h"
#include "tools/menus/SampleHudArt.h"
#include "tools/menus/SampleIntroClip.h"
#include "tools/menus/SampleMenuArt.h"
#include "tools/sample/SampleRendererPictures.h"
#include "tools/shaders/SampleEffects.h"
#include "tools/sound/SampleBanks.h"

#include <system_error>

namespace tools {

bool WriteSampleTree(const std::filesystem::path& root, std::string& error) {
  // Parents are made along the way and a folder that already exists is no error, so a second run
  // over the same root passes here.
  for (const char* dir : {"Bin", "Resources/Saves", "Resources/Scripts", "Resources/Shaders"}) {
    std::error_code ec;
    std::filesystem::create_directories(root / dir, ec);
    if (ec) {
      error = "cannot create " + (root / dir).string() + ": " + ec.message();
      return false;
    }
  }
  // The chain stops at the first writer that returns false, so its error text is not overwritten
  // by a later one; files written before it stay on disk.
  return WriteSampleEffects(root / "Resources/Shaders", error) && WriteSampleEffectTree(root, error) &&
         WriteSampleMenuArt(root, error) && WriteSampleLevelTree(root, error) &&
         WriteHeroMeshes(root / "Resources/Meshes", error) && WriteSampleHudArt(root, error) &&
         WriteSampleTutorialTree(root, error) && WriteSampleCredits(root, error) &&
         WriteItemMeshes(root / "Resources", error) && quill::tools::WriteSampleBanks(root / "Bin", error) &&
         WriteSampleRendererPictures(root, error) && WriteSampleIntroClip(root, error);
}

} // namespace tools
