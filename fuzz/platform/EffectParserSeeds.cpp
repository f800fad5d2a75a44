// Seeds of fuzz_effect: effect files from the tools' writer: a scene effect with a
// static and a skinned technique, the same with CRLF lines and a comment line, a file
// with every parameter type and the largest arrays, a technique with the most passes,
// and the smallest file the parser accepts.
#include <string>

#include "fuzz/support/SeedSet.h"
#include "platform/gfx/EffectParser.h"
#include "tools/formats/EffectFileWriter.h"

namespace {

using plat::gfx::EffectDesc;
using plat::gfx::EffectParamType;

// Passes refer to stages by name, so each name used in the techniques must be among the stages.
// Sharing is covered too: MeshFS serves all three passes and SkinVS both skinned ones.
EffectDesc SceneEffect() {
  EffectDesc effect;
  // A third value is the array length. The 60 Float4x3 entries of worldMatrixArray match the
  // vec4[180] in SkinVS, three vectors to a matrix.
  effect.params = {
      {"gWVP", EffectParamType::Float4x4},       {"gWorld", EffectParamType::Float4x4},
      {"worldMatrixArray", EffectParamType::Float4x3, 60}, {"gAmbientLight", EffectParamType::Float4},
      {"frustumCorners", EffectParamType::Float4, 4},      {"gLightPosition", EffectParamType::Float3},
      {"shadowMapSize", EffectParamType::Float2},          {"gamma", EffectParamType::Float},
      {"rur1", EffectParamType::Texture},
  };
  effect.techniques = {
      {"Basic", {{"P0", "MeshVS", "MeshFS"}}},
      {"SmoothSkinnedAnimation", {{"Skin", "SkinVS", "MeshFS"}, {"Outline", "SkinVS", "MeshFS"}}},
  };
  effect.stages = {
      {"MeshVS", "#version 330 core\nuniform mat4 gWVP;\nlayout(location = 0) in vec3 position;\n"
                 "void main() { gl_Position = vec4(position, 1.0) * gWVP; }\n"},
      {"SkinVS", "#version 330 core\nuniform mat4 gWVP;\nuniform vec4 worldMatrixArray[180];\n"
                 "layout(location = 0) in vec3 position;\n"
                 "void main() { gl_Position = vec4(position, 1.0) * gWVP; }\n"},
      {"MeshFS", "#version 330 core\nuniform sampler2D rur1;\nuniform float gamma;\nout vec4 color;\n"
                 "void main() { color = vec4(gamma); }\n"},
  };
  return effect;
}

// The same text with CRLF line ends and a comment after the version line.
std::string WithCrlfAndComment(const std::string& text) {
  std::string out;
  bool first = true;
  for (const char c : text) {
    // Each line feed is replaced, not just the first, while the flag lets the comment in once
    // only: "a\nb\n" becomes a, the comment, then b, all ending in CRLF. The comment brings its
    // own CRLF because it doesn't pass through this loop.
    if (c == '\n') {
      out += "\r\n";
      if (first) {
        out += "# The scene's meshes, static and skinned.\r\n";
        first = false;
      }
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  // Only the verdict counts here, so no error text is asked for.
  seeds.ReadWith([](std::span<const uint8_t> text) {
    plat::gfx::EffectDesc desc;
    return plat::gfx::ParseEffect(text, "seed.fx", &desc, nullptr) == plat::gfx::GfxResult::Ok;
  });
  const std::string scene = tools::WriteEffectFile(SceneEffect());
  seeds.Add("scene", scene);
  seeds.Add("scene-crlf", WithCrlfAndComment(scene));

  EffectDesc types;
  const std::pair<const char*, EffectParamType> kinds[] = {
      {"float", EffectParamType::Float},       {"float2", EffectParamType::Float2},
      {"float3", EffectParamType::Float3},     {"float4", EffectParamType::Float4},
      {"float4x3", EffectParamType::Float4x3}, {"float4x4", EffectParamType::Float4x4}};
  // Each of the six kinds gives a single parameter and an array of 1024, such as one_float and
  // many_float; the prefixes keep the names apart. The texture is added after the loop, without an
  // array, which makes 13 parameters.
  for (const auto& [name, type] : kinds) {
    types.params.push_back({std::string("one_") + name, type});
    types.params.push_back({std::string("many_") + name, type, 1024});
  }
  types.params.push_back({"tex", EffectParamType::Texture});
  // The parameters are the point of this seed, but an accepted file must also have a technique,
  // and its passes need stages that exist.
  types.techniques = {{"Every", {{"P0", "VS", "FS"}}}};
  types.stages = {{"VS", "void main() {}\n"}, {"FS", "void main() {}\n"}};
  seeds.Add("every-type", tools::WriteEffectFile(types));

  EffectDesc passes;
  passes.params = {{"gWVP", EffectParamType::Float4x4}};
  plat::gfx::EffectTechniqueDesc most{"Most", {}};
  for (int p = 0; p < 8; ++p) {
    // Vertex stages alternate, so neighbouring passes differ: P0, P2, P4 and P6 use Other, the odd
    // ones VS.
    most.passes.push_back({"P" + std::to_string(p), p % 2 ? "VS" : "Other", "FS"});
  }
  // A second technique follows the full one and uses the pass name P0 again, so pass names repeat
  // across techniques.
  passes.techniques = {most, {"Second", {{"P0", "VS", "FS"}}}};
  // Two of the bodies hold no shader code, just a line end or a comment.
  passes.stages = {{"VS", "void main() {}\n"}, {"Other", "\n"}, {"FS", "// only a comment\n"}};
  seeds.Add("most-passes", tools::WriteEffectFile(passes));

  EffectDesc smallest;
  // One stage fills both the vertex and the fragment role, so a single stage is enough for the
  // pass, and no parameters are declared.
  smallest.techniques = {{"T", {{"P", "S", "S"}}}};
  smallest.stages = {{"S", ""}};
  seeds.Add("smallest", tools::WriteEffectFile(smallest));
}
