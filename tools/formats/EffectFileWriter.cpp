#include "tools/formats/EffectFileWriter.h"

namespace tools {

std::string WriteEffectFile(const EffectFile& effect) {
  const std::string& end = effect.lineEnd;
  std::string out = "quillfx 1" + end;
  if (!effect.comment.empty()) {
    out += "# " + effect.comment + end;
  }
  for (const EffectFile::Param& param : effect.params) {
    out += "param " + param.type + " " + param.name;
    if (param.count != 0) {
      out += "[" + std::to_string(param.count) + "]";
    }
    out += end;
  }
  for (const EffectFile::Technique& technique : effect.techniques) {
    out += "technique " + technique.name + end;
    for (const EffectFile::Pass& pass : technique.passes) {
      out += "pass " + pass.name + " vertex=" + pass.vertexStage + " fragment=" + pass.fragmentStage + end;
    }
  }
  for (const EffectFile::Stage& stage : effect.stages) {
    out += end + "stage " + stage.name + end;
    for (std::size_t at = 0; at < stage.source.size();) {
      const std::size_t next = stage.source.find('\n', at);
      const std::size_t stop = next == std::string::npos ? stage.source.size() : next;
      out += stage.source.substr(at, stop - at) + end;
      at = stop + 1;
    }
    out += "endstage" + end;
  }
  return out;
}

EffectFile SampleSceneEffect() {
  EffectFile effect;
  effect.comment = "The scene's meshes, static and skinned.";
  effect.params = {
      {"float4x4", "gWVP"},
      {"float4x4", "gWorld"},
      {"float4x3", "worldMatrixArray", 60},
      {"float4", "gAmbientLight"},
      {"float4", "frustumCorners", 4},
      {"float3", "gLightPosition"},
      {"float2", "shadowMapSize"},
      {"float", "gamma"},
      {"texture", "rur1"},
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

} // namespace tools
