/*
 * Works out on the CPU what a recorded frame should look like, so a test can compare expected
 * pixels with drawn ones. The constructor sorts the draw records into surfaces, shadow casters,
 * masks and overlay quads, rebuilds their triangles from the headless device's buffers, and
 * rasterises and shades them once. Scene then replays the back buffer's draws in order for one
 * pixel, and Overlay lays the quads over that. SceneSettled and the margins of the overlay queries
 * tell where the model is exact enough to compare. Shapes and projections point into draws_, which
 * must stay unchanged once they are built.
 */
#include "support/engine/FrameModel.h"

#include "platform/gfx/GfxMath.h"
#include "platform/gfx/headless/HeadlessBuffer.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessTexture.h"
#include "platform/gfx/headless/HeadlessVertexDeclaration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quill::test {
namespace {

using plat::gfx::Blend;
using plat::gfx::DeclUsage;
using plat::gfx::DrawRecord;
using plat::gfx::RenderState;

// Within this many pixels of a triangle's edge a pixel centre may fall on either side
// of it, as far as the model can tell.
constexpr float kEdgeSlack = 0.02f;
// The shadow projection's bias: 0.0005 of the camera's depth range, about a unit.
constexpr float kShadowBias = 1.0f;
// Near a point light's sphere the drawn volume (a sphere of 10 slices and stacks)
// and the round one part; what lies this close to the radius is not compared.
constexpr float kVolumeSlack = 8.0f;

std::string FileName(const std::string& path) {
  // Accepts both kinds of slash, so an effect is recognised whatever directory it was loaded from;
  // a path without one is returned whole.
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsOneOf(const DrawRecord& draw, std::initializer_list<const char*> files) {
  // Compares the whole file name, with case and extension, so "FillGBuffer.fx" does not match
  // "FillGBufferShift.fx".
  const std::string name = FileName(draw.effect.effect);
  return std::any_of(files.begin(), files.end(), [&](const char* f) { return name == f; });
}

// Null means the draw carried no such parameter, which several callers treat differently from a
// zero. The pointer is borrowed from the record.
const std::vector<float>* Value(const DrawRecord& draw, const char* name) {
  const auto it = draw.effect.values.find(name);
  return it != draw.effect.values.end() ? &it->second : nullptr;
}

float Scalar(const DrawRecord& draw, const char* name, float otherwise = 0.0f) {
  const std::vector<float>* v = Value(draw, name);
  // The fallback serves both a missing parameter and one without floats; a longer value gives its
  // first float.
  return v != nullptr && !v->empty() ? (*v)[0] : otherwise;
}

Rgba Vector4(const DrawRecord& draw, const char* name) {
  const std::vector<float>* v = Value(draw, name);
  // Also used for positions, which may have three floats; the fourth then reads 0. With fewer than
  // three the whole result is the default.
  if (v == nullptr || v->size() < 3) {
    return {};
  }
  return {(*v)[0], (*v)[1], (*v)[2], v->size() > 3 ? (*v)[3] : 0.0f};
}

// A row vector through a matrix of sixteen floats, row by row.
std::array<float, 4> Times(const float (&p)[4], const std::vector<float>& m) {
  std::array<float, 4> out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      // Element (r, c) lies at r * 4 + c, so a translation sits in floats 12 to 14: it moves a
      // point with w 1 and leaves a direction with w 0 alone. The matrix must hold sixteen floats,
      // as nothing is checked here.
      out[static_cast<std::size_t>(c)] += p[r] * m[static_cast<std::size_t>(r * 4 + c)];
    }
  }
  return out;
}

Vec3f Sub(const Vec3f& a, const Vec3f& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(const Vec3f& a, const Vec3f& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vec3f& a) {
  return std::sqrt(Dot(a, a));
}
Vec3f Normalized(const Vec3f& a) {
  const float l = Length(a);
  // A zero vector comes back unchanged instead of being divided by zero, so a missing normal or
  // light direction gives a dot product of 0.
  return l > 0.0f ? Vec3f{a.x / l, a.y / l, a.z / l} : a;
}

float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
Rgba Clamped(const Rgba& c) {
  return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a)};
}

// The sample effects' brightness and saturation.
Rgba Grade(const Rgba& c, float gamma, float saturation) {
  const float luma = c.r * 0.299f + c.g * 0.587f + c.b * 0.114f;
  // Saturation 0 gives grey, 1 keeps the colour, and a gamma of 0.5 is neutral because of the
  // doubling. Pure red at saturation 0.5 and gamma 0.5 has luma 0.299 and becomes (0.6495, 0.1495,
  // 0.1495). The result is not clamped, which is left to the callers.
  const auto mix = [&](float v) { return (luma + (v - luma) * saturation) * 2.0f * gamma; };
  return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

// What a draw's blend states make of its colour over the target's.
Rgba Blended(const Rgba& src, const Rgba& dst, const DrawRecord& draw) {
  // Without blending the source replaces the target, still clamped to what a colour target can
  // store.
  if (draw.State(RenderState::AlphaBlendEnable) == 0) {
    return Clamped(src);
  }
  const auto factor = [&](std::uint32_t blend, float channelOfSrc) {
    switch (static_cast<Blend>(blend)) {
    case Blend::Zero:
      return 0.0f;
    case Blend::One:
      return 1.0f;
    case Blend::SrcColor:
      return channelOfSrc;
    case Blend::InvSrcColor:
      return 1.0f - channelOfSrc;
    case Blend::SrcAlpha:
      return src.a;
    case Blend::InvSrcAlpha:
      return 1.0f - src.a;
    }
    // Blend modes not listed above count as zero, so a pass that starts to use another one needs
    // its case here.
    return 0.0f;
  };
  const std::uint32_t s = draw.State(RenderState::SrcBlend);
  const std::uint32_t d = draw.State(RenderState::DestBlend);
  // Both factors come from the source colour. With SrcAlpha and InvSrcAlpha, a white source of
  // alpha 0.25 over black gives 0.25. Alpha goes through the same factors as the colours.
  const auto channel = [&](float sv, float dv) { return Clamp01(sv * factor(s, sv) + dv * factor(d, sv)); };
  return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b), channel(src.a, dst.a)};
}

struct ScreenPoint {
  float x, y, z, invW;
};

ScreenPoint ToScreen(const ModelVertex& v, std::uint32_t width, std::uint32_t height) {
  // The inverse of w is kept beside the position because CoverAt needs it to interpolate correctly
  // in perspective. w is divided by and so must not be zero.
  const float invW = 1.0f / v.clip[3];
  // Clip y points up and screen y down, hence the different signs. A vertex in the middle of the
  // view lands at (320, 240) on a 640 by 480 target.
  return {(v.clip[0] * invW * 0.5f + 0.5f) * static_cast<float>(width),
          (0.5f - v.clip[1] * invW * 0.5f) * static_cast<float>(height), v.clip[2] * invW, invW};
}

float EdgeFunction(const ScreenPoint& a, const ScreenPoint& b, float px, float py) {
  // Twice the signed area of the triangle a, b, point: its sign tells the side of the line the
  // point is on, and divided by the edge's length it is the distance from that line in pixels.
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Where a triangle covers the point (px, py): its interpolated hit, and whether the
// point lies on one of its edges.
struct Cover {
  bool inside = false;
  bool onEdge = false;
  PixelHit hit;
};

Cover CoverAt(const std::array<ModelVertex, 3>& t, std::uint32_t width, std::uint32_t height, float px,
              float py) {
  Cover out;
  const ScreenPoint s[3] = {ToScreen(t[0], width, height), ToScreen(t[1], width, height),
                            ToScreen(t[2], width, height)};
  const float area = EdgeFunction(s[0], s[1], s[2].x, s[2].y);
  // A triangle seen edge-on or collapsed to a line covers nothing, and its area could not be
  // divided by below.
  if (std::abs(area) < 1e-9f) {
    return out;
  }
  // Makes distances positive on the inside for either winding, so triangles are not culled by the
  // way they face.
  const float sign = area > 0.0f ? 1.0f : -1.0f;
  float lambda[3];
  float distance[3];
  for (int i = 0; i < 3; ++i) {
    // The edge opposite vertex i, so its edge function over the whole area is the weight of vertex
    // i. The three weights add up to 1.
    const ScreenPoint& a = s[(i + 1) % 3];
    const ScreenPoint& b = s[(i + 2) % 3];
    const float e = EdgeFunction(a, b, px, py);
    lambda[i] = e / area;
    distance[i] = sign * e / std::hypot(b.x - a.x, b.y - a.y);
  }
  const float nearest = std::min({distance[0], distance[1], distance[2]});
  out.onEdge = std::abs(nearest) < kEdgeSlack;
  out.inside = nearest >= 0.0f;
  // A point just outside but within the slack still gets a hit, because Rasterise needs the depth
  // of the edge there.
  if (!out.inside && !out.onEdge) {
    return out;
  }
  float mu[3];
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // Attributes are not linear on the screen, so each weight is multiplied by 1/w and the sum
    // divided out again. Halfway on the screen between vertices with w 1 and w 3, the weights
    // become 0.75 and 0.25 instead of 0.5 each.
    mu[i] = lambda[i] * s[i].invW;
    sum += mu[i];
  }
  PixelHit& h = out.hit;
  h.depth = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float m = mu[i] / sum;
    // Depth is already divided by w and thus linear on the screen, so it takes the plain weights.
    h.depth += lambda[i] * s[i].z;
    h.world.x += m * t[static_cast<std::size_t>(i)].world.x;
    h.world.y += m * t[static_cast<std::size_t>(i)].world.y;
    h.world.z += m * t[static_cast<std::size_t>(i)].world.z;
    h.normal.x += m * t[static_cast<std::size_t>(i)].normal.x;
    h.normal.y += m * t[static_cast<std::size_t>(i)].normal.y;
    h.normal.z += m * t[static_cast<std::size_t>(i)].normal.z;
    h.u += m * t[static_cast<std::size_t>(i)].u;
    h.v += m * t[static_cast<std::size_t>(i)].v;
  }
  return out;
}

// Whether the segment from the origin to `p` passes through the triangle before it
// comes within the bias of `p`.
bool SegmentHits(const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  // A ray and triangle test whose ray starts at the origin, where the light stands in light space,
  // and has `p` itself as its direction. So t runs from 0 at the light to 1 at the point, and u
  // and v are the hit's place within the triangle.
  const Vec3f e1 = Sub(b, a);
  const Vec3f e2 = Sub(c, a);
  const Vec3f h = Cross(p, e2);
  const float det = Dot(e1, h);
  // The ray runs parallel to the triangle, or the triangle has no area; either way there is no
  // single hit to divide for.
  if (std::abs(det) < 1e-12f) {
    return false;
  }
  const Vec3f s = Sub(Vec3f{}, a);
  const float u = Dot(s, h) / det;
  if (u < 0.0f || u > 1.0f) {
    return false;
  }
  const Vec3f q = Cross(s, e1);
  const float v = Dot(p, q) / det;
  if (v < 0.0f || u + v > 1.0f) {
    return false;
  }
  const float t = Dot(e2, q) / det;
  const float length = Length(p);
  // t times the length is the hit's distance from the light. For a point 10 away, a hit at t 0.8
  // shadows it and one at t 0.95, half a unit in front, does not; this keeps a surface from
  // shadowing itself.
  return t > 0.0f && t * length < length - kShadowBias;
}

// The meshes' own effects, lit forward by the objects' constant light.
bool IsLitForward(const DrawRecord& draw) {
  return IsOneOf(draw,
                 {"StaticObjectDiffuse.fx", "StaticObjectDiffuseTextured.fx",
                  "StaticObjectDiffuseTexturedWithOutline.fx", "SmoothSkin.fx", "SmoothSkinTextured.fx"});
}

bool IsFill(const DrawRecord& draw) {
  return IsOneOf(draw,
                 {"FillGBuffer.fx", "FillGBufferAnimated.fx", "FillGBufferShift.fx",
                  "FillGBufferAnimatedShift.fx", "FillGBufferShift2.fx", "FillGBufferAnimatedShift2.fx"});
}

float SmoothStep(float edge0, float edge1, float x) {
  // The edges must differ. The result rises from 0 at edge0 to 1 at edge1, with 0.5 halfway.
  const float t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

Rgba OutlineColour(const DrawRecord& draw) {
  const std::string name = FileName(draw.effect.effect);
  if (name == "edgeDetectRed.fx") {
    return {1, 0, 0, 1};
  }
  if (name == "edgeDetectGreen.fx") {
    return {0, 1, 0, 1};
  }
  // Any other name falls through to orange; Scene calls this for the red, green and orange effects
  // alone.
  return {1, 0.5f, 0, 1};
}

} // namespace

FrameModel::FrameModel(const plat::gfx::HeadlessDevice& device, std::vector<DrawRecord> draws,
                       std::map<std::uint32_t, std::string> targets, std::uint32_t width,
                       std::uint32_t height)
    : device_(device), draws_(std::move(draws)), targets_(std::move(targets)), width_(width),
      height_(height) {
  // A draw is placed by its first render target; one whose target has no name in the map gives an
  // empty string and so matches neither "back" nor a mask.
  const auto target = [&](const DrawRecord& d) {
    const auto it = targets_.find(d.targetIds[0]);
    return it != targets_.end() ? it->second : std::string();
  };
  const auto viewOf = [](const DrawRecord& d) {
    return IsOneOf(d, {"renderDepth.fx", "renderDepthAnimations.fx"})       ? std::string("depth")
           : IsOneOf(d, {"renderNormals.fx", "renderNormalsAnimations.fx"}) ? std::string("normals")
                                                                            : std::string();
  };
  // A pass of its own, because the choice of surfaces in the next loop depends on whether any draw
  // puts depth or normals straight into the back buffer, and such a draw may come late in the
  // list.
  for (const DrawRecord& d : draws_) {
    if (!viewOf(d).empty() && target(d) == "back") {
      directView_ = viewOf(d);
    }
    if (IsOneOf(d, {"deferredAmbientLight.fx", "deferredPointLight.fx"})) {
      // The light passes carry the camera's position, which the outlined meshes in LitForward need
      // later.
      const Rgba eye = Vector4(d, "cameraPosition");
      eye_ = {eye.r, eye.g, eye.b};
    }
  }
  // Casters gather here until the next shadow projection takes them, so the order of draws
  // matters. Casters A and B, a projection, caster C and a second projection give the first A and
  // B and the second C.
  std::vector<ModelShape> pending;
  for (const DrawRecord& d : draws_) {
    // In a direct view the depth or normals draws stand in for the fills, so the rest of the model
    // can look up surfaces the same way in both cases.
    if (!directView_.empty() ? viewOf(d) == directView_ : IsFill(d)) {
      shapes_.push_back(ShapeOf(d));
    } else if (IsLitForward(d) && target(d) == "back") {
      litShapes_.push_back(ShapeOf(d));
    } else if (IsOneOf(d, {"renderShadows.fx", "renderShadowsAnimations.fx"})) {
      pending.push_back(ShapeOf(d));
    } else if (IsOneOf(d, {"projectShadows.fx"})) {
      projections_.push_back({&d, std::move(pending)});
      // A vector that has been moved from has no promised content, so it is emptied before the
      // next casters go in.
      pending.clear();
    } else if (IsOneOf(d, {"2DTexture.fx", "BitmapFontShader.fx"}) && target(d) == "back") {
      // The box starts inside out, so the first vertex sets all four sides. A quad without
      // triangles keeps it like that, and Overlay then finds every pixel outside it.
      Overlaid o{ShapeOf(d), std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
      for (const auto& t : o.quad.triangles) {
        for (const ModelVertex& v : t) {
          const ScreenPoint s = ToScreen(v, width_, height_);
          o.left = std::min(o.left, s.x);
          o.right = std::max(o.right, s.x);
          o.top = std::min(o.top, s.y);
          o.bottom = std::max(o.bottom, s.y);
        }
      }
      overlays_.push_back(std::move(o));
    }
  }
  // Which groups' masks each shape marks: a mask draw of the same mesh and placement.
  for (auto& values : maskValue_) {
    // One entry per shape, at the same index as in shapes_, so the shapes must be complete before
    // this; the zeros stand for a shape not in the group.
    values.assign(shapes_.size(), {0.0f, 0.0f});
  }
  for (const DrawRecord& d : draws_) {
    if (!IsOneOf(d, {"renderStencil.fx", "renderStencilAnimations.fx"})) {
      continue;
    }
    const std::string name = target(d);
    // Mask targets are named "mask" and one digit, which is the group; any other target is passed
    // over.
    if (name.size() != 5 || name.rfind("mask", 0) != 0) {
      continue;
    }
    const int group = name[4] - '0';
    for (std::size_t s = 0; s < shapes_.size(); ++s) {
      const DrawRecord& fill = *shapes_[s].draw;
      // The same vertex buffer and an exactly equal world matrix identify the object, as a mask
      // draw has no other link to its surface draw. Two surface draws that share both are marked
      // together.
      if (group >= 1 && group <= 3 && fill.vertexBufferId == d.vertexBufferId &&
          Value(fill, "gWorld") != nullptr && Value(d, "gWorld") != nullptr &&
          *Value(fill, "gWorld") == *Value(d, "gWorld")) {
        // The first number says the object is in the group, the second is the fraction of its
        // colour key: 2.25 leaves 0.25. Objects that touch can then still be told apart by
        // MaskDiffers.
        const float key = Scalar(d, "gColor");
        maskValue_[group][s] = {1.0f, key - std::floor(key)};
      }
    }
  }
  // The order is fixed: the forward-lit shapes are tested against the depths of the first raster,
  // the shadows need its world positions, and the blur needs the finished shadows.
  raster_ = Rasterise(shapes_);
  litRaster_ = Rasterise(litShapes_, &raster_);
  shade_.assign(raster_.size(), 1.0f);
  for (std::size_t i = 0; i < raster_.size(); ++i) {
    // Background pixels have no surface to shadow and keep the full 1.
    if (raster_[i].shape < 0) {
      continue;
    }
    shade_[i] = Shade(raster_[i]);
  }
  blurredShade_.assign(raster_.size(), 1.0f);
  for (std::uint32_t y = 0; y < height_; ++y) {
    for (std::uint32_t x = 0; x < width_; ++x) {
      float sum = 0.0f;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const auto cx = static_cast<std::uint32_t>(std::clamp<std::int64_t>(x + dx, 0, width_ - 1));
          const auto cy = static_cast<std::uint32_t>(std::clamp<std::int64_t>(y + dy, 0, height_ - 1));
          sum += shade_[std::size_t{cy} * width_ + cx];
        }
      }
      // The mean of nine shades: three neighbours at 0.5 among six at 1 give 7.5 / 9, about 0.83.
      blurredShade_[std::size_t{y} * width_ + x] = sum / 9.0f;
    }
  }
}

// Returns the draws in the order they were made, as pointers into the model that live no longer
// than it does.
std::vector<const DrawRecord*> FrameModel::With(const std::string& effectFile) const {
  std::vector<const DrawRecord*> out;
  for (const DrawRecord& d : draws_) {
    if (FileName(d.effect.effect) == effectFile) {
      out.push_back(&d);
    }
  }
  return out;
}

ModelShape FrameModel::ShapeOf(const DrawRecord& draw) const {
  ModelShape shape;
  // Keeps the address, so the draw passed in has to be one of the model's own records and not a
  // temporary.
  shape.draw = &draw;
  const auto* vertices =
      dynamic_cast<const plat::gfx::HeadlessVertexBuffer*>(device_.FindObject(draw.vertexBufferId));
  const auto* indices =
      dynamic_cast<const plat::gfx::HeadlessIndexBuffer*>(device_.FindObject(draw.indexBufferId));
  const auto* declaration =
      dynamic_cast<const plat::gfx::HeadlessVertexDeclaration*>(device_.FindObject(draw.declarationId));
  const std::vector<float>* wvp = Value(draw, "gWVP");
  // The shape is returned without triangles but with its draw. It covers no pixel, yet it keeps
  // its place in the list, on which the shape indices rest.
  if (vertices == nullptr || indices == nullptr || declaration == nullptr) {
    return shape;
  }
  // An offset of -1 means the declaration lacks that element, since 0 is a valid offset.
  int position = -1, normal = -1, texCoord = -1, boneIndices = -1, boneWeights = -1;
  for (const plat::gfx::VertexElement& e : declaration->GetElements()) {
    // The model reads one vertex buffer, so elements of other streams would be looked up in the
    // wrong bytes.
    if (e.stream != 0) {
      continue;
    }
    if (e.usage == DeclUsage::Position && e.usageIndex == 0) {
      position = e.offset;
    } else if (e.usage == DeclUsage::Normal && e.usageIndex == 0) {
      normal = e.offset;
    } else if (e.usage == DeclUsage::TexCoord && e.usageIndex == 0) {
      texCoord = e.offset;
    } else if (e.usage == DeclUsage::BlendIndices) {
      boneIndices = e.offset;
    } else if (e.usage == DeclUsage::BlendWeight) {
      boneWeights = e.offset;
    }
  }
  const std::vector<float>* world = Value(draw, "gWorld");
  const std::vector<float>* lightWorldView = Value(draw, "gLightWorldView");
  const std::vector<float>* palette = Value(draw, "worldMatrixArray");
  // 720 floats are 60 bones of 12, which is why bone indices are limited to 59 below. A palette of
  // another size leaves the mesh unskinned.
  const bool skinned = boneIndices >= 0 && boneWeights >= 0 && palette != nullptr && palette->size() == 720;
  // "World Shift" and "Small World" bend the world about the camera's eye.
  enum class Bend { None, Shift, SmallWorld };
  const Bend bend = IsOneOf(draw, {"FillGBufferShift.fx", "FillGBufferAnimatedShift.fx"}) ? Bend::Shift
                    : IsOneOf(draw, {"FillGBufferShift2.fx", "FillGBufferAnimatedShift2.fx"})
                        ? Bend::SmallWorld
                        : Bend::None;
  const std::vector<float>* view = Value(draw, "gView");
  const std::vector<float>* projection = Value(draw, "gProjection");
  const float time = Scalar(draw, "worldTime");
  Vec3f eye;
  if (view != nullptr && view->size() == 16) {
    plat::gfx::Matrix m;
    std::copy(view->begin(), view->end(), &m.m[0][0]);
    plat::gfx::Matrix inverse;
    plat::gfx::MatrixInverse(&inverse, nullptr, m);
    // The last row of the inverted view matrix is the camera's place in the world, about which the
    // small world is bent.
    eye = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2]};
  }
  const auto bytes = vertices->Store().Bytes();
  const auto floats = [&](std::size_t at, int count, float* out) {
    // The values are zeroed first, so an index beyond the end of the buffer gives zeros instead of
    // reading outside it.
    for (int i = 0; i < count; ++i) {
      out[i] = 0.0f;
    }
    if (at + sizeof(float) * static_cast<std::size_t>(count) <= bytes.size()) {
      std::memcpy(out, bytes.data() + at, sizeof(float) * static_cast<std::size_t>(count));
    }
  };
  // A point (w 1) or direction (w 0) of the model through the palette.
  const auto skin = [&](const float(&p)[4], const float* bones, const float* weights) {
    std::array<float, 4> out{0, 0, 0, p[3]};
    for (int i = 0; i < 4; ++i) {
      // Bone indices are stored as floats; adding a half before the cut rounds them, so 6.9999
      // still means bone 7.
      const int bone = std::clamp(static_cast<int>(bones[i] + 0.5f), 0, 59);
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int r = 0; r < 4; ++r) {
          // A bone is four rows of three, the last being its translation: for bone 2 that is
          // floats 33 to 35. With w 0 that row drops out, so normals turn without moving. The
          // weights are used as they are, without being scaled to a sum of 1.
          sum += p[r] * (*palette)[static_cast<std::size_t>(bone * 12 + r * 3 + c)];
        }
        out[static_cast<std::size_t>(c)] += sum * weights[i];
      }
    }
    return out;
  };
  const auto vertexAt = [&](std::uint32_t index) {
    const std::size_t base = std::size_t{index} * draw.stride;
    ModelVertex v;
    float p[4] = {0, 0, 0, 1};
    float n[4] = {0, 0, 0, 0};
    float uv[2] = {0, 0};
    if (position >= 0) {
      floats(base + static_cast<std::size_t>(position), 3, p);
    }
    if (normal >= 0) {
      floats(base + static_cast<std::size_t>(normal), 3, n);
    }
    if (texCoord >= 0) {
      floats(base + static_cast<std::size_t>(texCoord), 2, uv);
    }
    if (skinned) {
      float bones[4];
      float weights[4];
      floats(base + static_cast<std::size_t>(boneIndices), 4, bones);
      floats(base + static_cast<std::size_t>(boneWeights), 4, weights);
      const auto sp = skin(p, bones, weights);
      const auto sn = skin(n, bones, weights);
      for (int i = 0; i < 3; ++i) {
        p[i] = sp[static_cast<std::size_t>(i)];
        n[i] = sn[static_cast<std::size_t>(i)];
      }
    }
    if (wvp != nullptr && wvp->size() == 16) {
      // The clip position of an unbent draw; a bent one replaces it further down.
      const auto clip = Times(p, *wvp);
      std::copy(clip.begin(), clip.end(), v.clip);
    }
    if (world != nullptr && world->size() == 16) {
      auto w = Times(p, *world);
      const auto wn = Times(n, *world);
      if (bend != Bend::None && view != nullptr && projection != nullptr) {
        // The world bent before the camera sees it; the normals are not.
        if (bend == Bend::Shift) {
          // Height must be bent first, since it depends on x before x itself moves. At time 0 a
          // vertex at the origin keeps its height and moves 1 along x.
          w[1] += std::sin(w[0] * 0.15f + time * 2.0f) * 1.5f;
          w[0] += std::cos(w[2] * 0.15f + time * 1.5f);
        } else {
          const float awayX = w[0] - eye.x;
          const float awayZ = w[2] - eye.z;
          // The ground falls away with the square of the horizontal distance from the eye: 50
          // units away it lies 10 lower.
          w[1] -= (awayX * awayX + awayZ * awayZ) * 0.004f;
        }
        const float bent[4] = {w[0], w[1], w[2], 1.0f};
        // The combined matrix cannot be used here, because the bend happens in world space,
        // between the world and the view matrix.
        const auto inView = Times(bent, *view);
        const float viewed[4] = {inView[0], inView[1], inView[2], inView[3]};
        const auto clip = Times(viewed, *projection);
        std::copy(clip.begin(), clip.end(), v.clip);
      }
      // The bent position is what gets stored, so lights and shadows are worked out where the
      // surface is seen.
      v.world = {w[0], w[1], w[2]};
      v.normal = {wn[0], wn[1], wn[2]};
    }
    if (lightWorldView != nullptr && lightWorldView->size() == 16) {
      const auto l = Times(p, *lightWorldView);
      // The caster's position relative to the light, which Shadowed tests against; shadow draws
      // carry this matrix.
      v.light = {l[0], l[1], l[2]};
    }
    v.u = uv[0];
    v.v = uv[1];
    return v;
  };
  // Reads the draw as a triangle list, three indices to each primitive.
  for (std::uint32_t i = 0; i < draw.primitiveCount * 3; i += 3) {
    std::array<ModelVertex, 3> t;
    for (std::uint32_t k = 0; k < 3; ++k) {
      // Added in 64 bits with a sign, as the base vertex may be negative: index 10 with base -4 is
      // vertex 6.
      const std::int64_t index = std::int64_t{indices->Index(draw.startIndex + i + k)} + draw.baseVertex;
      t[k] = vertexAt(static_cast<std::uint32_t>(index));
    }
    shape.triangles.push_back(t);
  }
  return shape;
}

std::vector<PixelHit> FrameModel::Rasterise(const std::vector<ModelShape>& shapes,
                                            const std::vector<PixelHit>* under) const {
  std::vector<PixelHit> raster(std::size_t{width_} * height_);
  if (under != nullptr) {
    for (std::size_t i = 0; i < raster.size(); ++i) {
      // Takes over depths but not shapes, so a pixel where the lower raster stays in front has no
      // shape here, and the forward-lit meshes show just where they pass its depth test.
      raster[i].depth = (*under)[i].depth;
    }
  }
  // The nearest triangle edge at each pixel, kept apart from the raster because the surface that
  // wins there is known only after the last triangle.
  std::vector<float> edgeDepth(raster.size(), std::numeric_limits<float>::max());
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    for (const auto& t : shapes[s].triangles) {
      float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
      float top = left, bottom = right;
      for (const ModelVertex& v : t) {
        const ScreenPoint p = ToScreen(v, width_, height_);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
      }
      // The box is widened by a pixel so that edges just beside a pixel centre are still found,
      // then cut to the target. A triangle wholly off the screen leaves an empty range.
      const auto x0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(left - 1.0f)));
      const auto x1 =
          static_cast<std::int64_t>(std::min(static_cast<float>(width_) - 1.0f, std::ceil(right + 1.0f)));
      const auto y0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(top - 1.0f)));
      const auto y1 =
          static_cast<std::int64_t>(std::min(static_cast<float>(height_) - 1.0f, std::ceil(bottom + 1.0f)));
      for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) {
          // Coverage is decided at the pixel's centre, half a pixel in from its corner.
          const Cover c =
              CoverAt(t, width_, height_, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
          const std::size_t at = static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x);
          if (c.onEdge) {
            edgeDepth[at] = std::min(edgeDepth[at], c.hit.depth);
          }
          // Equal depth passes, so of two surfaces in the same place the later draw wins. Depths
          // below 0 lie in front of the near plane and are dropped.
          if (c.inside && c.hit.depth >= 0.0f && c.hit.depth <= raster[at].depth) {
            raster[at] = c.hit;
            raster[at].shape = static_cast<int>(s);
          }
        }
      }
    }
  }
  // An edge behind what the depth test kept does not matter.
  for (std::size_t i = 0; i < raster.size(); ++i) {
    // The small tolerance lets an edge of the winning surface itself count, whose depth equals the
    // kept one but for rounding. Edges shared by two triangles of one mesh count as well.
    raster[i].onEdge = edgeDepth[i] <= raster[i].depth + 1e-4f;
  }
  return raster;
}

const PixelHit& FrameModel::At(const std::vector<PixelHit>& raster, std::int64_t x, std::int64_t y) const {
  // Coordinates are signed so that a caller may ask beyond the border; (-1, 5) reads pixel (0, 5).
  const auto cx = static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, width_ - 1));
  const auto cy = static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, height_ - 1));
  return raster[cy * width_ + cx];
}

const PixelHit& FrameModel::GBufferAt(std::uint32_t x, std::uint32_t y) const {
  return At(raster_, x, y);
}

const DrawRecord* FrameModel::DrawAt(std::uint32_t x, std::uint32_t y) const {
  // The forward-lit raster is asked first: it has a shape just where such a mesh passed the depth
  // test against the other surfaces. Null means background.
  if (const PixelHit& front = At(litRaster_, x, y); front.shape >= 0) {
    return litShapes_[static_cast<std::size_t>(front.shape)].draw;
  }
  const PixelHit& hit = GBufferAt(x, y);
  return hit.shape >= 0 ? shapes_[static_cast<std::size_t>(hit.shape)].draw : nullptr;
}

bool FrameModel::Shadowed(const Projection& projection, const Vec3f& world) const {
  const std::vector<float>* lightView = Value(*projection.draw, "gLightView");
  // Without a usable light matrix the projection casts no shadow.
  if (lightView == nullptr || lightView->size() != 16) {
    return false;
  }
  const float p[4] = {world.x, world.y, world.z, 1.0f};
  const auto l = Times(p, *lightView);
  const Vec3f point{l[0], l[1], l[2]};
  for (const ModelShape& caster : projection.casters) {
    // A caster goes into the map of the hemisphere it was drawn for.
    const bool front = Scalar(*caster.draw, "gDir", 1.0f) > 0.0f;
    // The sign of z in light space picks the hemisphere. A point at z -3 is tested against casters
    // drawn with a gDir of 0 or less; a caster without the value counts as front.
    if ((point.z >= 0.0f) != front) {
      continue;
    }
    for (const auto& t : caster.triangles) {
      if (SegmentHits(point, t[0].light, t[1].light, t[2].light)) {
        return true;
      }
    }
  }
  return false;
}

float FrameModel::Shade(const PixelHit& hit) const {
  float shade = 1.0f;
  for (const Projection& p : projections_) {
    if (Shadowed(p, hit.world)) {
      // Shadows multiply, and one at full intensity halves the light: two of them leave 0.25, and
      // a single one of intensity 0.6 leaves 0.7.
      shade *= 1.0f - 0.5f * Clamp01(Scalar(*p.draw, "intensity"));
    }
  }
  return shade;
}

float FrameModel::BlurredShade(std::uint32_t x, std::uint32_t y) const {
  return blurredShade_[std::size_t{y} * width_ + x];
}

Rgba FrameModel::Sample(const plat::gfx::TextureRef& ref, float u, float v) const {
  const auto* texture = dynamic_cast<const plat::gfx::HeadlessTexture*>(device_.FindObject(ref.id));
  // An unknown texture or one without pixels reads white, which leaves the material's colours as
  // they are.
  if (texture == nullptr || texture->Pixels().empty()) {
    return {1, 1, 1, 1};
  }
  const auto w = static_cast<std::int64_t>(texture->Desc().width);
  const auto h = static_cast<std::int64_t>(texture->Desc().height);
  const bool opaque = texture->Desc().format == plat::gfx::Format::X8R8G8B8;
  const auto texel = [&](std::int64_t x, std::int64_t y) {
    // The remainder of a negative number is negative in C++, so the width is added before a second
    // remainder. In a texture 4 wide, texel -1 becomes 3, which repeats the texture.
    x = ((x % w) + w) % w;
    y = ((y % h) + h) % h;
    const std::uint32_t p = texture->Pixels()[static_cast<std::size_t>(y * w + x)];
    return Rgba{static_cast<float>((p >> 16) & 0xFF) / 255.0f, static_cast<float>((p >> 8) & 0xFF) / 255.0f,
                static_cast<float>(p & 0xFF) / 255.0f, opaque ? 1.0f : static_cast<float>(p >> 24) / 255.0f};
  };
  // Texel centres lie at halves, hence the shift. In a texture 4 wide, u 0.5 gives 1.5, an even
  // mix of texels 1 and 2.
  const float tx = u * static_cast<float>(w) - 0.5f;
  const float ty = v * static_cast<float>(h) - 0.5f;
  const auto x0 = static_cast<std::int64_t>(std::floor(tx));
  const auto y0 = static_cast<std::int64_t>(std::floor(ty));
  const float fx = tx - static_cast<float>(x0);
  const float fy = ty - static_cast<float>(y0);
  const Rgba a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
  const auto mix = [&](float pa, float pb, float pc, float pd) {
    return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

Rgba FrameModel::Texel(const DrawRecord& draw, float u, float v) const {
  // A texture parameter without a texture reads white.
  const auto texture = draw.effect.textures.find("rur1");
  return texture != draw.effect.textures.end() ? Sample(texture->second, u, v) : Rgba{1, 1, 1, 1};
}

Rgba FrameModel::Albedo(const PixelHit& hit) const {
  const DrawRecord& fill = *shapes_[static_cast<std::size_t>(hit.shape)].draw;
  const Rgba texel = Texel(fill, hit.u, hit.v);
  const Rgba ambient = Vector4(fill, "gAmbientMtrl");
  const Rgba diffuse = Vector4(fill, "gDiffuseMtrl");
  return Clamped(
      {texel.r * ambient.r + diffuse.r, texel.g * ambient.g + diffuse.g, texel.b * ambient.b + diffuse.b, 1});
}

float FrameModel::LightRadius(const DrawRecord& light) const {
  // The volume drawn: the sphere's own radius, scaled as the pass places it.
  const std::vector<float>* world = Value(light, "worldMat");
  const auto* vertices =
      dynamic_cast<const plat::gfx::HeadlessVertexBuffer*>(device_.FindObject(light.vertexBufferId));
  float radius = 0.0f;
  if (vertices != nullptr && world != nullptr && world->size() == 16) {
    const auto bytes = vertices->Store().Bytes();
    for (std::size_t at = 0; at + 12 <= bytes.size(); at += light.stride) {
      float p[3];
      std::memcpy(p, bytes.data() + at, 12);
      // The farthest vertex from the centre gives the sphere's radius. The scale is read from the
      // matrix's first element, which fits a sphere scaled evenly and not turned. Positions are
      // taken from the first 12 bytes of each vertex.
      radius = std::max(radius, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * (*world)[0]);
    }
  }
  return radius;
}

std::vector<FrameModel::LightReach> FrameModel::Reach(const PixelHit& hit) const {
  std::vector<LightReach> out;
  for (const DrawRecord* light : With("deferredPointLight.fx")) {
    const Rgba position = Vector4(*light, "lightPosition");
    // One entry for each point light, in draw order; SceneSettled uses them to leave out pixels
    // near a volume's surface.
    out.push_back({Length(Sub(hit.world, Vec3f{position.r, position.g, position.b})), LightRadius(*light)});
  }
  return out;
}

Rgba FrameModel::Lit(std::uint32_t x, std::uint32_t y) const {
  const PixelHit& hit = GBufferAt(x, y);
  Rgba sum{0, 0, 0, 0};
  if (hit.shape < 0) {
    return sum; // no albedo, no depth: the lights add nothing
  }
  const Rgba albedo = Albedo(hit);
  // Interpolating between vertices shortens a normal, so its length is restored before the light's
  // angle is taken.
  const Vec3f n = Normalized(hit.normal);
  for (const DrawRecord& d : draws_) {
    const bool ambient = IsOneOf(d, {"deferredAmbientLight.fx"});
    const bool point = IsOneOf(d, {"deferredPointLight.fx"});
    if (!ambient && !point) {
      continue;
    }
    const Rgba colour = Vector4(d, "lightColor");
    float strength = Scalar(d, "lightIntensity");
    if (point) {
      const Rgba position = Vector4(d, "lightPosition");
      const Vec3f toLight = Sub(Vec3f{position.r, position.g, position.b}, hit.world);
      const float dist = Length(toLight);
      const float ndl = std::max(Dot(n, Normalized(toLight)), 0.0f);
      const float radius = LightRadius(d);
      // Falls from 1 at the light to 0 at the radius: at distance 5 of 10 with exponent 2 it is
      // 0.25. The comparison also keeps a radius of 0 from being divided by.
      const float fall =
          dist < radius ? std::pow(1.0f - dist / radius, std::max(Scalar(d, "attenExponent"), 0.0f)) : 0.0f;
      strength *= ndl * fall;
    }
    // Each light is graded and clamped before it is added, as it reaches the target by a draw of
    // its own. Grading the finished sum would differ wherever one light alone exceeds 1.
    const Rgba c = Clamped(Grade({albedo.r * colour.r * strength, albedo.g * colour.g * strength,
                                  albedo.b * colour.b * strength, 1.0f},
                                 Scalar(d, "gamma"), Scalar(d, "saturation")));
    sum = Clamped({sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a});
  }
  return sum;
}

std::array<float, 2> FrameModel::MaskAt(int group, std::uint32_t x, std::uint32_t y) const {
  const PixelHit& hit = GBufferAt(x, y);
  return hit.shape < 0 ? std::array<float, 2>{0.0f, 0.0f}
                       : maskValue_[group][static_cast<std::size_t>(hit.shape)];
}

bool FrameModel::MaskDiffers(int group, std::uint32_t x, std::uint32_t y) const {
  const auto centre = MaskAt(group, x, y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      // Nine samples two pixels apart, so an outline reaches two pixels to either side of a mask's
      // border.
      const auto cx = static_cast<std::uint32_t>(std::clamp<std::int64_t>(x + 2 * dx, 0, width_ - 1));
      const auto cy = static_cast<std::uint32_t>(std::clamp<std::int64_t>(y + 2 * dy, 0, height_ - 1));
      const auto other = MaskAt(group, cx, cy);
      // The key is compared as well as the mark, so two touching objects of one group with keys
      // 0.25 and 0.5 get a line between them.
      if (std::abs(other[0] - centre[0]) > 0.0005f || std::abs(other[1] - centre[1]) > 0.0005f) {
        return true;
      }
    }
  }
  return false;
}

Vec3f FrameModel::EncodedNormal(std::uint32_t x, std::uint32_t y) const {
  const PixelHit& hit = GBufferAt(x, y);
  if (hit.shape < 0) {
    // Background encodes as zero, at least 0.36 away from any encoded unit normal. That exceeds
    // the threshold in Ink, so a silhouette against the background is inked.
    return {};
  }
  const Vec3f n = Normalized(hit.normal);
  return {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f};
}

Rgba FrameModel::Ink(std::uint32_t x, std::uint32_t y) const {
  const Vec3f n = EncodedNormal(x, y);
  float turn = 0.0f;
  for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    const auto cx = static_cast<std::uint32_t>(std::clamp<std::int64_t>(x + dx, 0, width_ - 1));
    const auto cy = static_cast<std::uint32_t>(std::clamp<std::int64_t>(y + dy, 0, height_ - 1));
    // Adds up the differences to the four direct neighbours, so several slight turns can reach the
    // threshold together. One neighbour at a right angle gives about 0.71 and is enough alone.
    turn += Length(Sub(EncodedNormal(cx, cy), n));
  }
  const float ink = turn >= 0.3f ? 0.0f : 1.0f;
  return {ink, ink, ink, 1.0f};
}

Rgba FrameModel::DirectView(const PixelHit& hit) const {
  if (directView_ == "normals") {
    const Vec3f n = Normalized(hit.normal);
    return {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1.0f};
  }
  // Nearer is darker, growing towards white with distance.
  const std::vector<float>* view = Value(*shapes_[static_cast<std::size_t>(hit.shape)].draw, "gView");
  if (view == nullptr || view->size() != 16) {
    return {};
  }
  const float p[4] = {hit.world.x, hit.world.y, hit.world.z, 1.0f};
  const float d = std::max(Times(p, *view)[2], 0.0f);
  // Distance along the view axis, with 50 units as the middle grey: 50 gives 0.5 and 150 gives
  // 0.75, approaching 1 without reaching it. Points behind the camera were set to 0 above.
  const float grey = d / (d + 50.0f);
  return {grey, grey, grey, 1.0f};
}

Rgba FrameModel::LitForward(const PixelHit& hit) const {
  const DrawRecord& d = *litShapes_[static_cast<std::size_t>(hit.shape)].draw;
  const Rgba texel = Texel(d, hit.u, hit.v);
  const Rgba ambient = Vector4(d, "gAmbientMtrl");
  const Rgba diffuse = Vector4(d, "gDiffuseMtrl");
  const Rgba base{texel.r * ambient.r, texel.g * ambient.g, texel.b * ambient.b, texel.a * ambient.a};
  // The skinned ones are handed no ambience: theirs is fixed.
  const float ambience = Clamp01(Value(d, "gSceneAmbience") != nullptr ? Scalar(d, "gSceneAmbience") : 0.45f);
  const Vec3f n = Normalized(hit.normal);
  const std::vector<float>* light = Value(d, "gLightPosition");
  // Without a light position the direction is zero and so is ndl, which leaves the ambient share.
  const Vec3f toLight = light != nullptr && light->size() == 3
                            ? Sub(Vec3f{(*light)[0], (*light)[1], (*light)[2]}, hit.world)
                            : Vec3f{};
  const float ndl = std::max(Dot(n, Normalized(toLight)), 0.0f);
  // Ambience is the floor and the light fills the rest: with 0.45, a surface turned away gets 0.45
  // and one facing the light gets 1.
  const float lit = ambience + (1.0f - ambience) * ndl;
  Rgba c{base.r * lit + diffuse.r * ndl, base.g * lit + diffuse.g * ndl, base.b * lit + diffuse.b * ndl,
         base.a};
  if (IsOneOf(d, {"StaticObjectDiffuseTexturedWithOutline.fx"})) {
    // Outlined: darker where the surface turns away from the camera's eye.
    const float facing = std::abs(Dot(n, Normalized(Sub(eye_, hit.world))));
    // Darkening starts where facing drops below 0.25 and is full at 0.05, leaving 0.2 of the
    // colour; at 0.15 it is halfway and leaves 0.6.
    const float dark = 1.0f - 0.8f * SmoothStep(0.75f, 0.95f, 1.0f - facing);
    c = {c.r * dark, c.g * dark, c.b * dark, c.a};
  }
  const float saturation = Value(d, "saturation") != nullptr ? Scalar(d, "saturation") : 1.0f;
  return Grade(c, Scalar(d, "gamma"), saturation);
}

Rgba FrameModel::Scene(std::uint32_t x, std::uint32_t y) const {
  const std::string back = "back";
  Rgba c{0, 0, 0, 0};
  bool lit = false;
  const PixelHit& hit = GBufferAt(x, y);
  // Goes through the draws in their recorded order, because each blends over what the earlier ones
  // left.
  for (const DrawRecord& d : draws_) {
    const auto name = targets_.find(d.targetIds[0]);
    if (name == targets_.end() || name->second != back) {
      continue;
    }
    if (IsOneOf(d, {"deferredAmbientLight.fx", "deferredPointLight.fx"})) {
      // Lit adds up every light's share (ONE / ONE); the first light draw stands for all.
      if (!lit) {
        const Rgba sum = Lit(x, y);
        c = Clamped({c.r + sum.r, c.g + sum.g, c.b + sum.b, c.a + sum.a});
        lit = true;
      }
    } else if (IsOneOf(d, {"blurShadows.fx"})) {
      const float s = BlurredShade(x, y);
      c = Blended({s, s, s, 1.0f}, c, d);
    } else if (IsOneOf(d, {"edgeDetectRed.fx", "edgeDetectGreen.fx", "edgeDetectOrange.fx"})) {
      // The outline pass does not name its group; it is found from the mask texture it reads,
      // whose surface is one of the named targets.
      const auto mask = d.effect.textures.find("rur3");
      const auto group =
          mask != d.effect.textures.end() ? targets_.find(mask->second.surfaceId) : targets_.end();
      if (group == targets_.end() || group->second.size() != 5) {
        continue;
      }
      // The edge goes into alpha, so away from an outline the pass's own blend states decide what
      // stays of the colour below.
      const float edge = MaskDiffers(group->second[4] - '0', x, y) ? 1.0f : 0.0f;
      const Rgba outline = OutlineColour(d);
      const float tint = Scalar(d, "brightness") * 2.0f * Scalar(d, "gamma");
      c = Blended({outline.r * tint, outline.g * tint, outline.b * tint, edge}, c, d);
    } else if (IsOneOf(d, {"outlineShader.fx"})) {
      c = Blended(Ink(x, y), c, d);
    } else if (!directView_.empty() && hit.shape >= 0 &&
               shapes_[static_cast<std::size_t>(hit.shape)].draw == &d) {
      c = Blended(DirectView(hit), c, d);
    } else if (IsLitForward(d)) {
      const PixelHit& front = At(litRaster_, x, y);
      // A forward-lit draw adds its colour at the pixel just when it is the one the depth test
      // kept, so hidden meshes are left out.
      if (front.shape >= 0 && litShapes_[static_cast<std::size_t>(front.shape)].draw == &d) {
        c = Blended(LitForward(front), c, d);
      }
    }
  }
  return c;
}

bool FrameModel::SceneSettled(std::uint32_t x, std::uint32_t y) const {
  // The checks below read up to two pixels to each side, so a border of two is ruled out: at a
  // width of 100, x may run from 2 to 97.
  if (x < 2 || y < 2 || x + 2 >= width_ || y + 2 >= height_) {
    return false;
  }
  const auto onEdge = [&](std::int64_t px, std::int64_t py) {
    return At(raster_, px, py).onEdge || At(litRaster_, px, py).onEdge;
  };
  if (onEdge(x, y)) {
    return false;
  }
  // A direct view has no lights, shadows or outlines to blur the answer, so the pixel's own edge
  // is all that matters.
  if (!directView_.empty()) {
    return true;
  }
  // The shadows, blurred over 3 x 3, from a neighbourhood that all lies on the same
  // side of every shadow's edge.
  const float shade = shade_[std::size_t{y} * width_ + x];
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const std::size_t at = std::size_t(y + dy) * width_ + (x + dx);
      // Exact comparison works because pixels under the same shadows multiply the same factors in
      // the same order. The range of two is one more than the blur reads, which leaves room for a
      // shadow edge placed a pixel off.
      if (shade_[at] != shade || (std::abs(dx) <= 1 && std::abs(dy) <= 1 && onEdge(x + dx, y + dy))) {
        return false;
      }
    }
  }
  const PixelHit& hit = GBufferAt(x, y);
  if (hit.shape >= 0) {
    for (const LightReach& r : Reach(hit)) {
      if (std::abs(r.distance - r.radius) < kVolumeSlack) {
        return false;
      }
    }
  }
  // The outlines' and the ink's samples.
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      // Even offsets are the nine places MaskDiffers samples; the plus of five pixels is what Ink
      // reads. An edge at any of them could tip the result either way.
      const bool outlineSample = dx % 2 == 0 && dy % 2 == 0;
      const bool inkSample = std::abs(dx) + std::abs(dy) <= 1;
      if ((outlineSample || inkSample) && onEdge(x + dx, y + dy)) {
        return false;
      }
    }
  }
  return true;
}

std::optional<Rgba> FrameModel::Overlay(std::uint32_t x, std::uint32_t y, float margin) const {
  const float px = static_cast<float>(x) + 0.5f;
  const float py = static_cast<float>(y) + 0.5f;
  Rgba c = Scene(x, y);
  for (const Overlaid& o : overlays_) {
    // The distance to the nearest side, negative outside. For a quad from 10 to 20 both ways, the
    // centre (12.5, 15.5) is 2.5 inside.
    const float inside = std::min({px - o.left, o.right - px, py - o.top, o.bottom - py});
    // No value means the pixel is too near a side to say whether the quad covers it, so the test
    // should leave it out.
    if (std::abs(inside) < margin) {
      return std::nullopt;
    }
    if (inside < 0.0f) {
      continue;
    }
    for (const auto& t : o.quad.triangles) {
      const Cover cover = CoverAt(t, width_, height_, px, py);
      if (!cover.inside) {
        continue;
      }
      const DrawRecord& d = *o.quad.draw;
      const Rgba texel = Texel(d, cover.hit.u, cover.hit.v);
      const Rgba tint = Value(d, "tint") != nullptr ? Vector4(d, "tint") : Rgba{1, 1, 1, 1};
      const float scale = Scalar(d, "brightness") * 2.0f * Scalar(d, "gamma");
      c = Blended(
          {texel.r * tint.r * scale, texel.g * tint.g * scale, texel.b * tint.b * scale, texel.a * tint.a}, c,
          d);
      // The quad's triangles share a diagonal, and a point on it is inside both; stopping at the
      // first keeps the quad from being blended twice.
      break;
    }
  }
  return c;
}

bool FrameModel::NearOverlay(std::uint32_t x, std::uint32_t y, float margin) const {
  const float px = static_cast<float>(x) + 0.5f;
  const float py = static_cast<float>(y) + 0.5f;
  return std::any_of(overlays_.begin(), overlays_.end(), [&](const Overlaid& o) {
    // True inside a quad as well as within the margin around it, so a test can pick pixels that
    // show the scene alone. Overlay's margin, in contrast, excludes just a band along the sides.
    return px > o.left - margin && px < o.right + margin && py > o.top - margin && py < o.bottom + margin;
  });
}

} // namespace quill::test
