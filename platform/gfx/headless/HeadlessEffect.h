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
//
// A commit copies only the parameters set since the one before, into storage made with
// the effect, so that drawing allocates nothing; the snapshot by name that the draw
// records carry is written only while the device records.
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

  EffectParam ParameterByName(std::string_view name) override;
  GfxResult SetMatrix(EffectParam param, const Matrix& value) override;
  GfxResult SetTexture(EffectParam param, GfxTexture* texture) override;
  GfxResult SetFloat(EffectParam param, float value) override;
  GfxResult SetValue(EffectParam param, const void* data, std::size_t bytes) override;
  GfxResult SetMatrixRows(EffectParam param, const void* matrices, std::uint32_t count) override;

  // The committed parameters by name, as the draw records carry them.
  const EffectSnapshot& Committed() const;
  // The same by declaration order, for a backend that sends them on.
  std::size_t ParamCount() const { return params_.size(); }
  const EffectParamDesc& ParamDesc(std::size_t param) const { return params_[param].desc; }
  // Whether a value of the parameter was ever committed, and every float of it as
  // committed (empty for a texture).
  bool CommittedSet(std::size_t param) const { return params_[param].committedSet; }
  std::span<const float> CommittedValues(std::size_t param) const {
    const Param& p = params_[param];
    return {committedValues_.data() + p.offset, p.floats};
  }
  // Where the committed values of every parameter lie, each at a place that stays the
  // same for the effect's life.
  const float* CommittedData() const { return committedValues_.data(); }
  // The commit at which the parameter's committed value last changed (1 for the first;
  // 0 while none was committed), and the same for every parameter, by declaration order.
  std::uint64_t CommittedChange(std::size_t param) const { return changes_[param]; }
  std::span<const std::uint64_t> CommittedChanges() const { return changes_; }
  // The texture a parameter had at the last commit (id 0: none).
  std::uint32_t CommittedTextureId(std::size_t param) const { return params_[param].committedTexture; }
  std::uint32_t CommittedSurfaceId(std::size_t param) const { return params_[param].committedSurface; }
  bool InPass() const { return activePass_.has_value(); }
  // The technique and pass of the pass in progress (valid while InPass).
  std::size_t TechniqueIndex() const { return technique_; }
  std::uint32_t PassIndex() const { return activePass_.value_or(0); }
  // How many times the parameters were committed: what the draws see changes with it.
  std::uint64_t CommitCount() const { return commits_; }

private:
  ~HeadlessEffect() override;

  // A name's length and its first and last eight bytes: the whole of a short name.
  struct NameKey {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::size_t size = 0;
    bool operator==(const NameKey&) const = default;
    std::uint32_t Hash() const;
  };
  static NameKey KeyOf(std::string_view name);

  struct Param {
    EffectParamDesc desc;
    NameKey key;
    std::uint32_t offset = 0; // of its floats in values_ and committedValues_
    std::uint32_t floats = 0;
    // Its room there in blocks of four floats; the floats past its own are never set.
    std::uint32_t blocks = 0;
    GfxRef<HeadlessTexture> texture;
    bool set = false;
    bool pending = false; // set since the last commit
    // Pending with staged values known to differ from the committed ones: set once since
    // the commit, to a value unlike the one it had.
    bool differs = false;
    bool committedSet = false;
    std::uint32_t committedTexture = 0;
    std::uint32_t committedSurface = 0;
  };

  // The parameter of that name, or null with `result` saying why.
  Param* Find(std::string_view name, GfxResult& result);
  // The same for a handle: null for the empty handle or one past the parameters.
  Param* Find(EffectParam param, GfxResult& result);
  std::span<float> Values(Param& p) { return {values_.data() + p.offset, p.floats}; }
  // Copies `values` to the start of `p` when its type is accepted and they fit.
  GfxResult Write(Param& p, std::span<const float> values, bool (*accepts)(const EffectParamDesc&));
  // Copies `floats` floats from `data` to the start of `p`'s staged values and queues
  // it for the next commit, unless the commit would find nothing changed.
  void Stage(Param& p, const void* data, std::size_t floats);
  template <std::size_t N> void StageFixed(Param& p, const void* data);
  void MarkSet(Param& p);
  void Commit();
  void CommitPending(std::uint64_t commit);
  void WriteSnapshot() const;

  std::vector<EffectTechniqueDesc> techniques_;
  std::vector<NameKey> techniqueKeys_; // by technique
  std::vector<Param> params_;
  // Parameter indices by the hash of their names (open addressing; -1: empty).
  std::vector<std::int32_t> byName_;
  std::vector<float> values_;
  std::vector<float> committedValues_;
  // By parameter, apart from the rest: a backend reads them all at each draw.
  std::vector<std::uint64_t> changes_;
  // The parameters set since the last commit, in the first pendingCount_ slots: one slot
  // for each parameter, since a pending one is not added again.
  std::vector<std::uint32_t> pending_;
  std::size_t pendingCount_ = 0;
  std::size_t technique_ = 0;
  std::uint32_t passCount_ = 0; // of the technique chosen, asked at every Begin and pass
  bool begun_ = false;
  std::optional<std::uint32_t> activePass_;
  std::uint64_t commits_ = 0;
  mutable EffectSnapshot committed_;
  mutable std::uint64_t snapshotCommit_ = 0; // the commit the snapshot shows
};

} // namespace plat::gfx
