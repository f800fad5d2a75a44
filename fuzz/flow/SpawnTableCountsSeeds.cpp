// Seeds of fuzz_spawn_table_counts: a table of two levels as the game's has them, one
// with other elements and attributes between the levels, a level without waves, and a
// table cut inside an element.
#include "flow/states/CSpawnTableCounts.h"
#include "fuzz/support/SeedSet.h"

#include <string_view>
#include <vector>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const std::uint8_t> bytes) {
    return !CSpawnTableCounts::Count(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                .empty();
  });
  seeds.Add("two_levels", std::string_view("<?xml version=\"1.0\"?>\n<Spawn>\n"
                                           "  <Level>\n    <Wave time=\"60\" min=\"3\">\n"
                                           "      <Retiree entrance=\"0\" type=\"1\"/>\n"
                                           "      <Retiree entrance=\"-1\" type=\"3\"/>\n    </Wave>\n"
                                           "    <Wave time=\"75.5\" min=\"4\"/>\n  </Level>\n"
                                           "  <Level><Wave/></Level>\n</Spawn>\n"));
  seeds.Add("mixed",
            std::string_view("<Root><!-- waves --><Note a=\"1\"/><Level><Extra/><Wave/>text<Wave/></Level>"
                             "<Other><Wave/></Other></Root>"));
  seeds.Add("empty_level", std::string_view("<S><Level/></S>"));
  const std::string_view cut = "<S><Level><Wa";
  seeds.AddRefused("cut", std::vector<std::uint8_t>(cut.begin(), cut.end()));
}
