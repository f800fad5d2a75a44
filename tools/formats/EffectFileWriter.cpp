/*
 * Builds an effect file's text in one string and hands it to WriteOutputFile when a path is given.
 * The header lines come first, and the stage names met in the passes are gathered on the way. The
 * stage bodies follow, and gathered names that have no body in the description come last.
 */
#include "tools/formats/EffectFileWriter.h"

#include "tools/formats/OutputFile.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tools {

std::string_view EffectParamKeyword(plat::gfx::EffectParamType type) {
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
  // Reached only for a value outside the listed enumerators. With no default in the switch, a
  // compiler can warn when a new type lacks a case.
  return "float";
}

std::string WriteEffectFile(const plat::gfx::EffectDesc& desc) {
  std::string out = "quillfx 1\n";
  for (const plat::gfx::EffectParamDesc& p : desc.params) {
    out += "param ";
    out += EffectParamKeyword(p.type);
    out += ' ' + p.name;
    // Zero marks a plain parameter; a size of 1 is still written, as "[1]".
    if (p.arraySize != 0) {
      out += '[' + std::to_string(p.arraySize) + ']';
    }
    if (!p.initial.empty()) {
      out += " =";
      for (const float v : p.initial) {
        char number[32];
        // Without a precision this gives the shortest text that reads back as the same float,
        // whatever the locale: 0.1f becomes "0.1". No terminating zero is written, so the append
        // needs `end`.
        const auto [end, ec] = std::to_chars(number, number + sizeof number, v);
        out += ' ';
        out.append(number, end);
      }
    }
    out += '\n';
  }
  std::vector<std::string> named;
  for (const plat::gfx::EffectTechniqueDesc& t : desc.techniques) {
    out += "technique " + t.name + '\n';
    for (const plat::gfx::EffectPassDesc& pass : t.passes) {
      out += "pass " + pass.name + " vertex=" + pass.vertexStage + " fragment=" + pass.fragmentStage + '\n';
      for (const std::string* stage : {&pass.vertexStage, &pass.fragmentStage}) {
        // The linear search keeps the names in order of first mention, so the output is the same
        // on each run.
        if (std::find(named.begin(), named.end(), *stage) == named.end()) {
          named.push_back(*stage);
        }
      }
    }
  }
  const auto writeStage = [&out](const std::string& name, const std::string& source) {
    out += "stage " + name + '\n' + source;
    // "endstage" must start its own line, even after a body that lacks a final newline.
    if (!source.empty() && source.back() != '\n') {
      out += '\n';
    }
    out += "endstage\n";
  };
  for (const plat::gfx::EffectStageDesc& stage : desc.stages) {
    writeStage(stage.name, stage.source);
  }
  for (const std::string& name : named) {
    const bool written = std::any_of(desc.stages.begin(), desc.stages.end(),
                                     [&](const plat::gfx::EffectStageDesc& s) { return s.name == name; });
    if (!written) {
      writeStage(name, "");
    }
  }
  return out;
}

bool WriteEffectFile(const std::filesystem::path& path, const plat::gfx::EffectDesc& desc,
                     std::string& error) {
  return WriteOutputFile(path, WriteEffectFile(desc), error);
}

} // namespace tools
