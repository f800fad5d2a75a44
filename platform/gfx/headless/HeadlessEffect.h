#pragma once

#include "platform/gfx/EffectDesc.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/headless/DrawRecord.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessResource.h"
#include "platform/gfx/headless/HeadlessTexture.h"

#include <bit>
#include <cstring>
#include <emmintrin.h>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace plat::gfx {

namespace headless_values {

// Whether N floats at `a` and at `b` hold the same bits (a changed sign of zero or NaN's
// payload is a change).
template <std::size_t N> bool SameBitsOf(const void* a, const void* b) {
  if constexpr (N % 4 == 0) {
    // Whole blocks of four compared as integers (bits, not float values), their masks
    // joined and read at once: a matrix is set at every particle's draw.
    const auto* const x = static_cast<const char*>(a);
    const auto* const y = static_cast<const char*>(b);
    __m128i same = _mm_set1_epi32(-1);
    for (std::size_t i = 0; i < N * sizeof(float); i += 16) {
      same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i))));
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
  } else {
    std::uint32_t x[N];
    std::uint32_t y[N];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    std::uint32_t differ = 0;
    for (std::size_t i = 0; i < N; ++i) {
      differ |= x[i] ^ y[i];
    }
    return differ == 0;
  }
}

// The same for the staging of a value of N floats given by its address, or of one float
// given as itself.
template <std::size_t N> bool SameBitsAs(const float* at, const void* data) {
  return SameBitsOf<N>(at, data);
}
template <std::size_t N> bool SameBitsAs(const float* at, float value) {
  static_assert(N == 1);
  return std::bit_cast<std::uint32_t>(*at) == std::bit_cast<std::uint32_t>(value);
}
template <std::size_t N> void CopyFloats(float* at, const void* data) {
  std::memcpy(at, data, N * sizeof(float));
}
template <std::size_t N> void CopyFloats(float* at, float value) {
  static_assert(N == 1);
  *at = value;
}

} // namespace headless_values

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
//
// Every device's effects are of this class, and a particle effect draws through it once
// for each of its particles: the passes and the setters by handle those draws make are
// inline here, so that a caller holding the effect as this class (final: its calls are
// direct) pays for no call, and each of them checks again nothing the one before did.
class HeadlessEffect final : public GfxEffect, public HeadlessResource {
public:
  HeadlessEffect(HeadlessDevice* owner, const EffectDesc& desc);

  GfxDevice* GetDevice() const override;
  std::uint32_t References() const override { return RefCount(); }

  GfxResult SetTechnique(std::string_view name) override;
  GfxResult Begin(std::uint32_t* passes) override {
    if (Owner() == nullptr || begun_) {
      return GfxResult::InvalidCall;
    }
    begun_ = true;
    if (passes != nullptr) {
      *passes = passCount_;
    }
    return GfxResult::Ok;
  }
  GfxResult BeginPass(std::uint32_t pass) override {
    if (Owner() == nullptr || !begun_ || activePass_ || pass >= passCount_) {
      return GfxResult::InvalidCall;
    }
    if (!Owner()->BeginEffectPass(this)) {
      return GfxResult::InvalidCall;
    }
    activePass_ = pass;
    Commit();
    return GfxResult::Ok;
  }
  GfxResult CommitChanges() override {
    if (Owner() == nullptr || !activePass_) {
      return GfxResult::InvalidCall;
    }
    Commit();
    return GfxResult::Ok;
  }
  GfxResult EndPass() override {
    if (Owner() == nullptr || !activePass_) {
      return GfxResult::InvalidCall;
    }
    Owner()->EndEffectPass(this);
    activePass_.reset();
    return GfxResult::Ok;
  }
  GfxResult End() override {
    if (Owner() == nullptr || !begun_ || activePass_) {
      return GfxResult::InvalidCall;
    }
    begun_ = false;
    return GfxResult::Ok;
  }

  GfxResult SetMatrix(std::string_view name, const Matrix& value) override;
  GfxResult SetTexture(std::string_view name, GfxTexture* texture) override;
  GfxResult SetFloat(std::string_view name, float value) override;
  GfxResult SetValue(std::string_view name, const void* data, std::size_t bytes) override;
  GfxResult SetVector(std::string_view name, const Vec4& value) override;
  GfxResult SetVectorArray(std::string_view name, const Vec4* values, std::uint32_t count) override;
  GfxResult SetFloatArray(std::string_view name, const float* values, std::uint32_t count) override;

  EffectParam ParameterByName(std::string_view name) override;
  GfxResult SetMatrix(EffectParam param, const Matrix& value) override {
    if (!Handles(param)) {
      return Unhandled();
    }
    Param& p = params_[static_cast<std::uint32_t>(param.index)];
    // A whole matrix first, as the draws set one at every draw.
    if (p.desc.type == EffectParamType::Float4x4 && p.floats >= 16) {
      StageFixed<16>(p, &value.m[0][0]);
      return GfxResult::Ok;
    }
    return SetRowMatrix(p, value);
  }
  GfxResult SetTexture(EffectParam param, GfxTexture* texture) override;
  GfxResult SetFloat(EffectParam param, float value) override {
    if (!Handles(param)) {
      return Unhandled();
    }
    Param& p = params_[static_cast<std::uint32_t>(param.index)];
    if (p.desc.type != EffectParamType::Float) {
      return GfxResult::InvalidCall;
    }
    StageFixed<1>(p, value);
    return GfxResult::Ok;
  }
  GfxResult SetValue(EffectParam param, const void* data, std::size_t bytes) override {
    if (!Handles(param)) {
      return Unhandled();
    }
    Param& p = params_[static_cast<std::uint32_t>(param.index)];
    // A colour, as every particle sets one, checked for its size alone and staged here
    // rather than through the choice of sizes.
    if (bytes == 4 * sizeof(float) && data != nullptr && p.desc.type != EffectParamType::Texture &&
        p.floats >= 4) {
      StageFixed<4>(p, data);
      return GfxResult::Ok;
    }
    return SetValueOfSize(p, data, bytes);
  }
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
  // A parameter committed and not set since stages what it has committed, so a value that
  // matches that bit for bit would be found unchanged by the commit: it is not staged.
  // The sizes the draws set are staged by a copy of their own size.
  //
  // Found unlike it, the value is known to be a change, and settling it later takes it
  // without comparing it again.
  //
  // The way of the draws is written out first: the value staged before was committed as a
  // change, and a new one of the whole size comes. It is taken over, and the new one staged
  // in the place it leaves, without a call or a store more than that needs.
  //
  // A float is handed over in its register: a value the draws set at every draw need not
  // be stored to be read back.
  template <std::size_t N, class Data> [[gnu::always_inline]] void StageFixed(Param& p, Data data) {
    const std::uint64_t staged = p.stagedCommit;
    // Staged and committed since (1 up to the commit count: 0 wraps past it).
    if (staged - 1 < commits_ && p.differs && p.floats == N) {
      const std::uint32_t committed = p.stagedAt;
      p.stagedAt = p.committedAt;
      p.committedAt = committed;
      p.change = staged;
      float* const values = values_.data();
      if (headless_values::SameBitsAs<N>(values + committed, data)) {
        p.stagedCommit = 0;
        p.differs = false;
        return;
      }
      headless_values::CopyFloats<N>(values + p.stagedAt, data);
      p.stagedCommit = commits_ + 1;
      return;
    }
    if constexpr (std::is_same_v<Data, float>) {
      StageFloatAside(p, data);
    } else {
      StageFixedAside<N>(p, data);
    }
  }
  template <std::size_t N> [[gnu::noinline]] void StageFixedAside(Param& p, const void* data);
  [[gnu::noinline]] void StageFloatAside(Param& p, float value);
  // A matrix set to a parameter of four rows of three (or to one that takes no matrix).
  [[gnu::noinline]] GfxResult SetRowMatrix(Param& p, const Matrix& value);
  // A value of any other size than a colour's.
  [[gnu::noinline]] GfxResult SetValueOfSize(Param& p, const void* data, std::size_t bytes);
  void MarkSet(Param& p);
  void Commit() {
    ++commits_;
    if (Owner()->Recording()) {
      // What the draw records name a texture by is what it was at the commit.
      WriteSnapshot();
    }
  }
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
