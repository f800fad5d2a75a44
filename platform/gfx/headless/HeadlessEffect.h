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
// keeps every value set, and the values as last committed for the draws.
//
// Each parameter has two places for its floats in storage made with the effect, so that
// drawing allocates nothing: one holds its committed value, and a value set since the
// last commit is staged in the other. A commit does no work of its own for the values:
// it only counts. A value staged before it is committed by it, and is taken over as the
// committed one (its place swapped, its change counted) when the parameter is next set;
// what the commit made of it is read through the same rule until then. So the many
// draws that set a few values, commit them and draw, with nothing reading them back (a
// device that neither records nor sends them on), pay nothing for the commit. The
// snapshot by name that the draw records carry is written only while the device records.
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
  bool CommittedSet(std::size_t param) const {
    const Param& p = params_[param];
    return p.committedSet || (Unsettled(p) && p.floats != 0);
  }
  std::span<const float> CommittedValues(std::size_t param) const {
    const Param& p = params_[param];
    return {values_.data() + (Unsettled(p) ? p.stagedAt : p.committedAt), p.floats};
  }
  // The commit at which the parameter's committed value last changed (1 for the first;
  // 0 while none was committed).
  std::uint64_t CommittedChange(std::size_t param) const {
    const Param& p = params_[param];
    return Unsettled(p) && p.floats != 0 ? UnsettledChange(p) : p.change;
  }
  // The texture a parameter had at the last commit (id 0: none).
  std::uint32_t CommittedTextureId(std::size_t param) const {
    const Param& p = params_[param];
    if (!Unsettled(p)) {
      return p.committedTexture;
    }
    return p.texture ? p.texture->Id() : 0;
  }
  std::uint32_t CommittedSurfaceId(std::size_t param) const;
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
    // Where its two places start in values_: the one of its committed value, and the
    // other, which holds the staged value while the parameter is pending (otherwise what
    // is staged is what is committed, and the other place holds nothing of use). The
    // settling of a value a commit changed swaps them.
    std::uint32_t committedAt = 0;
    std::uint32_t stagedAt = 0;
    std::uint32_t floats = 0;
    // Its room in each place in blocks of four floats; the floats past its own are never
    // set.
    std::uint32_t blocks = 0;
    GfxRef<HeadlessTexture> texture;
    // The commit that takes (or took) the value staged since the parameter was last
    // settled: above the commit count while it is pending, 0 when none is staged.
    std::uint64_t stagedCommit = 0;
    // The commit at which its committed value last changed, as of its last settling.
    std::uint64_t change = 0;
    // Staged with values known to differ from the committed ones: set once since it was
    // settled, to a value unlike the one it had.
    bool differs = false;
    bool committedSet = false;
    std::uint32_t committedTexture = 0;
    std::uint32_t committedSurface = 0;
  };

  // The parameter of that name, or null with `result` saying why.
  Param* Find(std::string_view name, GfxResult& result);
  // The same for a handle: null for the empty handle or one past the parameters.
  Param* Find(EffectParam param, GfxResult& result);
  // Whether Find would find it, inline for the setters the draws call by handle at every
  // draw: one comparison finds both the empty handle (its index wraps past the count) and
  // one past the parameters. Unhandled is then what Find would have said.
  bool Handles(EffectParam param) const {
    return static_cast<std::uint32_t>(param.index) < paramCount_ && Owner() != nullptr;
  }
  GfxResult Unhandled() const { return Owner() == nullptr ? GfxResult::InvalidCall : GfxResult::NotFound; }
  // A value staged and committed since, not yet taken over: its staged place holds what
  // is committed.
  bool Unsettled(const Param& p) const { return p.stagedCommit != 0 && p.stagedCommit <= commits_; }
  // Whether an unsettled value changed the parameter, and if so at which commit.
  std::uint64_t UnsettledChange(const Param& p) const;
  // Takes over what a commit made of the value staged before it. Every set starts with
  // it: the parameter is then pending (stagedCommit above the count) or has nothing
  // staged (0).
  void Settle(Param& p) {
    if (Unsettled(p)) {
      SettleCommitted(p);
    }
  }
  void SettleCommitted(Param& p);
  // The same for a value of floats, where the draws set one at a time: inline in each
  // setter, with what is seldom needed out of line.
  [[gnu::always_inline]] inline void SettleValue(Param& p);
  // Takes the staged value over when it differs from the committed one.
  [[gnu::noinline]] void SettleCompared(Param& p);
  float* CommittedAt(const Param& p) { return values_.data() + p.committedAt; }
  float* StagedAt(const Param& p) { return values_.data() + p.stagedAt; }
  // The staged place of `p` ready for a write of its first `floats` floats: a parameter
  // not pending has its committed value brought over for the floats the write leaves.
  [[gnu::always_inline]] inline float* StageForWrite(Param& p, std::size_t floats);
  // The committed floats of `p` from `floats` on, brought over to its staged place.
  [[gnu::noinline]] void StageRest(Param& p, std::size_t floats);
  // Copies `values` to the start of `p` when its type is accepted and they fit.
  GfxResult Write(Param& p, std::span<const float> values, bool (*accepts)(const EffectParamDesc&));
  // Copies `floats` floats from `data` to the start of `p`'s staged values for the next
  // commit, unless the commit would find nothing changed.
  void Stage(Param& p, const void* data, std::size_t floats);
  template <std::size_t N, class Data> [[gnu::always_inline]] inline void StageFixed(Param& p, Data data);
  template <std::size_t N> [[gnu::noinline]] void StageFixedAside(Param& p, const void* data);
  [[gnu::noinline]] void StageFloatAside(Param& p, float value);
  // A matrix set to a parameter of four rows of three (or to one that takes no matrix).
  [[gnu::noinline]] GfxResult SetRowMatrix(Param& p, const Matrix& value);
  void MarkSet(Param& p);
  void Commit();
  void WriteSnapshot() const;

  std::vector<EffectTechniqueDesc> techniques_;
  std::vector<NameKey> techniqueKeys_; // by technique
  std::vector<Param> params_;
  std::size_t paramCount_ = 0; // params_.size(), asked at every set
  // Parameter indices by the hash of their names (open addressing; -1: empty).
  std::vector<std::int32_t> byName_;
  std::vector<float> values_; // both places of every parameter
  std::size_t technique_ = 0;
  std::uint32_t passCount_ = 0; // of the technique chosen, asked at every Begin and pass
  bool begun_ = false;
  std::optional<std::uint32_t> activePass_;
  std::uint64_t commits_ = 0;
  mutable EffectSnapshot committed_;
  mutable std::uint64_t snapshotCommit_ = 0; // the commit the snapshot shows
};

} // namespace plat::gfx
