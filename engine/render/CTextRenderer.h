#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/IDeviceResetListener.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/gfx/GfxVertexDeclaration.h"

#include <array>
#include <cstddef>
#include <cstdint>

class CBitTextRecord;
struct CFontRecord;
class CRenderer;

namespace plat::gfx {
class GfxEffect;
class GfxTexture;
} // namespace plat::gfx

// The bitmap texts of menus and HUD, drawn by the frame right after the sprites of
// their layer. A font page is a 512 x 512 texture of 10 x 10 glyph cells of 48 pixels;
// each glyph has a quad of its own, built once, and a text is drawn glyph by glyph,
// advancing by the font's widths.
//
// A text draws nothing without a loaded font or without its font's page (its glyphs
// would be solid blocks); a character without a glyph (outside the hundred from the
// font's base character, other than a line break) draws nothing and advances by the
// spacing only; a glyph whose quad could not be made, or whose place on the screen is not
// finite, is left out.
class CTextRenderer final : public IDeviceResetListener {
public:
  static constexpr std::size_t kGlyphCount = 100;
  static constexpr std::uint32_t kGlyphStride = 20;
  // A line break moves down by this many glyph sizes.
  static constexpr float kLineSpacing = 1.4f;

  explicit CTextRenderer(const CRenderer& renderer);

  // Screen size and projection from the renderer's back buffer, the glyph quads and
  // the font effect.
  bool Init();
  // The declaration (set on the device) and the glyph quads, in managed buffers that
  // the video manager counts. A buffer that fails shows its "D3D Error" box and stays
  // null.
  void CreateGlyphQuads();
  void OnLostDevice() override;
  // The projection and the quads for the renderer's new back buffer.
  void OnResetDevice() override;
  // Gives up the quads (at shutdown, before the device goes).
  void Shutdown();

  // The visible, non-empty texts of `layer` in the frame's text copy, in key order.
  void DrawTexts(std::uint8_t layer);

  const CMatrix& ScreenProjection() const { return screenProjection_; }
  float ScreenWidth() const { return screenWidth_; }
  float ScreenHeight() const { return screenHeight_; }
  std::int32_t FontEffect() const { return fontEffect_; }
  plat::gfx::GfxVertexDeclaration* Declaration() const { return declaration_.Get(); }
  plat::gfx::GfxVertexBuffer* GlyphVertices(std::size_t glyph) const { return vertices_[glyph].Get(); }
  plat::gfx::GfxIndexBuffer* GlyphIndices(std::size_t glyph) const { return indices_[glyph].Get(); }

private:
  void TakeScreenSize();
  void ReleaseGlyphQuads();
  void DrawText(plat::gfx::GfxEffect& effect, const CBitTextRecord& text, const CFontRecord& font,
                plat::gfx::GfxTexture* page);
  // The dark copy drawn under a text that asks for a shadow.
  static CBitTextRecord ShadowOf(const CBitTextRecord& text);
  void DrawGlyph(plat::gfx::GfxEffect& effect, std::size_t glyph, const CMatrix& wvp,
                 plat::gfx::GfxTexture* page, const float (&tint)[4]);

  const CRenderer& renderer_;
  CMatrix screenProjection_;
  plat::gfx::GfxRef<plat::gfx::GfxVertexDeclaration> declaration_;
  std::array<plat::gfx::GfxRef<plat::gfx::GfxVertexBuffer>, kGlyphCount> vertices_;
  std::array<plat::gfx::GfxRef<plat::gfx::GfxIndexBuffer>, kGlyphCount> indices_;
  std::int32_t fontEffect_ = -1;
  float screenWidth_ = 0.0f;
  float screenHeight_ = 0.0f;
};
