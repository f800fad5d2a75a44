#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::gfx {

// An effect file as read (see EffectFormat.md): what the header declares, and the
// shader stages for backends that compile them.

enum class EffectParamType : std::uint8_t {
  Float,
  Float2,
  Float3,
  Float4,
  Float4x3, // four rows of three columns
  Float4x4,
  Texture,
};

// Floats in one element of the type; 0 for a texture.
std::uint32_t EffectParamFloats(EffectParamType type);

struct EffectParamDesc {
  std::string name;
  EffectParamType type = EffectParamType::Float;
  std::uint32_t arraySize = 0; // 0: not an array
  // What it holds until it is first set, every float of it; empty: zeros.
  std::vector<float> initial{};
};

struct EffectPassDesc {
  std::string name;
  std::string vertexStage;
  std::string fragmentStage;
};

struct EffectTechniqueDesc {
  std::string name;
  std::vector<EffectPassDesc> passes;
};

struct EffectStageDesc {
  std::string name;
  std::string source;          // the stage's text, for a backend that compiles it
  std::uint32_t firstLine = 0; // file line of the source's first line, for messages
};

struct EffectDesc {
  std::string path; // the file it came from, as the caller named it
  std::vector<EffectParamDesc> params;
  std::vector<EffectTechniqueDesc> techniques;
  std::vector<EffectStageDesc> stages;
};

} // namespace plat::gfx
