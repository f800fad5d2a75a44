#pragma once

#include "platform/gfx/EffectDesc.h"
#include "platform/gfx/gl/GlApi.h"
#include "platform/gfx/headless/HeadlessEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat::gfx {

// The GL side of one effect: a linked program per pass, the location of every declared
// parameter in each (a parameter GLSL optimised away has none and is simply not sent)
// and a texture unit per texture parameter, in the order the header declares them.
class GlEffectPrograms {
public:
  GlEffectPrograms() = default;
  GlEffectPrograms(const GlEffectPrograms&) = delete;
  GlEffectPrograms& operator=(const GlEffectPrograms&) = delete;
  GlEffectPrograms(GlEffectPrograms&& other) noexcept;
  GlEffectPrograms& operator=(GlEffectPrograms&& other) noexcept;
  ~GlEffectPrograms();

  // Compiles every stage a pass names and links each pass; leaves no program current.
  // On failure returns false, deletes what it made and appends the compiler's or linker's words to `errors`,
  // each line as "<path>(<file line>): ..." where it names a line.
  bool Build(const GlApi& gl, const EffectDesc& desc, std::string& errors);
  void Release();

  // Makes the pass's program current (none when out of range) unless `current`, what GL
  // has, is already it, and sends it the effect's committed values that changed since it
  // last had them. `effect` is the one the programs were built for.
  void Use(std::size_t technique, std::uint32_t pass, const HeadlessEffect& effect, GLuint& current);
  // Texture parameters in unit order, by their index among the parameters.
  const std::vector<std::size_t>& TextureParams() const { return textureParams_; }

private:
  struct Uniform {
    std::size_t param;
    GLint location;
    GLint count; // elements sent: what GL keeps (an array may be cut to what the stages use)
    EffectParamType type;
  };
  struct Program {
    GLuint name = 0;
    std::vector<Uniform> uniforms;
    std::uint64_t sentCommit = 0; // 0: never sent
  };

  Program* Find(std::size_t technique, std::uint32_t pass) {
    // Draws run in long stretches of one pass.
    if (found_ != nullptr && technique == foundTechnique_ && pass == foundPass_) {
      return found_;
    }
    if (technique >= programs_.size() || pass >= programs_[technique].size()) {
      return nullptr;
    }
    found_ = &programs_[technique][pass];
    foundTechnique_ = technique;
    foundPass_ = pass;
    return found_;
  }

  bool Link(const EffectDesc& desc, const EffectTechniqueDesc& technique, const EffectPassDesc& pass,
            GLuint vertex, GLuint fragment, Program& out, std::string& errors);

  const GlApi* gl_ = nullptr;
  std::vector<EffectParamDesc> params_;
  std::vector<std::string> textures_;
  std::vector<std::size_t> textureParams_;
  std::vector<std::vector<Program>> programs_; // [technique][pass]
  // The program Find gave last, and for which pass.
  Program* found_ = nullptr;
  std::size_t foundTechnique_ = 0;
  std::uint32_t foundPass_ = 0;
  // Room for the largest matrix uniform as GL's columns, made at the build so that a
  // send allocates nothing.
  std::vector<float> columns_;
};

} // namespace plat::gfx
