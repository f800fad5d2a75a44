#include "platform/gfx/headless/HeadlessEffect.h"

#include "platform/gfx/EffectParser.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSurface.h"
#include "platform/gfx/headless/HeadlessTexture.h"

#include <algorithm>
#include <cstring>

namespace plat::gfx {
namespace {

std::uint32_t TotalFloats(const EffectParamDesc& d) {
  return EffectParamFloats(d.type) * std::max<std::uint32_t>(d.arraySize, 1);
}

bool AnyFloats(const EffectParamDesc& d) {
  return d.type != EffectParamType::Texture;
}
bool IsFloat(const EffectParamDesc& d) {
  return d.type == EffectParamType::Float;
}
bool IsVector(const EffectParamDesc& d) {
  return d.type == EffectParamType::Float2 || d.type == EffectParamType::Float3 ||
         d.type == EffectParamType::Float4;
}
bool IsFloat4(const EffectParamDesc& d) {
  return d.type == EffectParamType::Float4;
}
bool IsMatrix(const EffectParamDesc& d) {
  return d.type == EffectParamType::Float4x4 || d.type == EffectParamType::Float4x3;
}

} // namespace

HeadlessEffect::HeadlessEffect(HeadlessDevice* owner, const EffectDesc& desc)
    : HeadlessResource(owner, Pool::Default, desc.path, true), techniques_(desc.techniques) {
  params_.reserve(desc.params.size());
  for (const EffectParamDesc& p : desc.params) {
    // A parameter with an initial value holds it as if it had been set.
    const bool initial = p.initial.size() == TotalFloats(p);
    params_.push_back(Param{p, initial ? p.initial : std::vector<float>(TotalFloats(p), 0.0f), {}, initial});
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

HeadlessEffect::Param* HeadlessEffect::Find(std::string_view name, GfxResult& result) {
  if (Owner() == nullptr) {
    result = GfxResult::InvalidCall;
    return nullptr;
  }
  for (Param& p : params_) {
    if (p.desc.name == name) {
      result = GfxResult::Ok;
      return &p;
    }
  }
  result = GfxResult::NotFound;
  return nullptr;
}

GfxResult HeadlessEffect::SetTechnique(std::string_view name) {
  if (Owner() == nullptr || begun_) {
    return GfxResult::InvalidCall;
  }
  for (std::size_t i = 0; i < techniques_.size(); ++i) {
    if (techniques_[i].name == name) {
      technique_ = i;
      return GfxResult::Ok;
    }
  }
  return GfxResult::NotFound;
}

GfxResult HeadlessEffect::Begin(std::uint32_t* passes) {
  if (Owner() == nullptr || begun_) {
    return GfxResult::InvalidCall;
  }
  begun_ = true;
  if (passes != nullptr) {
    *passes = static_cast<std::uint32_t>(techniques_[technique_].passes.size());
  }
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::BeginPass(std::uint32_t pass) {
  if (Owner() == nullptr || !begun_ || activePass_ || pass >= techniques_[technique_].passes.size()) {
    return GfxResult::InvalidCall;
  }
  if (!Owner()->BeginEffectPass(this)) {
    return GfxResult::InvalidCall;
  }
  activePass_ = pass;
  Commit();
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::CommitChanges() {
  if (Owner() == nullptr || !activePass_) {
    return GfxResult::InvalidCall;
  }
  Commit();
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::EndPass() {
  if (Owner() == nullptr || !activePass_) {
    return GfxResult::InvalidCall;
  }
  Owner()->EndEffectPass(this);
  activePass_.reset();
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::End() {
  if (Owner() == nullptr || !begun_ || activePass_) {
    return GfxResult::InvalidCall;
  }
  begun_ = false;
  return GfxResult::Ok;
}

void HeadlessEffect::Commit() {
  const EffectTechniqueDesc& technique = techniques_[technique_];
  committed_.technique = technique.name;
  committed_.passIndex = *activePass_;
  committed_.pass = technique.passes[*activePass_].name;
  committed_.values.clear();
  committed_.textures.clear();
  for (const Param& p : params_) {
    if (p.desc.type == EffectParamType::Texture) {
      if (const HeadlessTexture* texture = p.texture.Get()) {
        committed_.textures[p.desc.name] =
            TextureRef{texture->Id(), texture->Level0()->Id(), texture->Label()};
      }
    } else if (p.set) {
      committed_.values[p.desc.name] = p.values;
    }
  }
  ++commits_;
}

GfxResult HeadlessEffect::Write(Param& p, std::span<const float> values,
                                bool (*accepts)(const EffectParamDesc&)) {
  if (!accepts(p.desc) || values.empty() || values.size() > p.values.size()) {
    return GfxResult::InvalidCall;
  }
  std::copy(values.begin(), values.end(), p.values.begin());
  p.set = true;
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::SetMatrix(std::string_view name, const Matrix& value) {
  GfxResult result;
  Param* p = Find(name, result);
  if (p == nullptr) {
    return result;
  }
  if (p->desc.type == EffectParamType::Float4x3) {
    float rows[12];
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) {
        rows[r * 3 + c] = value.m[r][c];
      }
    }
    return Write(*p, rows, IsMatrix);
  }
  return Write(*p, std::span(&value.m[0][0], 16), IsMatrix);
}

GfxResult HeadlessEffect::SetTexture(std::string_view name, GfxTexture* texture) {
  GfxResult result;
  Param* p = Find(name, result);
  if (p == nullptr) {
    return result;
  }
  if (p->desc.type != EffectParamType::Texture) {
    return GfxResult::InvalidCall;
  }
  auto* headless = dynamic_cast<HeadlessTexture*>(texture);
  if (texture != nullptr && (headless == nullptr || headless->Owner() != Owner())) {
    return GfxResult::InvalidCall;
  }
  p->texture = GfxRef<HeadlessTexture>::Share(headless);
  p->set = texture != nullptr;
  return GfxResult::Ok;
}

GfxResult HeadlessEffect::SetFloat(std::string_view name, float value) {
  GfxResult result;
  Param* p = Find(name, result);
  return p == nullptr ? result : Write(*p, std::span(&value, 1), IsFloat);
}

GfxResult HeadlessEffect::SetValue(std::string_view name, const void* data, std::size_t bytes) {
  GfxResult result;
  Param* p = Find(name, result);
  if (p == nullptr) {
    return result;
  }
  // Checked against the parameter's own size before anything is copied.
  if (data == nullptr || bytes == 0 || bytes % sizeof(float) != 0 || !AnyFloats(p->desc) ||
      bytes / sizeof(float) > p->values.size()) {
    return GfxResult::InvalidCall;
  }
  std::memcpy(p->values.data(), data, bytes);
  p->set = true;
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
  if (values == nullptr || count == 0 || !IsFloat4(p->desc) || std::size_t{count} * 4 > p->values.size()) {
    return GfxResult::InvalidCall;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto out = p->values.begin() + std::ptrdiff_t{i} * 4;
    out[0] = values[i].x;
    out[1] = values[i].y;
    out[2] = values[i].z;
    out[3] = values[i].w;
  }
  p->set = true;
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
