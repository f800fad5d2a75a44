#include "platform/gfx/headless/HeadlessEffect.h"

#include "platform/gfx/EffectParser.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSurface.h"
#include "platform/gfx/headless/HeadlessTexture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include <typeinfo>

namespace plat::gfx {
namespace {

using headless_values::SameBitsOf;

std::uint32_t TotalFloats(const EffectParamDesc& d) {
  return EffectParamFloats(d.type) * std::max<std::uint32_t>(d.arraySize, 1);
}

bool AnyFloats(const EffectParamDesc& d) {
  return d.type != EffectParamType::Texture;
}
bool IsVector(const EffectParamDesc& d) {
  return d.type == EffectParamType::Float2 || d.type == EffectParamType::Float3 ||
         d.type == EffectParamType::Float4;
}
bool IsFloat4(const EffectParamDesc& d) {
  return d.type == EffectParamType::Float4;
}

// Whether two runs of floats hold the same bits. The sizes the draws set (a float, a
// vector, a matrix) are compared in a few instructions of their own, where a call to
// memcmp costs more to start than the comparison itself.
inline bool SameBits(const void* a, const void* b, std::size_t floats) {
  switch (floats) {
  case 1:
    return SameBitsOf<1>(a, b);
  case 4:
    return SameBitsOf<4>(a, b);
  case 16:
    return SameBitsOf<16>(a, b);
  default:
    return std::memcmp(a, b, floats * sizeof(float)) == 0;
  }
}

using Block = std::uint64_t __attribute__((vector_size(16)));

Block BlockXor(const float* a, const float* b) {
  Block x;
  Block y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x ^ y;
}

// Whether a value's staged blocks hold the bits of its committed ones (a changed sign of
// zero or NaN's payload is a change), a whole block of four floats at a time: each
// value's room is a whole number of blocks whose floats past the value stay 0 in both
// copies.
bool SameBlocks(const float* committed, const float* staged, std::uint32_t blocks) {
  Block differ{};
  for (std::uint32_t i = 0; i < blocks * 4; i += 4) {
    differ |= BlockXor(committed + i, staged + i);
  }
  return (differ[0] | differ[1]) == 0;
}

// Whether the packed rows at `at` hold the first three floats of each row of the 4x4
// matrix at `matrix`, bit for bit: each row read as eight bytes and four.
bool SameRows(const float* at, const unsigned char* matrix) {
  std::uint64_t differ = 0;
  for (int r = 0; r < 4; ++r) {
    std::uint64_t packed;
    std::uint64_t row;
    std::uint32_t packedLast;
    std::uint32_t rowLast;
    std::memcpy(&packed, at + r * 3, sizeof packed);
    std::memcpy(&row, matrix + r * 16, sizeof row);
    std::memcpy(&packedLast, at + r * 3 + 2, sizeof packedLast);
    std::memcpy(&rowLast, matrix + r * 16 + 8, sizeof rowLast);
    differ |= (packed ^ row) | (packedLast ^ rowLast);
  }
  return differ == 0;
}

// Packs the first three floats of each row of the 4x4 matrix at `matrix` to `at`: each
// of the first three rows as four floats, whose last the next row overwrites, the last
// as three, so that nothing past the twelve floats is written. Nothing reads the rows
// back at once (a read across two of those writes would wait for both).
void WriteRows(float* at, const unsigned char* matrix) {
  std::memcpy(at, matrix, 4 * sizeof(float));
  std::memcpy(at + 3, matrix + 16, 4 * sizeof(float));
  std::memcpy(at + 6, matrix + 32, 4 * sizeof(float));
  std::memcpy(at + 9, matrix + 48, 3 * sizeof(float));
}

} // namespace

// The first and last eight bytes of a name (the first zero-padded when shorter): with
// the length they are the whole of any name up to 16 bytes, so such names compare as
// three words, and they spread the names over the table as well as a walk over every
// character would, at a few instructions a look-up.
//
// A name shorter than eight bytes is read in two loads that overlap rather than copied
// by a call, each byte landing where a copy would put it (the loads are little-endian).
HeadlessEffect::NameKey HeadlessEffect::KeyOf(std::string_view name) {
  static_assert(std::endian::native == std::endian::little);
  NameKey key;
  key.size = name.size();
  const char* const data = name.data();
  if (key.size >= 8) {
    std::memcpy(&key.head, data, 8);
    std::memcpy(&key.tail, data + key.size - 8, 8);
  } else if (key.size >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, data, 4);
    std::memcpy(&high, data + key.size - 4, 4);
    key.head = low | (std::uint64_t{high} << ((key.size - 4) * 8));
  } else if (key.size != 0) {
    const auto byte = [&](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(data[i])} << (i * 8);
    };
    key.head = byte(0) | byte(key.size / 2) | byte(key.size - 1);
  }
  return key;
}

std::uint32_t HeadlessEffect::NameKey::Hash() const {
  std::uint64_t hash = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ size) * 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 32;
  return static_cast<std::uint32_t>(hash);
}

HeadlessEffect::HeadlessEffect(HeadlessDevice* owner, const EffectDesc& desc)
    : HeadlessResource(owner, Pool::Default, desc.path, true), techniques_(desc.techniques) {
  params_.reserve(desc.params.size());
  std::uint32_t offset = 0;
  for (const EffectParamDesc& p : desc.params) {
    Param param;
    param.desc = p;
    param.floats = TotalFloats(p);
    param.blocks = (param.floats + 3) / 4;
    param.key = KeyOf(p.name);
    // The two places side by side: the draws switch between them.
    param.committedAt = offset;
    param.stagedAt = offset + param.blocks * 4;
    offset += param.blocks * 8;
    params_.push_back(std::move(param));
  }
  for (const EffectTechniqueDesc& technique : techniques_) {
    techniqueKeys_.push_back(KeyOf(technique.name));
  }
  passCount_ = techniques_.empty() ? 0 : static_cast<std::uint32_t>(techniques_.front().passes.size());
  values_.assign(offset, 0.0f);
  paramCount_ = params_.size();
  for (Param& p : params_) {
    // A parameter with an initial value holds it as if it had been set.
    if (p.floats != 0 && p.desc.initial.size() == p.floats) {
      std::copy(p.desc.initial.begin(), p.desc.initial.end(), StagedAt(p));
      MarkSet(p);
    }
  }
  std::size_t slots = 8;
  while (slots < params_.size() * 2) {
    slots *= 2;
  }
  byName_.assign(slots, -1);
  for (std::size_t i = 0; i < params_.size(); ++i) {
    std::size_t slot = params_[i].key.Hash() & (slots - 1);
    while (byName_[slot] != -1) {
      // A name declared twice keeps its first declaration, as a search in order would.
      if (params_[static_cast<std::size_t>(byName_[slot])].desc.name == params_[i].desc.name) {
        break;
      }
      slot = (slot + 1) & (slots - 1);
    }
    if (byName_[slot] == -1) {
      byName_[slot] = static_cast<std::int32_t>(i);
    }
  }
  committed_.effectId = Id();
  committed_.effect = desc.path;
}

HeadlessEffect::~HeadlessEffect() {
  if (activePass_ && Owner() != nullptr) {
    Owner()->EndEffectPass(this);
  }
}

GfxDevice* HeadlessEffect::GetDevice() const {
  return Owner();
}

EffectParam HeadlessEffect::ParameterByName(std::string_view name) {
  const NameKey key = KeyOf(name);
  const std::size_t mask = byName_.size() - 1;
  for (std::size_t slot = key.Hash() & mask; byName_[slot] != -1; slot = (slot + 1) & mask) {
    const Param& p = params_[static_cast<std::size_t>(byName_[slot])];
    if (p.key == key && (key.size <= 16 || p.desc.name == name)) {
      return EffectParam{byName_[slot]};
    }
  }
  return EffectParam{};
}

HeadlessEffect::Param* HeadlessEffect::Find(EffectParam param, GfxResult& result) {
  if (Owner() == nullptr) {
    result = GfxResult::InvalidCall;
    return nullptr;
  }
  if (!param || static_cast<std::size_t>(param.index) >= paramCount_) {
    result = GfxResult::NotFound;
    return nullptr;
  }
  result = GfxResult::Ok;
  return &params_[static_cast<std::size_t>(param.index)];
}

HeadlessEffect::Param* HeadlessEffect::Find(std::string_view name, GfxResult& result) {
  if (Owner() == nullptr) {
    result = GfxResult::InvalidCall;
    return nullptr;
  }
  return Find(ParameterByName(name), result);
}

// Inline in each setter, and free of calls, so that a set is a few loads and stores:
// the draws set a value or two of each draw.
inline void HeadlessEffect::SettleValue(Param& p) {
  const std::uint64_t staged = p.stagedCommit;
  if (staged == 0 || staged > commits_) {
    return;
  }
  if (!p.differs) {
    SettleCompared(p);
    return;
  }
  std::swap(p.committedAt, p.stagedAt);
  p.change = staged;
  p.stagedCommit = 0;
  p.differs = false;
}

void HeadlessEffect::SettleCompared(Param& p) {
  const float* const values = values_.data();
  // Set back to the committed value, it stays where it is.
  if (!p.committedSet || !SameBlocks(values + p.committedAt, values + p.stagedAt, p.blocks)) {
    std::swap(p.committedAt, p.stagedAt);
    p.committedSet = true;
    p.change = p.stagedCommit;
  }
  p.stagedCommit = 0;
  p.differs = false;
}

inline float* HeadlessEffect::StageForWrite(Param& p, std::size_t floats) {
  if (p.stagedCommit == 0 && floats < p.floats) {
    StageRest(p, floats);
  }
  return StagedAt(p);
}

void HeadlessEffect::StageRest(Param& p, std::size_t floats) {
  std::memcpy(StagedAt(p) + floats, CommittedAt(p) + floats, (p.floats - floats) * sizeof(float));
}

void HeadlessEffect::StageFloatAside(Param& p, float value) {
  StageFixedAside<1>(p, &value);
}

template <std::size_t N> void HeadlessEffect::StageFixedAside(Param& p, const void* data) {
  SettleValue(p);
  if (p.stagedCommit == 0 && p.committedSet) {
    if (SameBitsOf<N>(CommittedAt(p), data)) {
      return;
    }
    std::memcpy(StageForWrite(p, N), data, N * sizeof(float));
    p.stagedCommit = commits_ + 1;
    p.differs = true;
    return;
  }
  std::memcpy(StageForWrite(p, N), data, N * sizeof(float));
  MarkSet(p);
}

// The sizes the inline setters stage aside from the way of the draws.
template void HeadlessEffect::StageFixedAside<4>(Param& p, const void* data);
template void HeadlessEffect::StageFixedAside<16>(Param& p, const void* data);

void HeadlessEffect::Stage(Param& p, const void* data, std::size_t floats) {
  switch (floats) {
  case 1:
    return StageFixed<1>(p, data);
  case 3:
    return StageFixed<3>(p, data);
  case 4:
    return StageFixed<4>(p, data);
  case 16:
    return StageFixed<16>(p, data);
  default:
    break;
  }
  Settle(p);
  const bool compared = p.stagedCommit == 0 && p.committedSet;
  if (compared && SameBits(CommittedAt(p), data, floats)) {
    return;
  }
  std::memcpy(StageForWrite(p, floats), data, floats * sizeof(float));
  MarkSet(p);
  p.differs = compared;
}

void HeadlessEffect::MarkSet(Param& p) {
  p.differs = false; // set again, it may be back at its committed value
  if (p.stagedCommit == 0) {
    p.stagedCommit = commits_ + 1;
  }
}

void HeadlessEffect::SettleCommitted(Param& p) {
  if (p.desc.type != EffectParamType::Texture) {
    SettleValue(p);
    return;
  }
  const HeadlessTexture* texture = p.texture.Get();
  p.committedTexture = texture != nullptr ? texture->Id() : 0;
  p.committedSurface = texture != nullptr ? texture->Level0()->Id() : 0;
  p.stagedCommit = 0;
  p.differs = false;
}

std::uint64_t HeadlessEffect::UnsettledChange(const Param& p) const {
  const float* const values = values_.data();
  if (p.differs || !p.committedSet || !SameBlocks(values + p.committedAt, values + p.stagedAt, p.blocks)) {
    return p.stagedCommit;
  }
  return p.change;
}

std::uint32_t HeadlessEffect::CommittedSurfaceId(std::size_t param) const {
  const Param& p = params_[param];
  if (!Unsettled(p)) {
    return p.committedSurface;
  }
  return p.texture ? p.texture->Level0()->Id() : 0;
}

GfxResult HeadlessEffect::SetTechnique(std::string_view name) {
  if (Owner() == nullptr || begun_) {
    return GfxResult::InvalidCall;
  }
  // Compared by key: the draws name their technique at every draw.
  const NameKey key = KeyOf(name);
  for (std::size_t i = 0; i < techniques_.size(); ++i) {
    if (techniqueKeys_[i] == key && (key.size <= 16 || techniques_[i].name == name)) {
      technique_ = i;
      passCount_ = static_cast<std::uint32_t>(techniques_[i].passes.size());
      return GfxResult::Ok;
    }
  }
  return GfxResult::NotFound;
}

const EffectSnapshot& HeadlessEffect::Committed() const {
  if (snapshotCommit_ != commits_) {
    WriteSnapshot();
  }
  return committed_;
}

void HeadlessEffect::WriteSnapshot() const {
  committed_.values.clear();
  committed_.textures.clear();
  if (commits_ != 0) {
    const EffectTechniqueDesc& technique = techniques_[technique_];
    committed_.technique = technique.name;
    committed_.passIndex = activePass_.value_or(committed_.passIndex);
    committed_.pass = technique.passes[committed_.passIndex].name;
  }
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const Param& p = params_[i];
    if (p.desc.type == EffectParamType::Texture) {
      const std::uint32_t id = CommittedTextureId(i);
      if (id != 0 && Owner() != nullptr) {
        const HeadlessResource* texture = Owner()->FindObject(id);
        committed_.textures[p.desc.name] =
            TextureRef{id, CommittedSurfaceId(i), texture != nullptr ? texture->Label() : std::string()};
      }
    } else if (CommittedSet(i)) {
      const std::span<const float> values = CommittedValues(i);
      committed_.values[p.desc.name].assign(values.begin(), values.end());
    }
  }
  snapshotCommit_ = commits_;
}

GfxResult HeadlessEffect::Write(Param& p, std::span<const float> values,
                                bool (*accepts)(const EffectParamDesc&)) {
  if (!accepts(p.desc) || values.empty() || values.size() > p.floats) {
    return GfxResult::InvalidCall;
  }
  Stage(p, values.data(), values.size());
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::SetMatrix(std::string_view name, const Matrix& value) {
  return SetMatrix(ParameterByName(name), value);
}

GfxResult HeadlessEffect::SetRowMatrix(Param& p, const Matrix& value) {
  if (p.desc.type != EffectParamType::Float4x3 || p.floats < 12) {
    return GfxResult::InvalidCall;
  }
  float rows[12];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      rows[r * 3 + c] = value.m[r][c];
    }
  }
  StageFixed<12>(p, rows);
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::SetTexture(std::string_view name, GfxTexture* texture) {
  return SetTexture(ParameterByName(name), texture);
}

GfxResult HeadlessEffect::SetTexture(EffectParam param, GfxTexture* texture) {
  GfxResult result;
  Param* p = Find(param, result);
  if (p == nullptr) {
    return result;
  }
  if (p->desc.type != EffectParamType::Texture) {
    return GfxResult::InvalidCall;
  }
  // The texture's exact type (the class is final) rather than a dynamic_cast, which
  // would walk the hierarchy at every draw.
  static_assert(std::is_final_v<HeadlessTexture>);
  HeadlessTexture* const headless = texture != nullptr && typeid(*texture) == typeid(HeadlessTexture)
                                        ? static_cast<HeadlessTexture*>(texture)
                                        : nullptr;
  if (texture != nullptr && (headless == nullptr || headless->Owner() != Owner())) {
    return GfxResult::InvalidCall;
  }
  Settle(*p);
  p->texture = GfxRef<HeadlessTexture>::Share(headless);
  MarkSet(*p);
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::SetFloat(std::string_view name, float value) {
  return SetFloat(ParameterByName(name), value);
}

GfxResult HeadlessEffect::SetValue(std::string_view name, const void* data, std::size_t bytes) {
  return SetValue(ParameterByName(name), data, bytes);
}

GfxResult HeadlessEffect::SetValueOfSize(Param& p, const void* data, std::size_t bytes) {
  // Checked against the parameter's own size before anything is copied.
  if (data == nullptr || bytes == 0 || bytes % sizeof(float) != 0 || !AnyFloats(p.desc) ||
      bytes / sizeof(float) > p.floats) {
    return GfxResult::InvalidCall;
  }
  Stage(p, data, bytes / sizeof(float));
  return GfxResult::Ok;
}

// The rows are packed straight into the staged values, compared with them on the way
// while they match: a palette is staged at every skinned draw, and packing it apart
// first, then comparing and copying it, went over it three times.
GfxResult HeadlessEffect::SetMatrixRows(EffectParam param, const void* matrices, std::uint32_t count) {
  GfxResult result;
  Param* p = Find(param, result);
  if (p == nullptr) {
    return result;
  }
  const std::size_t floats = std::size_t{count} * 12;
  if (matrices == nullptr || count == 0 || !AnyFloats(p->desc) || floats > p->floats) {
    return GfxResult::InvalidCall;
  }
  const auto* const source = static_cast<const unsigned char*>(matrices);
  Settle(*p);
  const float* const committed = CommittedAt(*p);
  // A parameter committed and not set since stages what it has committed: the matrices
  // up to the first unlike it are staged already as they stand there.
  const bool compared = p->stagedCommit == 0 && p->committedSet;
  std::size_t first = 0;
  if (compared) {
    while (first < count && SameRows(committed + first * 12, source + first * 16 * sizeof(float))) {
      ++first;
    }
    if (first == count) {
      return GfxResult::Ok;
    }
  }
  const bool wasPending = p->stagedCommit != 0;
  float* const staged = StageForWrite(*p, floats);
  if (!wasPending) {
    std::memcpy(staged, committed, first * 12 * sizeof(float));
  }
  for (std::size_t m = first; m < count; ++m) {
    WriteRows(staged + m * 12, source + m * 16 * sizeof(float));
  }
  MarkSet(*p);
  p->differs = compared;
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::SetVector(std::string_view name, const Vec4& value) {
  GfxResult result;
  Param* p = Find(name, result);
  if (p == nullptr) {
    return result;
  }
  const float v[4] = {value.x, value.y, value.z, value.w};
  return Write(*p, std::span(v, IsVector(p->desc) ? EffectParamFloats(p->desc.type) : 0), IsVector);
}

GfxResult HeadlessEffect::SetVectorArray(std::string_view name, const Vec4* values, std::uint32_t count) {
  GfxResult result;
  Param* p = Find(name, result);
  if (p == nullptr) {
    return result;
  }
  if (values == nullptr || count == 0 || !IsFloat4(p->desc) || std::size_t{count} * 4 > p->floats) {
    return GfxResult::InvalidCall;
  }
  Settle(*p);
  float* const staged = StageForWrite(*p, std::size_t{count} * 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    float* const out = staged + std::size_t{i} * 4;
    out[0] = values[i].x;
    out[1] = values[i].y;
    out[2] = values[i].z;
    out[3] = values[i].w;
  }
  MarkSet(*p);
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::SetFloatArray(std::string_view name, const float* values, std::uint32_t count) {
  GfxResult result;
  Param* p = Find(name, result);
  if (p == nullptr) {
    return result;
  }
  if (values == nullptr) {
    return GfxResult::InvalidCall;
  }
  return Write(*p, std::span(values, count), AnyFloats);
}

} // namespace plat::gfx
