#include "engine/render/CDeferredRenderer.h"

#include "engine/base/GameServices.h"
#include "engine/base/IGameWorld.h"
#include "engine/input/IGameInput.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "engine/render/FrameRenderStates.h"
#include "engine/render/IGameCamera.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/GfxMesh.h"
#include "platform/system/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using plat::gfx::Blend;
using plat::gfx::GfxEffect;
using plat::gfx::GfxTexture;
using plat::gfx::RenderState;
using plat::gfx::Vec4;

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
// The paraboloid maps' size as the lights are told it, whatever the shadow quality.
constexpr float kShadowMapSize[2] = {256.0f, 256.0f};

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

CVector3 TranslationOf(const CMatrix& m) {
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The camera as the light and shadow passes hand it to their effects.
struct LightPassCamera {
  CMatrix view;
  CMatrix projection;
  CMatrix viewProjection;
  // A singular matrix has no inverse: the identity stands in, so that no effect is
  // handed NaN.
  CMatrix inverseViewProjection;
  CMatrix inverseView;
  CMatrix inverseProjection;
  Vec4 position;
  // The view rays' ends on the far plane, under a fixed half-angle of pi/4.
  Vec4 corners[4];
  float nearPlane;
  float farPlane;
  // What turns a depth back into a distance; 0 for a camera whose planes coincide.
  float planeX = 0.0f;
  float planeY = 0.0f;

  explicit LightPassCamera(const IGameCamera& camera)
      : view(camera.View()), projection(camera.Projection()), viewProjection(view.Times(projection)),
        inverseViewProjection(viewProjection.InverseOrIdentity()), inverseView(view.InverseOrIdentity()),
        inverseProjection(projection.InverseOrIdentity()), position{inverseView.m[3][0], inverseView.m[3][1],
                                                                    inverseView.m[3][2], 1.0f},
        nearPlane(camera.NearPlane()), farPlane(camera.FarPlane()) {
    const float depth = farPlane - nearPlane;
    const float h = depth * std::tan(std::numbers::pi_v<float> / 4.0f);
    const float w = camera.Aspect() * h;
    corners[0] = Vec4{w, h, depth, 1.0f};
    corners[1] = Vec4{-w, h, depth, 1.0f};
    corners[2] = Vec4{w, -h, depth, 1.0f};
    corners[3] = Vec4{-w, -h, depth, 1.0f};
    if (depth != 0.0f && std::isfinite(depth)) {
      planeX = -farPlane / depth;
      planeY = -farPlane * nearPlane / depth;
    }
  }
};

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
  // A size, place, turn or pivot gone NaN or infinite in the layout that made it puts
  // the quad nowhere on the screen: it is left out rather than handed to the device.
  if (!wvp.IsFinite()) {
    return;
  }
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
  // The quad lies on the near plane: with the depth test on it would write the nearest
  // depth over the whole scene, and every translucent object and visual effect drawn
  // after it would fall behind it.
  const ScopedRenderState noDepth(*renderer_.Device(), RenderState::ZEnable, 0);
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

void CDeferredRenderer::DrawLights(GfxTexture* first, GfxTexture* second, GfxTexture* third) {
  const IGameCamera* const camera = GameServices::Installed().camera;
  plat::gfx::GfxDevice* const device = renderer_.Device();
  if (camera == nullptr || device == nullptr || lights_.empty()) {
    return;
  }
  CVideoManager& video = Video();
  const LightPassCamera view(*camera);
  const CMatrix screenWorld = Placement(screenRecord_, screenWidth_, screenHeight_, false);
  const CMatrix screenWvp = screenWorld.Times(screenProjection_);
  plat::gfx::GfxMesh* const sphere = renderer_.Mesh().Sphere();
  // A light lights what its effect finds in the G-buffer: the scene's depth, still in
  // the depth surface, would hide a sphere's inside faces behind the very surfaces
  // they light.
  const ScopedRenderState noDepth(*device, RenderState::ZEnable, 0);
  const ScopedRenderState culling(*device, RenderState::CullMode,
                                  plat::gfx::RenderValue(plat::gfx::Cull::None));
  for (const auto& light : lights_) {
    if (light == nullptr || !light->enabled) {
      continue;
    }
    GfxEffect* const effect = ResolveEffect(video, light->effect);
    const bool point = light->type == CLightRecord::kPoint;
    if (effect == nullptr || (point ? sphere == nullptr : !cornerQuad_.Ready())) {
      continue;
    }
    CMatrix world = screenWorld;
    CMatrix wvp = screenWvp;
    if (point) {
      CMatrix scale;
      plat::gfx::MatrixScaling(&scale, kPointLightScale, kPointLightScale, kPointLightScale);
      CMatrix place;
      plat::gfx::MatrixTranslation(&place, light->position.x, light->position.y, light->position.z);
      world = scale.Times(place);
      wvp = world.Times(view.viewProjection);
      // A volume whose corners the camera cannot put on the screen as numbers lies so
      // far beyond the far plane that it lights none of its pixels.
      if (!wvp.IsFinite()) {
        continue;
      }
    }
    // The sphere's outward faces are clockwise: dropping them leaves its inside, which
    // covers the volume's pixels once whether the camera is in it or not.
    device->SetRenderState(RenderState::CullMode, plat::gfx::RenderValue(point ? plat::gfx::Cull::Clockwise
                                                                               : plat::gfx::Cull::None));
    const float intensity = light->halfIntensity ? light->intensity * 0.5f : light->intensity;
    DrawWithEffect(*effect, "Basic", [&] {
      effect->SetMatrix("worldMat", world);
      effect->SetMatrix("gWVP", wvp);
      effect->SetMatrix("viewMat", view.view);
      effect->SetMatrix("projMat", view.projection);
      effect->SetMatrix("invViewProj", view.inverseViewProjection);
      effect->SetVector("cameraPosition", view.position);
      effect->SetMatrix("invView", view.inverseView);
      effect->SetMatrix("cameraWorld", view.inverseView);
      effect->SetMatrix("invProj", view.inverseProjection);
      effect->SetVectorArray("frustumCorners", view.corners, 4);
      effect->SetTexture("rur1", first);
      effect->SetTexture("rur2", second);
      effect->SetTexture("rur3", third);
      effect->SetFloat("planeX", view.planeX);
      effect->SetFloat("planeY", view.planeY);
      effect->SetFloat("attenExponent", static_cast<float>(light->attenuationExponent));
      effect->SetFloat("lightIntensity", intensity);
      effect->SetVector("lightColor", Vec4{light->red, light->green, light->blue, 1.0f});
      effect->SetVector("lightPosition", Vec4{light->position.x, light->position.y, light->position.z, 1.0f});
      effect->SetFloat("screenWidth", static_cast<float>(renderer_.GameWidth()));
      effect->SetFloat("screenHeight", static_cast<float>(renderer_.GameHeight()));
      effect->SetFloatArray("shadowMapSize", kShadowMapSize, 2);
      effect->SetFloat("gamma", renderer_.Brightness());
      effect->SetFloat("saturation", renderer_.Saturation());
      effect->CommitChanges();
      if (point) {
        sphere->DrawSubset(0);
      } else {
        cornerQuad_.Draw();
      }
    });
  }
}

CMatrix CDeferredRenderer::BuildLightView(CVector3 forward, CVector3 /*scratch*/, CVector3 hint,
                                          CVector3 eye) {
  const CVector3 z = forward.GetNormalized();
  const CVector3 y = CVector3::Cross(z, hint).GetNormalized();
  const CVector3 x = CVector3::Cross(y, z).GetNormalized();
  CMatrix view;
  view.m[0][0] = x.x;
  view.m[0][1] = y.x;
  view.m[0][2] = z.x;
  view.m[1][0] = x.y;
  view.m[1][1] = y.y;
  view.m[1][2] = z.y;
  view.m[2][0] = x.z;
  view.m[2][1] = y.z;
  view.m[2][2] = z.z;
  view.m[3][0] = -CVector3::Dot(x, eye);
  view.m[3][1] = -CVector3::Dot(y, eye);
  view.m[3][2] = -CVector3::Dot(z, eye);
  view.m[3][3] = 1.0f;
  return view;
}

void CDeferredRenderer::AimShadowLight(ShadowLight& shadow, const CLightRecord& light) {
  shadow.position = light.position;
  // The light's axes are the world's: the front map faces +z, the back map -z.
  shadow.frontView =
      BuildLightView(CVector3(0.0f, 0.0f, 1.0f), CVector3(), CVector3(1.0f, 0.0f, 0.0f), light.position);
  shadow.backView = shadow.frontView;
}

void CDeferredRenderer::ChooseShadowLights() {
  const IGameWorld* const world = GameServices::Installed().world;
  const std::optional<CMatrix> hero = world != nullptr ? world->PlayStateHero() : std::nullopt;
  if (!hero) {
    return;
  }
  const CVector3 at = TranslationOf(*hero);
  float nearestDistance = std::numeric_limits<float>::max();
  std::int32_t nearest = -1;
  float secondDistance = std::numeric_limits<float>::max();
  std::int32_t second = -1;
  for (std::size_t i = 0; i < lights_.size(); ++i) {
    const CLightRecord* const light = lights_[i].get();
    if (light == nullptr || !light->castsShadows) {
      continue;
    }
    const float distance = (at - light->position).Length();
    // A new nearest makes the old one the second: the two nearest lights cast the
    // shadows whatever order the lighting file lists them in.
    if (distance < nearestDistance) {
      secondDistance = nearestDistance;
      second = nearest;
      nearestDistance = distance;
      nearest = static_cast<std::int32_t>(i);
    } else if (distance < secondDistance) {
      secondDistance = distance;
      second = static_cast<std::int32_t>(i);
    }
  }

  bool holdsNearest = false;
  bool holdsSecond = false;
  for (auto it = shadowLights_.begin(); it != shadowLights_.end();) {
    ShadowLight& shadow = **it;
    if (shadow.lightIndex < 0 || static_cast<std::size_t>(shadow.lightIndex) >= lights_.size() ||
        lights_[static_cast<std::size_t>(shadow.lightIndex)] == nullptr) {
      it = shadowLights_.erase(it); // its light is gone
      continue;
    }
    AimShadowLight(shadow, *lights_[static_cast<std::size_t>(shadow.lightIndex)]);
    const bool isNearest = shadow.lightIndex == nearest;
    const bool isSecond = !isNearest && shadow.lightIndex == second;
    holdsNearest = holdsNearest || isNearest;
    holdsSecond = holdsSecond || isSecond;
    if (isNearest || isSecond) {
      if (shadow.fade < 1.0f) {
        shadow.fade += kShadowFadeStep;
      }
    } else {
      if (shadow.fade > 0.0f) {
        shadow.fade -= kShadowFadeStep;
      }
      // The steps can land on 0 exactly; an entry left there would never go, and cost
      // its caster passes every frame while adding no shadow.
      if (shadow.fade <= 0.0f) {
        it = shadowLights_.erase(it);
        continue;
      }
    }
    ++it;
  }
  const auto addShadow = [&](std::int32_t index) {
    auto shadow = std::make_unique<ShadowLight>();
    AimShadowLight(*shadow, *lights_[static_cast<std::size_t>(index)]);
    shadow->active = true;
    shadow->fade = 0.0f;
    shadow->lightIndex = index;
    shadowLights_.push_back(std::move(shadow));
  };
  if (!holdsNearest && nearest != -1) {
    addShadow(nearest);
  }
  if (!holdsSecond && second != -1) {
    addShadow(second);
  }
}

void CDeferredRenderer::DrawShadows(GfxTexture* depth) {
  ChooseShadowLights();
  const IGameCamera* const camera = GameServices::Installed().camera;
  plat::gfx::GfxDevice* const device = renderer_.Device();
  if (renderer_.ShadowQuality() == 0 || camera == nullptr || device == nullptr || !cornerQuad_.Ready()) {
    return;
  }
  const CRenderTargets& targets = renderer_.Targets();
  plat::gfx::GfxSurface* const shadowBuffer = targets.Surface(RenderTargetId::ShadowBuffer);
  plat::gfx::GfxSurface* const shadowDepth = targets.Surface(RenderTargetId::ShadowDepth);
  // Maps are made at a reset: a quality raised from 0 has none until then. The shadow
  // buffer's depth surface is bound when there is one; the projection does not test
  // depth.
  if (shadowBuffer == nullptr || targets.Texture(RenderTargetId::ShadowMap0) == nullptr ||
      targets.Texture(RenderTargetId::ShadowMap1) == nullptr) {
    return;
  }
  // Casters are drawn from both sides (the back map's mirror turns their faces) and
  // the projection's quad must not be dropped for what the meshes left behind.
  const ScopedRenderState noCulling(*device, RenderState::CullMode,
                                    plat::gfx::RenderValue(plat::gfx::Cull::None));
  for (const auto& shadow : shadowLights_) {
    if (!shadow->active) {
      continue;
    }
    GfxEffect* const effect = ResolveEffect(Video(), shadowProjectionEffect_);
    if (effect == nullptr) {
      return;
    }
    {
      // A map keeps the nearest distance as drawn, not blended with what it held.
      const ScopedRenderState redOnly(*device, RenderState::ColorWriteEnable, plat::gfx::kColorWriteRed);
      const ScopedRenderState noBlending(*device, RenderState::AlphaBlendEnable, 0);
      renderer_.Mesh().RenderShadowCasters(*shadow);
    }
    BindTargets(*device, shadowBuffer, nullptr, nullptr, shadowDepth);
    ProjectShadow(*effect, *shadow, depth);
  }
}

void CDeferredRenderer::ProjectShadow(GfxEffect& effect, const ShadowLight& shadow, GfxTexture* depth) {
  const IGameCamera& camera = *GameServices::Installed().camera;
  const LightPassCamera view(camera);
  const CRenderTargets& targets = renderer_.Targets();
  DrawWithEffect(effect, "Basic", [&] {
    effect.SetMatrix("gLightView", shadow.frontView);
    effect.SetMatrix("gViewProj", view.viewProjection);
    effect.SetMatrix("gInvViewProj", view.inverseViewProjection);
    effect.SetVector("gCameraPosition", view.position);
    effect.SetVector("gLightPosition", Vec4{shadow.position.x, shadow.position.y, shadow.position.z, 1.0f});
    effect.SetFloat("intensity", shadow.fade);
    effect.SetFloat("gFarClip", view.farPlane);
    effect.SetFloat("gNearClip", view.nearPlane);
    effect.SetTexture("gDepthMap", depth);
    effect.SetTexture("gFrontShadowMap", targets.Texture(RenderTargetId::ShadowMap0));
    effect.SetTexture("gBackShadowMap", targets.Texture(RenderTargetId::ShadowMap1));
    effect.SetFloat("screenWidth", static_cast<float>(renderer_.GameWidth()));
    effect.SetFloat("screenHeight", static_cast<float>(renderer_.GameHeight()));
    effect.CommitChanges();
    cornerQuad_.Draw();
  });
}

void CDeferredRenderer::DeleteLights() {
  lights_.clear();
  shadowLights_.clear();
}

void CDeferredRenderer::AppendLight(std::unique_ptr<CLightRecord> light) {
  if (light != nullptr) {
    lights_.push_back(std::move(light));
  }
}

float CDeferredRenderer::SceneAmbience() const {
  // Lights each within a float can add up past it; the sum saturates, as the picture
  // already has, instead of handing the lit passes an infinity.
  double ambience = 0.0;
  for (const auto& light : lights_) {
    if (light != nullptr && light->type == CLightRecord::kAmbient && light->enabled) {
      ambience += static_cast<double>(light->intensity) * kAmbienceShare;
    }
  }
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(ambience, -kLargest, kLargest));
}
