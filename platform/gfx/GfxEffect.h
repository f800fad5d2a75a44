#pragma once

#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxResource.h"
#include "platform/gfx/GfxResult.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat::gfx {

class GfxTexture;

// A parameter of one effect, found once by name for draws that set it again and again:
// it stays good as long as that effect and means nothing to another. The empty handle
// (of a name the effect does not declare) sets nothing and returns GfxResult::NotFound,
// as the name would.
struct EffectParam {
  std::int32_t index = -1;
  explicit operator bool() const { return index >= 0; }
};

// A loaded effect: techniques made of passes, and parameters set by name.
//
// Use: SetTechnique; Begin (gives the pass count); for each pass BeginPass, set the
// parameters, CommitChanges, draw, EndPass; End. Values set before BeginPass take
// effect at BeginPass; values set inside a pass reach the draws only after
// CommitChanges.
//
// A parameter or technique name the effect does not declare returns
// GfxResult::NotFound and changes nothing, so one pass can drive effects that use
// only some of its parameters. A value that does not fit the declared type returns
// GfxResult::InvalidCall.
class GfxEffect : public GfxResource {
public:
  virtual GfxResult SetTechnique(std::string_view name) = 0;
  // `passes` may be null.
  virtual GfxResult Begin(std::uint32_t* passes) = 0;
  virtual GfxResult BeginPass(std::uint32_t pass) = 0;
  virtual GfxResult CommitChanges() = 0;
  virtual GfxResult EndPass() = 0;
  virtual GfxResult End() = 0;

  // A float4x4, or the first three columns of each row for a float4x3.
  virtual GfxResult SetMatrix(std::string_view name, const Matrix& value) = 0;
  // The effect keeps a reference to the texture while it is set; null clears it.
  virtual GfxResult SetTexture(std::string_view name, GfxTexture* texture) = 0;
  virtual GfxResult SetFloat(std::string_view name, float value) = 0;
  // Raw bytes into a float parameter, filled from its first float: a whole number of
  // floats, no more than the parameter holds (12 bytes into a float3 or float4, ...).
  virtual GfxResult SetValue(std::string_view name, const void* data, std::size_t bytes) = 0;
  // Into a float4 (all four) or a float2 / float3 (the leading components).
  virtual GfxResult SetVector(std::string_view name, const Vec4& value) = 0;
  // Into an array of float4, from its first element.
  virtual GfxResult SetVectorArray(std::string_view name, const Vec4* values, std::uint32_t count) = 0;
  // Into any float parameter, from its first float, up to its whole size.
  virtual GfxResult SetFloatArray(std::string_view name, const float* values, std::uint32_t count) = 0;

  // The same sets through a handle, without a look-up by name.
  virtual EffectParam ParameterByName(std::string_view name) = 0;
  virtual GfxResult SetMatrix(EffectParam param, const Matrix& value) = 0;
  virtual GfxResult SetTexture(EffectParam param, GfxTexture* texture) = 0;
  virtual GfxResult SetFloat(EffectParam param, float value) = 0;
  virtual GfxResult SetValue(EffectParam param, const void* data, std::size_t bytes) = 0;
  // `count` 4x4 matrices stored one after another (16 floats each, row by row), as the
  // first three columns of each of their rows: what SetValue takes from those rows
  // packed (a bone palette into a float4x3 array), without packing them first.
  virtual GfxResult SetMatrixRows(EffectParam param, const void* matrices, std::uint32_t count) = 0;

protected:
  using GfxResource::GfxResource;
};

} // namespace plat::gfx
