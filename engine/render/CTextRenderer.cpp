#include "engine/render/CTextRenderer.h"

#include "engine/base/GameServices.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CFontRecord.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "engine/render/FillBuffer.h"
#include "engine/render/FrameRenderStates.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxMath.h"
#include "platform/system/MessageBox.h"

#include <algorithm>
#include <cmath>

namespace {

using plat::gfx::DeclType;
using plat::gfx::DeclUsage;
using plat::gfx::GfxEffect;
using plat::gfx::GfxTexture;
using plat::gfx::VertexElement;

constexpr const char* kFontEffect = "../resources/shaders/BitmapFontShader.fx";

// A page of 10 x 10 cells of 48 pixels; a glyph is sampled over 47 of its cell's 48,
// so that no neighbour's edge bleeds in.
constexpr int kCellsPerRow = 10;
constexpr float kCellPixels = 48.0f;
constexpr float kSampledPixels = 47.0f;
constexpr float kPagePixels = 512.0f;
// The font's widths are for glyphs of this size.
constexpr float kWidthScale = 40.0f;
// A shadow's opacity, as a share of its text's.
constexpr float kShadowOpacity = 0.8f;

struct GlyphVertex {
  float x, y, z, u, v;
};
static_assert(sizeof(GlyphVertex) == CTextRenderer::kGlyphStride);

constexpr std::uint16_t kGlyphIndices[6] = {0, 1, 2, 2, 3, 0};

constexpr VertexElement kGlyphLayout[] = {
    {0, 0, DeclType::Float3, DeclUsage::Position, 0},
    {0, 12, DeclType::Float2, DeclUsage::TexCoord, 0},
};

std::array<GlyphVertex, 4> GlyphQuad(int row, int column) {
  const float left = static_cast<float>(column) * kCellPixels / kPagePixels;
  const float right = (static_cast<float>(column) * kCellPixels + kSampledPixels) / kPagePixels;
  const float top = static_cast<float>(row) * kCellPixels / kPagePixels;
  const float bottom = (static_cast<float>(row) * kCellPixels + kSampledPixels) / kPagePixels;
  return {GlyphVertex{-1, 1, 0, left, top}, GlyphVertex{1, 1, 0, right, top},
          GlyphVertex{1, -1, 0, right, bottom}, GlyphVertex{-1, -1, 0, left, bottom}};
}

CVideoManager& Video() {
  return GameServices::Video();
}

} // namespace

CTextRenderer::CTextRenderer(const CRenderer& renderer) : renderer_(renderer) {}

void CTextRenderer::TakeScreenSize() {
  screenWidth_ = static_cast<float>(renderer_.BackBufferWidth());
  screenHeight_ = static_cast<float>(renderer_.BackBufferHeight());
  plat::gfx::MatrixOrthoLH(&screenProjection_, screenWidth_, screenHeight_, 0.0f, 1.0f);
}

bool CTextRenderer::Init() {
  TakeScreenSize();
  CreateGlyphQuads();
  fontEffect_ = Video().LoadShader(kFontEffect);
  return true;
}

void CTextRenderer::CreateGlyphQuads() {
  ReleaseGlyphQuads();
  plat::gfx::GfxDevice* const device = renderer_.Device();
  if (device == nullptr) {
    return;
  }
  const plat::gfx::GfxResult declared = device->CreateVertexDeclaration(kGlyphLayout, declaration_.Out());
  if (plat::gfx::Failed(declared)) {
    plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(declared), plat::kMessageBoxOk);
  } else {
    device->SetVertexDeclaration(declaration_.Get());
  }
  CVideoManager& video = Video();
  for (int row = 0; row < kCellsPerRow; ++row) {
    for (int column = 0; column < kCellsPerRow; ++column) {
      const std::size_t glyph = static_cast<std::size_t>(row * kCellsPerRow + column);
      const auto quad = GlyphQuad(row, column);
      if (!video.CreateVertexBuffer(sizeof quad, vertices_[glyph].Out()) ||
          !FillBuffer(vertices_[glyph].Get(), quad.data(), sizeof quad)) {
        vertices_[glyph].Reset();
      }
      if (!video.CreateIndexBuffer(sizeof kGlyphIndices, indices_[glyph].Out()) ||
          !FillBuffer(indices_[glyph].Get(), kGlyphIndices, sizeof kGlyphIndices)) {
        indices_[glyph].Reset();
      }
    }
  }
}

void CTextRenderer::ReleaseGlyphQuads() {
  for (std::size_t glyph = 0; glyph < kGlyphCount; ++glyph) {
    vertices_[glyph].Reset();
    indices_[glyph].Reset();
  }
  declaration_.Reset();
}

void CTextRenderer::OnLostDevice() {
  ReleaseGlyphQuads();
}

void CTextRenderer::OnResetDevice() {
  TakeScreenSize();
  CreateGlyphQuads();
}

void CTextRenderer::Shutdown() {
  ReleaseGlyphQuads();
}

void CTextRenderer::DrawTexts(std::uint8_t layer) {
  CVideoManager& video = Video();
  GfxEffect* const effect = ResolveEffect(video, fontEffect_);
  plat::gfx::GfxDevice* const device = renderer_.Device();
  if (effect == nullptr || device == nullptr || !declaration_ ||
      plat::gfx::Failed(effect->SetTechnique("Basic"))) {
    return;
  }
  // A glyph's quad faces the screen whatever the meshes left the culling at.
  const ScopedRenderState noCulling(*device, plat::gfx::RenderState::CullMode,
                                    plat::gfx::RenderValue(plat::gfx::Cull::None));
  for (const auto& [id, text] : video.FrameLists().textCopy) {
    if (text == nullptr || !text->visible || text->layer != layer || text->text[0] == '\0') {
      continue;
    }
    // A text whose font did not load (-1) names no font.
    const CFontRecord* const font = video.GetFont(text->font);
    if (font == nullptr) {
      continue;
    }
    // Without its page a glyph is its quad filled with the tint: the text would be a row
    // of blocks. The page's file was said when it failed to load.
    GfxTexture* const page = ResolveTexture(video, font->textureIndex);
    if (page == nullptr) {
      continue;
    }
    if (text->shadow != 0) {
      DrawText(*effect, ShadowOf(*text), *font, page);
    }
    DrawText(*effect, *text, *font, page);
  }
}

CBitTextRecord CTextRenderer::ShadowOf(const CBitTextRecord& text) {
  CBitTextRecord shadow = text;
  // Offset by a fifteenth of the glyph size (2 pixels at the HUD's 30), at least one.
  const float offset = std::max(1.0f, std::round(text.size / 15.0f));
  shadow.xOffset += offset;
  shadow.yOffset += offset;
  shadow.tint[0] = 0.0f;
  shadow.tint[1] = 0.0f;
  shadow.tint[2] = 0.0f;
  shadow.tint[3] = text.tint[3] * kShadowOpacity;
  return shadow;
}

void CTextRenderer::DrawText(GfxEffect& effect, const CBitTextRecord& text, const CFontRecord& font,
                             GfxTexture* page) {
  const float size = text.size;
  const float reach = size * kCellPixels / kWidthScale;
  float cursorX = 0.0f;
  float cursorY = 0.0f;
  CMatrix scale;
  plat::gfx::MatrixScaling(&scale, size, size, 0.0f);
  CMatrix turn;
  plat::gfx::MatrixRotationZ(&turn, text.angle);
  // The text field may fill all its bytes without a terminator.
  for (std::size_t i = 0; i < CBitTextRecord::kMaxText && text.text[i] != '\0'; ++i) {
    const auto code = static_cast<unsigned char>(text.text[i]);
    if (code == '\n') {
      cursorY += size * kLineSpacing;
      cursorX = 0.0f;
      continue;
    }
    if (!font.HasGlyph(code)) {
      cursorX += text.spacing;
      continue;
    }
    const std::size_t glyph = font.GlyphOf(code);
    const float tx = (screenWidth_ * text.x + cursorX) - screenWidth_ / 2.0f + reach + text.xOffset;
    const float ty = screenHeight_ / 2.0f - (screenHeight_ * text.y + cursorY) + reach - text.yOffset;
    CMatrix place;
    plat::gfx::MatrixTranslation(&place, tx, ty, 0.0f);
    // Turned after it is placed: a turned text turns about the screen's centre.
    const CMatrix wvp = scale.Times(place).Times(turn).Times(screenProjection_);
    // A size, place or turn gone NaN or infinite in the layout (or a spacing that ran the
    // cursor past the floats) has no place on the screen: the glyph is left out rather
    // than handed to the device, and the rest of the text goes on.
    if (wvp.IsFinite()) {
      DrawGlyph(effect, glyph, wvp, page, text.tint);
    }
    cursorX += text.spacing + (size / kWidthScale) * static_cast<float>(font.widths[glyph]);
  }
}

void CTextRenderer::DrawGlyph(GfxEffect& effect, std::size_t glyph, const CMatrix& wvp, GfxTexture* page,
                              const float (&tint)[4]) {
  plat::gfx::GfxVertexBuffer* const vertices = vertices_[glyph].Get();
  plat::gfx::GfxIndexBuffer* const indices = indices_[glyph].Get();
  if (vertices == nullptr || indices == nullptr) {
    return;
  }
  plat::gfx::GfxDevice* const device = renderer_.Device();
  DrawWithEffect(effect, "Basic", [&] {
    effect.SetMatrix("gWVP", wvp);
    effect.SetTexture("rur1", page);
    effect.SetFloat("brightness", 1.0f);
    effect.SetFloat("gamma", renderer_.Brightness());
    effect.SetValue("tint", tint, sizeof tint);
    effect.CommitChanges();
    device->SetVertexDeclaration(declaration_.Get());
    device->SetStreamSource(0, vertices, 0, kGlyphStride);
    device->SetIndices(indices);
    device->DrawIndexedPrimitive(plat::gfx::PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
  });
}
