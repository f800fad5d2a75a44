#include "engine/render/CDeferredRenderer.h"

#include "engine/base/GameServices.h"
#include "engine/input/IGameInput.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "engine/render/FrameRenderStates.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxMath.h"
#include "platform/system/Clock.h"

#include <cmath>

namespace {

using plat::gfx::Blend;
using plat::gfx::GfxEffect;
using plat::gfx::GfxTexture;
using plat::gfx::RenderState;

constexpr const char* kSpriteEffect = "../resources/shaders/2DTexture.fx";
constexpr const char* kBlurEffect = "../resources/shaders/blurShadows.fx";
constexpr const char* kRedEdgeEffect = "../resources/shaders/edgeDetectRed.fx";
constexpr const char* kGreenEdgeEffect = "../resources/shaders/edgeDetectGreen.fx";
constexpr const char* kOrangeEdgeEffect = "../resources/shaders/edgeDetectOrange.fx";
constexpr const char* kShadowProjectionEffect = "../resources/shaders/projectShadows.fx";
constexpr const char* kLoadingPicture = "../resources/textures/loadingscreen0.png";
constexpr const char* kOverlayPicture = "../resources/textures/Trololo.png";
constexpr std::uint8_t kOverlayLayer = 2;
constexpr float kAmbienceShare = 0.75f;

C2DRenderInstance MakeRecord(float x, float y, float width, float height, std::uint8_t layer, bool visible) {
  C2DRenderInstance record;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  record.brightness = 1.0f;
  record.layer = layer;
  record.visible = visible;
  return record;
}

CVideoManager& Video() {
  return GameServices::Video();
}

} // namespace

CDeferredRenderer::CDeferredRenderer(const CRenderer& renderer)
    : renderer_(renderer), loadingPicture_(MakeRecord(0.5f, -0.5f, 512, 512, 0, true)),
      screenRecord_(MakeRecord(0.5f, -0.5f, 0, 0, 0, true)),
      overlay_(MakeRecord(0.3f, -0.7f, 256, 256, kOverlayLayer, false)) {}

void CDeferredRenderer::TakeScreenSize() {
  screenWidth_ = static_cast<float>(renderer_.BackBufferWidth());
  screenHeight_ = static_cast<float>(renderer_.BackBufferHeight());
  plat::gfx::MatrixOrthoLH(&screenProjection_, screenWidth_, screenHeight_, 0.0f, 1.0f);
  screenRecord_.width = screenWidth_;
  screenRecord_.height = screenHeight_;
}

void CDeferredRenderer::MakeQuads() {
  screenQuad_.Create(Video());
  cornerQuad_.Create(Video());
}

bool CDeferredRenderer::Init() {
  CVideoManager& video = Video();
  TakeScreenSize();
  MakeQuads();
  spriteEffect_ = video.LoadShader(kSpriteEffect);
  redEdgeEffect_ = video.LoadShader(kRedEdgeEffect);
  greenEdgeEffect_ = video.LoadShader(kGreenEdgeEffect);
  orangeEdgeEffect_ = video.LoadShader(kOrangeEdgeEffect);
  loadingPicture_.texture = video.LoadTexture(kLoadingPicture);
  overlay_.texture = video.LoadTexture(kOverlayPicture);
  edgeDetection_ = true;
  shadowProjectionEffect_ = video.LoadShader(kShadowProjectionEffect);
  blurEffect_ = video.LoadShader(kBlurEffect);
  return true;
}

void CDeferredRenderer::Shutdown() {
  screenQuad_.Release();
  cornerQuad_.Release();
}

void CDeferredRenderer::OnLostDevice() {
  screenQuad_.Release();
  cornerQuad_.Release();
}

void CDeferredRenderer::OnResetDevice() {
  TakeScreenSize();
  MakeQuads();
}

CMatrix CDeferredRenderer::Placement(const C2DRenderInstance& record, float screenWidth, float screenHeight,
                                     bool withPivot) {
  CMatrix scale;
  plat::gfx::MatrixScaling(&scale, record.width / 2.0f, record.height / 2.0f, 0.0f);
  CMatrix pivot;
  pivot.SetIdentity();
  if (withPivot && (record.pivotX != -1.0f || record.pivotY != -1.0f)) {
    // Pixels after the scaling, the same form on both axes: a pivot of 0.5 keeps the
    // quad's centre.
    plat::gfx::MatrixTranslation(&pivot, record.pivotX * record.width - record.width / 2.0f,
                                 record.pivotY * record.height - record.height / 2.0f, 0.0f);
  }
  CMatrix turn;
  plat::gfx::MatrixRotationZ(&turn, record.angle);
  CMatrix place;
  plat::gfx::MatrixTranslation(&place, record.x * screenWidth - screenWidth / 2.0f,
                               -record.y * screenHeight - screenHeight / 2.0f, 0.0f);
  return scale.Times(pivot).Times(turn).Times(place);
}

CMatrix CDeferredRenderer::WorldViewProjection(const C2DRenderInstance& record, bool withPivot) const {
  return Placement(record, screenWidth_, screenHeight_, withPivot).Times(screenProjection_);
}

GfxEffect* CDeferredRenderer::SpriteEffect() const {
  return ResolveEffect(Video(), spriteEffect_);
}

void CDeferredRenderer::TakeKeyboardOverflow() {
  IGameInput* const input = GameServices::Installed().input;
  if (input != nullptr && input->TakeBufferOverflow()) {
    overlay_.visible = true;
    overlayCountdown_ = kOverlayCalls;
  }
}

void CDeferredRenderer::DrawPicture(GfxEffect& effect, const C2DRenderInstance& record, float brightness,
                                    bool withPivot) {
  if (!screenQuad_.Ready()) {
    return;
  }
  const CMatrix wvp = WorldViewProjection(record, withPivot);
  GfxTexture* const texture = ResolveTexture(Video(), record.texture);
  DrawWithEffect(effect, "Basic", [&] {
    effect.SetMatrix("gWVP", wvp);
    effect.SetTexture("rur1", texture);
    effect.SetFloat("brightness", brightness);
    effect.SetFloat("gamma", renderer_.Brightness());
    effect.CommitChanges();
    screenQuad_.Draw();
  });
}

template <class SetTextures>
void CDeferredRenderer::DrawFullScreen(std::int32_t effectIndex, const CScreenQuad& quad, bool tinted,
                                       SetTextures&& setTextures) {
  GfxEffect* const effect = ResolveEffect(Video(), effectIndex);
  if (effect == nullptr || !quad.Ready()) {
    return;
  }
  const CMatrix wvp = WorldViewProjection(screenRecord_, false);
  DrawWithEffect(*effect, "Basic", [&] {
    effect->SetMatrix("gWVP", wvp);
    setTextures(*effect);
    effect->SetFloat("screenWidth", static_cast<float>(renderer_.GameWidth()));
    effect->SetFloat("screenHeight", static_cast<float>(renderer_.GameHeight()));
    if (tinted) {
      effect->SetFloat("brightness", screenRecord_.brightness);
      effect->SetFloat("gamma", renderer_.Brightness());
    }
    effect->CommitChanges();
    quad.Draw();
  });
}

void CDeferredRenderer::DrawSprites(std::uint8_t layer) {
  GfxEffect* const effect = SpriteEffect();
  if (effect == nullptr) {
    // A request for a name already in the table would only add a use to the entry that
    // failed; only an index the table does not hold is asked for again.
    CVideoManager& video = Video();
    if (video.GetResource(spriteEffect_) == nullptr) {
      spriteEffect_ = video.LoadShader(kSpriteEffect);
    }
    return;
  }
  TakeKeyboardOverflow();
  if (overlay_.visible) {
    overlayCountdown_ -= 1;
    if (overlayCountdown_ < 1) {
      overlay_.visible = false;
    }
  }
  plat::gfx::GfxDevice* const device = renderer_.Device();
  for (const auto& [id, sprite] : Video().FrameLists().spriteCopy) {
    if (sprite == nullptr || sprite->layer != layer || !sprite->visible) {
      continue;
    }
    if (sprite->multiply) {
      SetBlend(*device, Blend::Zero, Blend::SrcColor);
    }
    DrawPicture(*effect, *sprite, sprite->brightness, true);
    if (sprite->multiply) {
      SetBlend(*device, Blend::SrcAlpha, Blend::InvSrcAlpha);
    }
  }
  DrawOverlay(layer);
}

void CDeferredRenderer::DrawLoadingScreen() {
  GfxEffect* const effect = SpriteEffect();
  if (effect == nullptr) {
    return;
  }
  TakeKeyboardOverflow();
  const double seconds =
      static_cast<double>(plat::QueryCounter()) / static_cast<double>(plat::CounterFrequency());
  const float pulse = (static_cast<float>(std::sin(seconds)) * 0.5f + 0.5f) * 0.5f + 0.5f;
  DrawPicture(*effect, loadingPicture_, pulse, false);
  DrawOverlay(kOverlayLayer);
}

void CDeferredRenderer::DrawOverlay(std::uint8_t layer) {
  if (overlay_.layer != layer || !overlay_.visible) {
    return;
  }
  if (GfxEffect* const effect = SpriteEffect()) {
    DrawPicture(*effect, overlay_, overlay_.brightness, false);
  }
}

void CDeferredRenderer::DrawEdgeComposite(std::int32_t colour, GfxTexture* first, GfxTexture* second,
                                          GfxTexture* third) {
  std::int32_t index = -1;
  switch (colour) {
  case 1:
    index = redEdgeEffect_;
    break;
  case 2:
    index = greenEdgeEffect_;
    break;
  case 3:
    index = orangeEdgeEffect_;
    break;
  default:
    return; // no edge colour of that number: nothing to composite
  }
  DrawFullScreen(edgeDetection_ ? index : spriteEffect_, screenQuad_, true, [&](GfxEffect& effect) {
    effect.SetTexture("rur1", first);
    effect.SetTexture("rur2", second);
    effect.SetTexture("rur3", third);
  });
}

void CDeferredRenderer::DrawOutline(GfxTexture* texture) {
  DrawFullScreen(renderer_.OutlineEffect(), screenQuad_, true,
                 [&](GfxEffect& effect) { effect.SetTexture("rur1", texture); });
}

void CDeferredRenderer::BlurShadows(GfxTexture* source) {
  DrawFullScreen(blurEffect_, cornerQuad_, false,
                 [&](GfxEffect& effect) { effect.SetTexture("ShadowMap", source); });
}

void CDeferredRenderer::DrawLights(GfxTexture*, GfxTexture*, GfxTexture*) {}

void CDeferredRenderer::DrawShadows(GfxTexture*) {}

float CDeferredRenderer::SceneAmbience() const {
  float ambience = 0.0f;
  for (const auto& light : lights_) {
    if (light != nullptr && light->type == CLightRecord::kAmbient && light->enabled) {
      ambience += light->intensity * kAmbienceShare;
    }
  }
  return ambience;
}
