// Seeds of fuzz_spawn_table: the sample tree's table, a table with door and spawn-point
// retirees of every kind and of kinds that are skipped, other elements and attributes
// between the levels, a level without waves, and a table cut inside an element.
#include "fuzz/support/SeedSet.h"
#include "game/spawn/SpawnTable.h"
#include "tools/formats/SpawnTableWriter.h"
#include "tools/levels/SampleLevel.h"

#include <string>
#include <string_view>
#include <vector>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const std::uint8_t> bytes) {
    SpawnTable table;
    std::string error;
    return ReadSpawnTable(bytes, table, error);
  });
  const std::string sample = tools::WriteSpawnTable(tools::SampleSpawnTable());
  seeds.Add("sample", std::string_view(sample));
  tools::SpawnTableFile kinds;
  tools::SpawnTableFile::Wave wave;
  wave.time = 75.5f;
  wave.min = -2;
  wave.retirees = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 3}, {-2, 2}, {-3, 4}, {-5, -1}};
  kinds.levels = {{wave, tools::SpawnTableFile::Wave()}, {}};
  const std::string kindsText = tools::WriteSpawnTable(kinds, "Spawns");
  seeds.Add("kinds", std::string_view(kindsText));
  seeds.Add("mixed", std::string_view(
                         "<Root><!-- waves --><Note a=\"1\"/><Level><Extra/><Wave time=\"x\" min=\"9e99\">"
                         "<Retiree type=\"2\"/>text<Retiree entrance=\"-1\" type=\"1\" extra=\"\"/></Wave>"
                         "<Wave/></Level><Other><Wave/></Other></Root>"));
  seeds.Add("empty_level", std::string_view("<S><Level/></S>"));
  const std::string_view cut = "<S><Level><Wa";
  seeds.AddRefused("cut", std::vector<std::uint8_t>(cut.begin(), cut.end()));
}
