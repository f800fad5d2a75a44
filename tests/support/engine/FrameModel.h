#pragma once

// What a frame the headless device wrote down implies for its pixels.
//
// The model reads nothing but the frame's draw records and the headless device's own
// buffers and textures: each draw's triangles go through the matrices it committed,
// are rasterised at pixel centres with the depth test, and the sample effects' meaning
// is applied to what lands there (the G-buffer's albedo and normals under each light,
// the shadows of the casters each light's pass drew, the outline masks, the sprites and
// glyphs with their textures). The OpenGL tests compare what OpenGL drew against it.
//
// A pixel is "settled" when the model's answer does not hang on where exactly an edge
// falls: its neighbourhood shows one shape and one shadow, and no pixel centre near it
// lies on a triangle's edge. Only settled pixels are compared.
#include "platform/gfx/headless/DrawRecord.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plat::gfx {
class HeadlessDevice;
}

namespace quill::test {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Vec3f {
  float x = 0, y = 0, z = 0;
};

// A vertex of a draw as its vertex stage places it.
struct ModelVertex {
  float clip[4] = {};
  Vec3f world; // through gWorld, when the draw has one
  Vec3f normal;
  float u = 0, v = 0;
  Vec3f light; // through gLightWorldView, for a shadow caster
};

// The triangles of one draw.
struct ModelShape {
  const plat::gfx::DrawRecord* draw = nullptr;
  std::vector<std::array<ModelVertex, 3>> triangles;
};

// What the depth test leaves at one pixel centre.
struct PixelHit {
  int shape = -1; // index among the rasterised shapes; -1: nothing
  float depth = 1.0f;
  Vec3f world;
  Vec3f normal;
  float u = 0, v = 0;
  bool onEdge = false; // the centre lies on the edge of a triangle
};

class FrameModel {
public:
  // `draws` are one frame's; `targets` names the renderer's targets by surface number
  // ("back", "mask1", "mask2", "mask3", ...). The device must outlive the model.
  FrameModel(const plat::gfx::HeadlessDevice& device, std::vector<plat::gfx::DrawRecord> draws,
             std::map<std::uint32_t, std::string> targets, std::uint32_t width, std::uint32_t height);

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  const std::vector<plat::gfx::DrawRecord>& Draws() const { return draws_; }
  // The draws with this effect file, in order.
  std::vector<const plat::gfx::DrawRecord*> With(const std::string& effectFile) const;

  // The back buffer after the scene's passes, before the sprites and texts: the lights
  // over the G-buffer, darkened by the blurred shadows, the outlines of the marked
  // groups, the objects lit forward (translucent ones, or any drawn with its own
  // effect), and, when the frame has it, the ink of the "Outlines" and "Pen and Ink"
  // filters. With the "Normals" and "Depth" filters the objects' view instead.
  Rgba Scene(std::uint32_t x, std::uint32_t y) const;
  // Whether Scene holds at (x, y) whatever an edge's exact place.
  bool SceneSettled(std::uint32_t x, std::uint32_t y) const;
  // Over the scene, the sprites and glyphs that cover (x, y) at least `margin` pixels
  // inside their quads; nothing when a quad's edge is nearer than that.
  std::optional<Rgba> Overlay(std::uint32_t x, std::uint32_t y, float margin) const;
  // Whether a sprite or glyph quad comes within `margin` pixels of (x, y).
  bool NearOverlay(std::uint32_t x, std::uint32_t y, float margin) const;

  // What the model found at a pixel of the G-buffer (or of the depth view).
  const PixelHit& GBufferAt(std::uint32_t x, std::uint32_t y) const;
  const ModelShape& Shape(int index) const { return shapes_[static_cast<std::size_t>(index)]; }
  // The draw of the nearest shape at (x, y), lit forward or in the G-buffer; null where
  // nothing is.
  const plat::gfx::DrawRecord* DrawAt(std::uint32_t x, std::uint32_t y) const;
  // 1 where no shadow falls; below 1 by each light whose casters hide the point.
  float Shade(const PixelHit& hit) const;
  // The shadow buffer at (x, y) after the blur.
  float BlurredShade(std::uint32_t x, std::uint32_t y) const;
  // The colour the lights give the G-buffer's point at (x, y), before the shadows.
  Rgba Lit(std::uint32_t x, std::uint32_t y) const;
  // The distance from each point light to the hit, with the volume's radius.
  struct LightReach {
    float distance;
    float radius;
  };
  std::vector<LightReach> Reach(const PixelHit& hit) const;

private:
  struct Projection {
    const plat::gfx::DrawRecord* draw;
    std::vector<ModelShape> casters;
  };
  struct Overlaid {
    ModelShape quad;
    float left, top, right, bottom; // pixels
  };

  ModelShape ShapeOf(const plat::gfx::DrawRecord& draw) const;
  float LightRadius(const plat::gfx::DrawRecord& light) const;
  // With the depth test against `under` (a raster of the same size) when given.
  std::vector<PixelHit> Rasterise(const std::vector<ModelShape>& shapes,
                                  const std::vector<PixelHit>* under = nullptr) const;
  bool Shadowed(const Projection& projection, const Vec3f& world) const;
  Rgba Albedo(const PixelHit& hit) const;
  Rgba Sample(const plat::gfx::TextureRef& texture, float u, float v) const;
  // What the draw's "rur1" holds at (u, v).
  Rgba Texel(const plat::gfx::DrawRecord& draw, float u, float v) const;
  bool MaskDiffers(int group, std::uint32_t x, std::uint32_t y) const;
  std::array<float, 2> MaskAt(int group, std::uint32_t x, std::uint32_t y) const;
  Rgba Ink(std::uint32_t x, std::uint32_t y) const;
  Vec3f EncodedNormal(std::uint32_t x, std::uint32_t y) const;
  Rgba DirectView(const PixelHit& hit) const;
  Rgba LitForward(const PixelHit& hit) const;
  const PixelHit& At(const std::vector<PixelHit>& raster, std::int64_t x, std::int64_t y) const;

  const plat::gfx::HeadlessDevice& device_;
  std::vector<plat::gfx::DrawRecord> draws_;
  std::map<std::uint32_t, std::string> targets_;
  std::uint32_t width_;
  std::uint32_t height_;
  // The G-buffer's shapes (or the depth view's), and which outline groups mark each.
  std::vector<ModelShape> shapes_;
  std::vector<std::array<float, 2>> maskValue_[4]; // per group 1..3: per shape (coverage, key)
  std::vector<PixelHit> raster_;
  // The objects lit forward over the image, through the depth the G-buffer left.
  std::vector<ModelShape> litShapes_;
  std::vector<PixelHit> litRaster_;
  std::vector<Projection> projections_;
  std::vector<float> shade_;        // per pixel, before the blur
  std::vector<float> blurredShade_; // per pixel
  std::vector<Overlaid> overlays_;
  // "normals" or "depth": the objects drawn straight into the back buffer.
  std::string directView_;
  Vec3f eye_; // the camera's, as the lights are told it
};

} // namespace quill::test
