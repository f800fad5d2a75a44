// Writes the sample resource tree: quill_make_sample <folder>.
// The game runs with <folder>/Bin as its working folder and names every resource
// relative to it ("../Resources/...").
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/cli/ToolCommandLine.h"
#include "tools/effects/SampleEffectTree.h"
#include "tools/levels/SampleHero.h"
#include "tools/levels/SampleItems.h"
#include "tools/levels/SampleLevel.h"
#include "tools/levels/SampleTutorial.h"
#include "tools/menus/SampleCredits.h"
#include "tools/menus/SampleHudArt.h"
#include "tools/menus/SampleMenuArt.h"
#include "tools/sample/SampleRendererPictures.h"
#include "tools/shaders/SampleEffects.h"
#include "tools/sound/SampleBanks.h"

namespace {

constexpr char kUsage[] = "usage: quill_make_sample <folder>\n"
                          "Writes the sample resource tree into <folder>; the game runs from <folder>/Bin.\n";

} // namespace

int main(int argc, char** argv) {
  if (const int code = tools::HandleUsage(argc, argv, 1, kUsage); code >= 0) {
    return code;
  }
  const std::filesystem::path root = argv[1];
  std::error_code ec;
  for (const char* dir : {"Bin", "Resources/Saves", "Resources/Scripts", "Resources/Shaders"}) {
    std::filesystem::create_directories(root / dir, ec);
    if (ec) {
      std::fprintf(stderr, "quill_make_sample: cannot create %s: %s\n", (root / dir).c_str(),
                   ec.message().c_str());
      return 1;
    }
  }
  if (std::string error; !tools::WriteSampleEffects(root / "Resources/Shaders", error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteSampleEffectTree(root, error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteSampleMenuArt(root, error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteSampleLevelTree(root, error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteHeroMeshes(root / "Resources/Meshes", error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteSampleHudArt(root, error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteSampleTutorialTree(root, error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteSampleCredits(root, error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteItemMeshes(root / "Resources", error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !quill::tools::WriteSampleBanks(root / "Bin", error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  if (std::string error; !tools::WriteSampleRendererPictures(root, error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
