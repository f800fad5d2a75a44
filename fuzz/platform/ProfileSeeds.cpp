// Seeds of fuzz_profile: settings files from the tools' INI writer, each behind the
// section and key the target asks for (a length byte, then the name, twice): the
// game's "Camera.ini", a visual-effect script, and files in every spelling the parser
// accepts (CRLF lines and a byte-order mark, quoted values, comments, keys before any
// header, blanks around names, repeated sections and keys, numbers that wrap).
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "tools/formats/IniWriter.h"

namespace {

// The names the target asks for: up to 16 bytes each.
std::vector<uint8_t> Ask(std::string_view section, std::string_view key) {
  std::vector<uint8_t> out;
  for (const std::string_view name : {section, key}) {
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

void Add(quill::fuzz::SeedSet& seeds, std::string name, std::string_view section, std::string_view key,
         const tools::Ini& ini) {
  const std::string text = tools::WriteIni(ini);
  const std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  seeds.Add(std::move(name), Ask(section, key), body);
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  const tools::Ini camera = tools::SampleCameraIni();
  Add(seeds, "camera", "Camera_Offset", "OffsetY", camera);

  tools::Ini windows = camera;
  windows.lineEnd = "\r\n";
  windows.byteOrderMark = true;
  windows.separator = " = ";
  Add(seeds, "camera-crlf-bom", "topdown_offset", "offsetz", windows);

  tools::Ini effect;
  effect.sections = {{"Effect",
                      "times in milliseconds, colours 0..255",
                      {{"Texture", "\"../Resources/Textures/Spark.png\""},
                       {"Lifetime", "1500"},
                       {"Colour", "'255'"},
                       {"Note", "value ; with a semicolon"}}},
                     {"Emitter", "", {{"Rate", "-12"}, {"Spread", "12.9"}, {"Count", "4294967295"}}}};
  Add(seeds, "effect-script", "Effect", "Texture", effect);
  Add(seeds, "effect-number", "emitter", "Count", effect);

  tools::Ini odd;
  odd.separator = "\t=  ";
  odd.sections = {{"", "", {{"Loose", "before any header"}}},
                  {" Spaced ", "", {{"  Key  ", "  \"  padded  \"  "}, {"Key", "second of its name"}}},
                  {"spaced", "", {{"Key", "in the second section of its name"}}},
                  {"Long", "", {{"Value", std::string(100, 'v')}, {"Empty", ""}}}};
  Add(seeds, "odd-spellings", "Spaced", "KEY", odd);
  Add(seeds, "long-value", "long", "value", odd);
  Add(seeds, "before-header", "", "loose", odd);
}
