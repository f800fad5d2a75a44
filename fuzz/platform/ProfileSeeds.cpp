// Seeds of fuzz_profile: settings files from the tools' INI writer, each behind the
// section and key the target asks for (a length byte, then the name, twice): the
// game's "Camera.ini", a visual-effect script, and files in every spelling the parser
// accepts (CRLF lines and a byte-order mark, quoted values, comments, keys before any
// header, blanks around names, repeated sections and keys, numbers that wrap).
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/platform/ProfileFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "platform/system/ProfileFile.h"
#include "tools/formats/IniWriter.h"

namespace {

void Add(quill::fuzz::SeedSet& seeds, std::string name, std::string_view section, std::string_view key,
         const tools::Ini& ini) {
  const std::string text = tools::WriteIni(ini);
  const std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  seeds.Add(std::move(name), quill::fuzz::ProfileFuzzQuestion(section, key), body);
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  // Each file holds the key it is asked for.
  seeds.ReadWith([](std::span<const uint8_t> input) {
    const std::string_view section = TakeProfileFuzzName(input);
    const std::string_view key = TakeProfileFuzzName(input);
    return plat::ProfileDocument::Parse(input).Find(section, key).has_value();
  });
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
