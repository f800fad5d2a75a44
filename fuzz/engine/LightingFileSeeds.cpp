// Seeds of fuzz_lighting_file: lighting files from the tools' writer: an ambient light
// and two point lights (one casting shadows), a count that promises more entries than
// the file holds, and an empty file.
#include "fuzz/support/SeedSet.h"
#include "tools/formats/LightingWriter.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  const std::vector<tools::LightingEntry> room = {
      tools::AmbientLightEntry(0.3f, 0.3f, 0.35f, 1.0f),
      tools::PointLightEntry(1.0f, 0.9f, 0.7f, 1.0f, 0.0f, 60.0f, 0.0f, 2, true),
      tools::PointLightEntry(0.2f, 0.4f, 1.0f, 0.5f, 100.0f, 40.0f, -80.0f, 1, false)};
  seeds.Add("room", tools::WriteLighting(room));
  seeds.Add("count-beyond", tools::WriteLighting(room, 40));
  seeds.Add("none", tools::WriteLighting({}));
}
