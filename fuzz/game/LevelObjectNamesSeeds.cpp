// Seeds of fuzz_level_object_names: the sample tree's table, a table with entries
// without text, escaped characters and other elements between the objects, an empty
// root, and a table cut inside an element.
#include "fuzz/support/SeedSet.h"
#include "game/level/LevelObjectNames.h"
#include "tools/formats/LevelObjectsWriter.h"
#include "tools/levels/SampleLevel.h"

#include <string>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const std::uint8_t> bytes) {
    LevelObjectNames names;
    std::string error;
    return ReadLevelObjectNames(bytes, names, error);
  });
  seeds.Add("sample", tools::WriteLevelObjectNames(tools::PropNames(91)));
  seeds.Add("gaps", tools::WriteLevelObjectNames({std::string("Unused"), std::nullopt,
                                                  std::string("Level1/A & B.meb"), std::string(""),
                                                  std::string("Props/<odd>.meb")},
                                                 "Objects"));
  seeds.Add("mixed", std::string_view("<?xml version=\"1.0\"?>\n<!-- props -->\n<Root kind=\"level\">\n"
                                      "  <object id=\"0\">Unused</object>\n  <other>skipped</other>\n"
                                      "  <object><![CDATA[Props/Crate.meb]]></object>\n"
                                      "  <object>Props/Sign.meb<inner/></object>\n</Root>\n"));
  seeds.Add("empty_root", std::string_view("<LevelObjects/>"));
  seeds.AddRefused("cut", std::vector<std::uint8_t>{'<', 'L', 'e', 'v', 'e', 'l', '>', '<', 'o', 'b', 'j'});
}
