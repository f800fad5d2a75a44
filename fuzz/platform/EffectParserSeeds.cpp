// Seeds of fuzz_effect: effect files from the tools' writer: the renderer's scene
// effect with both techniques, the same with CRLF lines, a file with every parameter
// type and the largest arrays, a technique with the most passes, and the smallest file
// the parser accepts.
#include <string>

#include "fuzz/support/SeedSet.h"
#include "platform/gfx/EffectParser.h"
#include "tools/formats/EffectFileWriter.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> text) {
    plat::gfx::EffectDesc desc;
    return plat::gfx::ParseEffect(text, "seed.fx", &desc, nullptr) == plat::gfx::GfxResult::Ok;
  });
  const tools::EffectFile scene = tools::SampleSceneEffect();
  seeds.Add("scene", tools::WriteEffectFile(scene));

  tools::EffectFile crlf = scene;
  crlf.lineEnd = "\r\n";
  seeds.Add("scene-crlf", tools::WriteEffectFile(crlf));

  tools::EffectFile types;
  for (const char* type : {"float", "float2", "float3", "float4", "float4x3", "float4x4"}) {
    types.params.push_back({type, std::string("one_") + type});
    types.params.push_back({type, std::string("many_") + type, 1024});
  }
  types.params.push_back({"texture", "tex"});
  types.techniques = {{"Every", {{"P0", "VS", "FS"}}}};
  types.stages = {{"VS", "void main() {}\n"}, {"FS", "void main() {}\n"}};
  seeds.Add("every-type", tools::WriteEffectFile(types));

  tools::EffectFile passes;
  passes.params = {{"float4x4", "gWVP"}};
  tools::EffectFile::Technique most{"Most", {}};
  for (int p = 0; p < 8; ++p) {
    most.passes.push_back({"P" + std::to_string(p), p % 2 ? "VS" : "Other", "FS"});
  }
  passes.techniques = {most, {"Second", {{"P0", "VS", "FS"}}}};
  passes.stages = {{"VS", "void main() {}\n"}, {"Other", "\n"}, {"FS", "// only a comment\n"}};
  seeds.Add("most-passes", tools::WriteEffectFile(passes));

  tools::EffectFile smallest;
  smallest.techniques = {{"T", {{"P", "S", "S"}}}};
  smallest.stages = {{"S", ""}};
  seeds.Add("smallest", tools::WriteEffectFile(smallest));
}
