/*
 * Prints an effect description as text in a single pass: version line, parameters, techniques with
 * their passes, then the stages in `effect.stages`. Names in the passes are not compared with that
 * list, so a pass may name a stage that gets no body.
 */
#include "tools/formats/EffectWriter.h"

#include "tools/formats/OutputFile.h"

namespace tools {
namespace {

const char* TypeName(plat::gfx::EffectParamType type) {
  using plat::gfx::EffectParamType;
  switch (type) {
  case EffectParamType::Float:
    return "float";
  case EffectParamType::Float2:
    return "float2";
  case EffectParamType::Float3:
    return "float3";
  case EffectParamType::Float4:
    return "float4";
  case EffectParamType::Float4x3:
    return "float4x3";
  case EffectParamType::Float4x4:
    return "float4x4";
  case EffectParamType::Texture:
    return "texture";
  }
  // A value that matches no enumerator falls through to here and is written as "float".
  return "float";
}

} // namespace

std::string WriteEffect(const plat::gfx::EffectDesc& effect) {
  std::string out = "quillfx 1\n";
  for (const auto& p : effect.params) {
    out += std::string("param ") + TypeName(p.type) + " " + p.name;
    // A size of 4 adds "[4]" straight after the name; zero adds nothing.
    if (p.arraySize != 0) {
      out += "[" + std::to_string(p.arraySize) + "]";
    }
    out += '\n';
  }
  for (const auto& t : effect.techniques) {
    out += "\ntechnique " + t.name + "\n";
    for (const auto& pass : t.passes) {
      out += "pass " + pass.name + " vertex=" + pass.vertexStage + " fragment=" + pass.fragmentStage + "\n";
    }
  }
  for (const auto& s : effect.stages) {
    out += "\nstage " + s.name + "\n" + s.source;
    // Exactly one newline is added when the body lacks one, so "endstage" does not join the last
    // source line.
    if (!s.source.empty() && s.source.back() != '\n') {
      out += '\n';
    }
    out += "endstage\n";
  }
  return out;
}

bool WriteEffectFile(const std::filesystem::path& path, const plat::gfx::EffectDesc& effect,
                     std::string& error) {
  return WriteOutputFile(path, WriteEffect(effect), error);
}

} // namespace tools
