#pragma once

#include "platform/gfx/EffectDesc.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/headless/DrawRecord.h"
#include "platform/gfx/headless/HeadlessResource.h"
#include "platform/gfx/headless/HeadlessTexture.h"

#include <optional>
#include <span>
#include <vector>

namespace plat::gfx {

// An effect as its header declares it: techniques, passes and typed parameters. It
// keeps every value set, and a copy of them as last committed for the draws.
class HeadlessEffect final : public GfxEffect, public HeadlessResource {
public:
  HeadlessEffect(HeadlessDevice* owner, const EffectDesc& desc);

  GfxDevice* GetDevice() const override;
  std::uint32_t References() const override { return RefCount(); }

  GfxResult SetTechnique(std::string_view name) override;
  GfxResult Begin(std::uint32_t* passes) override;
  GfxResult BeginPass(std::uint32_t pass) override;
  GfxResult CommitChanges() override;
  GfxResult EndPass() override;
  GfxResult End() override;

  GfxResult SetMatrix(std::string_view name, const Matrix& value) override;
  GfxResult SetTexture(std::string_view name, GfxTexture* texture) override;
  GfxResult SetFloat(std::string_view name, float value) override;
  GfxResult SetValue(std::string_view name, const void* data, std::size_t bytes) override;
  GfxResult SetVector(std::string_view name, const Vec4& value) override;
  GfxResult SetVectorArray(std::string_view name, const Vec4* values, std::uint32_t count) override;
  GfxResult SetFloatArray(std::string_view name, const float* values, std::uint32_t count) override;

  const EffectSnapshot& Committed() const { return committed_; }
  bool InPass() const { return activePass_.has_value(); }
  // The technique and pass of the pass in progress (valid while InPass).
  std::size_t TechniqueIndex() const { return technique_; }
  std::uint32_t PassIndex() const { return activePass_.value_or(0); }
  // How many times the parameters were committed: what the draws see changes with it.
  std::uint64_t CommitCount() const { return commits_; }

private:
  ~HeadlessEffect() override;

  struct Param {
    EffectParamDesc desc;
    std::vector<float> values;
    GfxRef<HeadlessTexture> texture;
    bool set = false;
  };

  // The parameter of that name, or null with `result` saying why.
  Param* Find(std::string_view name, GfxResult& result);
  // Copies `values` to the start of `p` when its type is accepted and they fit.
  static GfxResult Write(Param& p, std::span<const float> values, bool (*accepts)(const EffectParamDesc&));
  void Commit();

  std::vector<EffectTechniqueDesc> techniques_;
  std::vector<Param> params_;
  std::size_t technique_ = 0;
  bool begun_ = false;
  std::optional<std::uint32_t> activePass_;
  EffectSnapshot committed_;
  std::uint64_t commits_ = 0;
};

} // namespace plat::gfx
