/*
 * Builds the item meshes as pairs of relative path and bytes, then writes them under a resources
 * folder. Most are static boxes, but the armor suit's clips come from HeroSkinnedMeb, so a change
 * to the hero's figure or joints changes the suit too.
 */
#include "tools/levels/SampleItems.h"

#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/formats/OutputFile.h"
#include "tools/levels/SampleHero.h"

namespace tools {

namespace {

std::vector<std::uint8_t> Box(const char* name, const float (&minimum)[3], const float (&maximum)[3]) {
  return WriteStaticMeb(BoxStaticMeb(name, minimum, maximum));
}

} // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> ItemMeshFiles(double attackLength) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  files.emplace_back("Meshes/EnergyDrinkPowerUp.meb", Box("drink", {-1.0f, 0.0f, -1.0f}, {1.0f, 3.0f, 1.0f}));
  files.emplace_back("Meshes/WhistlePowerUp.meb", Box("whistle", {-0.5f, 0.0f, -1.0f}, {0.5f, 1.0f, 1.0f}));
  files.emplace_back("Meshes/LaserPointerPowerUp.meb",
                     Box("laser", {-0.5f, 0.0f, -2.0f}, {0.5f, 1.0f, 2.0f}));
  // Centred on the origin on all three axes, unlike the other boxes here, which stand on y = 0.
  files.emplace_back("Levels/Level1/E_LaserBeam_0Shape1.meb",
                     Box("beam", {-0.25f, -0.25f, -0.5f}, {0.25f, 0.25f, 0.5f}));
  files.emplace_back("Levels/Level1/SM_SlotMachine_0Shape1.meb",
                     Box("slotmachine", {-6.0f, 0.0f, -6.0f}, {6.0f, 20.0f, 6.0f}));
  files.emplace_back("Meshes/ArmorSuitIdle.meb", WriteSkinnedMeb(HeroSkinnedMeb(1.0)));
  // attackLength reaches this clip alone; the idle clip stays at 1.0 s.
  files.emplace_back("Meshes/ArmorSuitAttack.meb", WriteSkinnedMeb(HeroSkinnedMeb(attackLength)));
  files.emplace_back("Meshes/ArmorSuitHammer.meb", Box("hammer", {-1.0f, 0.0f, -1.0f}, {1.0f, 12.0f, 1.0f}));
  return files;
}

bool WriteItemMeshes(const std::filesystem::path& resources, std::string& error) {
  for (const auto& [name, bytes] : ItemMeshFiles()) {
    // The names carry their own folders, "Meshes" or "Levels/Level1", which WriteTreeFile makes
    // when missing.
    if (!WriteTreeFile(resources / name, bytes, error)) {
      return false;
    }
  }
  return true;
}

} // namespace tools
