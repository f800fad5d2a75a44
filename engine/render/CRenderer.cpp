/*
 * Runs a frame from snapshot to present. Init ties the renderer to a device, starts the passes,
 * makes the targets and loads the pass effects; ReleaseDevice lets go of the device and serves
 * Init, Shutdown and the destructor alike. DrawFrame copies the game's lists, then lets the screen
 * filter choose the steps, which hand results on through the shared targets: the G-buffer feeds
 * lights and outlines, the shadow buffer darkens the lit image. The order of the steps matters
 * because later ones use the colours and depth that earlier ones left.
 */
#include "engine/render/CRenderer.h"

#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameRenderStates.h"
#include "engine/render/FrameSource.h"
#include "engine/render/IEffectTemplates.h"
#include "engine/render/IGameCamera.h"
#include "platform/gfx/GfxDevice.h"

#include <numbers>
#include <string>

namespace {

using plat::gfx::Blend;
using plat::gfx::GfxTexture;

constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 2000.0f;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
// Outline groups in the order their masks are drawn, each with its composite colour's
// mask: group 1 red, 2 green, 3 orange.
constexpr std::int32_t kMaskOrder[] = {2, 1, 3};

std::string Shader(const char* name) {
  return std::string("../resources/shaders/") + name;
}

RenderTargetId MaskOf(std::int32_t group) {
  switch (group) {
  case 1:
    return RenderTargetId::OutlineMask1;
  case 2:
    return RenderTargetId::OutlineMask2;
  default:
    return RenderTargetId::OutlineMask3;
  }
}

} // namespace

CRenderer::CRenderer() : mesh_(*this), deferred_(*this), text_(*this) {}

CRenderer::~CRenderer() {
  ReleaseDevice();
}

// Built on the first call and destroyed at program exit. Calling Shutdown before then clears the
// template and video manager pointers, so the destructor does not reach for services that may
// already be gone.
CRenderer& CRenderer::GetInstance() {
  static CRenderer renderer;
  return renderer;
}

// May run more than once: the borrowed pointers are nulled after use. Init calls it before the
// passes have started, so their Shutdown has to cope with that too.
void CRenderer::ReleaseDevice() {
  // The templates go first: they hold the effects' declaration and quads on the device.
  if (effectTemplates_ != nullptr) {
    effectTemplates_->ReleaseTemplates();
    effectTemplates_ = nullptr;
  }
  if (resetSource_ != nullptr) {
    // The listeners go before the passes shut down, so a device reset cannot call into a pass that
    // has already let go.
    resetSource_->RemoveDeviceResetListener(&text_);
    resetSource_->RemoveDeviceResetListener(&deferred_);
    resetSource_ = nullptr;
  }
  targets_.Release();
  text_.Shutdown();
  deferred_.Shutdown();
  mesh_.Shutdown();
  device_ = nullptr;
}

// Options go back to their defaults here, so SetGraphicsOptions has to be called after Init to
// last. With a null device just the parameters and sizes are stored, and the drawing entry points
// return at once.
void CRenderer::Init(plat::gfx::GfxDevice* device, plat::Window* /*window*/,
                     const plat::gfx::PresentParams& params) {
  ReleaseDevice(); // a renderer started again (tests) starts afresh
  device_ = device;
  present_ = params;
  gameWidth_ = static_cast<std::int32_t>(params.backBufferWidth);
  gameHeight_ = static_cast<std::int32_t>(params.backBufferHeight);
  if (device_ == nullptr) {
    return;
  }
  SetFrameRenderStates(*device_);

  CVideoManager& video = GameServices::Video();
  mesh_.Init();
  deferred_.Init();
  text_.Init();
  // Around a reset the texts give up their quads first, then the screen passes.
  video.AddDeviceResetListener(&text_);
  video.AddDeviceResetListener(&deferred_);
  resetSource_ = &video;
  // The bitmap-text pass and the visual-effect templates start here, after the passes
  // they draw with.
  if (IEffectTemplates* const templates = GameServices::Installed().effects) {
    templates->LoadTemplates(*this);
    effectTemplates_ = templates;
  }

  // Set before CreateRenderTargets, which sizes the shadow maps by it: quality 2 gives 512 x 512.
  shadowQuality_ = 2;
  shadowBlur_ = 1;
  screenFilter_ = kFilterNone;
  normalProjection_ = true;
  CreateRenderTargets();
  saturation_ = 1.0f;
  LoadPassEffects(video);
}

void CRenderer::LoadPassEffects(CVideoManager& video) {
  normals_.staticEffect = video.LoadShader(Shader("renderNormals.fx"));
  normals_.skinnedEffect = video.LoadShader(Shader("renderNormalsAnimations.fx"));
  depth_.staticEffect = video.LoadShader(Shader("renderDepth.fx"));
  depth_.skinnedEffect = video.LoadShader(Shader("renderDepthAnimations.fx"));
  outlineMask_.staticEffect = video.LoadShader(Shader("renderStencil.fx"));
  outlineMask_.skinnedEffect = video.LoadShader(Shader("renderStencilAnimations.fx"));
  fill_.staticEffect = video.LoadShader(Shader("FillGBuffer.fx"));
  fill_.skinnedEffect = video.LoadShader(Shader("FillGBufferAnimated.fx"));
  shift_.staticEffect = video.LoadShader(Shader("FillGBufferShift.fx"));
  shift_.skinnedEffect = video.LoadShader(Shader("FillGBufferAnimatedShift.fx"));
  secondShift_.staticEffect = video.LoadShader(Shader("FillGBufferShift2.fx"));
  secondShift_.skinnedEffect = video.LoadShader(Shader("FillGBufferAnimatedShift2.fx"));
  outlineEffect_ = video.LoadShader(Shader("outlineShader.fx"));
  diffuse_.staticEffect = video.LoadShader(Shader("diffuseShader.fx"));
  diffuse_.skinnedEffect = video.LoadShader(Shader("diffuseAnimatedShader.fx"));
}

void CRenderer::SetGraphicsOptions(std::uint8_t shadowQuality, std::uint8_t shadowBlur,
                                   std::uint8_t screenFilter) {
  shadowQuality_ = shadowQuality > kMaxShadowQuality ? kMaxShadowQuality : shadowQuality;
  // From 128 up the value turns negative, 200 becoming -56, and BlurShadowBuffer then makes no
  // pass.
  shadowBlur_ = static_cast<std::int8_t>(shadowBlur);
  // A filter the frame does not know would leave its scene unbegun.
  screenFilter_ = screenFilter < kFilterCount ? screenFilter : std::uint8_t{kFilterNone};
}

void CRenderer::Shutdown() {
  ReleaseDevice();
}

void CRenderer::CreateRenderTargets() {
  if (device_ != nullptr) {
    targets_.Create(*device_, present_.backBufferWidth, present_.backBufferHeight, shadowQuality_);
  }
}

void CRenderer::ReleaseRenderTargets() {
  targets_.Release();
}

// The new parameters are stored first because CreateRenderTargets reads the size from them.
void CRenderer::RestoreDeviceResources(const plat::gfx::PresentParams& params) {
  present_ = params;
  CreateRenderTargets();
}

bool CRenderer::Bind(Surface* target0, Surface* target1, Surface* target2, Surface* depth) {
  return BindTargets(*device_, target0, target1, target2, depth);
}

bool CRenderer::BindBackBuffer() {
  return Bind(targets_.BackBuffer(), nullptr, nullptr, targets_.BackBufferDepth());
}

// Without `depth` the depth surface keeps its contents; the mask and light steps clear this way to
// preserve what FillGBuffer wrote. The default colour is black with alpha 0, unlike kBlack.
void CRenderer::Clear(bool depth, std::uint32_t color) {
  const std::uint32_t flags = plat::gfx::kClearTarget | (depth ? plat::gfx::kClearZBuffer : 0u);
  device_->Clear(flags, color, 1.0f, 0);
}

void CRenderer::SetBlend(Blend source, Blend destination) {
  ::SetBlend(*device_, source, destination);
}

void CRenderer::RenderLoadingScreen() {
  if (device_ == nullptr) {
    return;
  }
  const bool bound = BindBackBuffer();
  if (bound) {
    device_->Clear(plat::gfx::kClearTarget | plat::gfx::kClearZBuffer, kBlack, 1.0f, 0);
  }
  device_->BeginScene();
  if (bound) {
    deferred_.DrawLoadingScreen();
  }
  device_->EndScene();
  device_->Present();
}

// Copies what the game registered into the video manager's lists. A null source empties its list,
// since otherwise the previous frame's copies would be drawn again.
void CRenderer::TakeSnapshot(CVideoManager& video, const FrameSource& source) {
  CFrameLists& lists = video.FrameLists();
  if (source.staticInstances != nullptr) {
    lists.CollectStaticInstances(*source.staticInstances);
  } else {
    lists.staticOpaque.clear();
    lists.staticTranslucent.clear();
  }
  if (source.animatedInstances != nullptr) {
    lists.CollectAnimatedInstances(*source.animatedInstances);
  } else {
    lists.animatedOpaque.clear();
    lists.animatedTranslucent.clear();
  }
  if (source.sprites != nullptr) {
    lists.CopySpriteMap(*source.sprites);
  } else {
    lists.spriteCopy.clear();
  }
  if (source.texts != nullptr) {
    lists.CopyTextMap(*source.texts);
  } else {
    lists.textCopy.clear();
  }
  lists.fullScreenCopy = source.fullScreen;
  if (source.width > 0 && source.height > 0) {
    gameWidth_ = source.width;
    gameHeight_ = source.height;
  }
  video.LoadPendingResources();
  video.ComputeDepthKeys();
  video.CopyCameraMatrices();
}

// Changes the camera when the filter and the projection in force disagree, not on every frame.
// Choosing fish-eye sets pi/2 and clears normalProjection_, so the next frame finds nothing to do;
// filter none then sets pi/4 again. Moving from fish-eye to another filter matches neither case
// and keeps the wide view. Without a camera the flag stays as it was, so the change is tried again
// next frame.
void CRenderer::ApplyFilterProjection() {
  IGameCamera* const camera = GameServices::Installed().camera;
  if (camera == nullptr) {
    return;
  }
  const bool widen = screenFilter_ == kFilterFishEye && normalProjection_;
  const bool restore = screenFilter_ == kFilterNone && !normalProjection_;
  if (!widen && !restore) {
    return;
  }
  const float aspect = ViewAspect(present_.backBufferWidth, present_.backBufferHeight);
  const float fieldOfView = widen ? std::numbers::pi_v<float> / 2.0f : std::numbers::pi_v<float> / 4.0f;
  {
    const CLockGuard hold(GameServices::Video().CameraLock());
    camera->SetProjection(fieldOfView, aspect, kNearPlane, kFarPlane);
  }
  normalProjection_ = restore;
}

void CRenderer::DrawObjects(const EffectPair& pair, std::int32_t group) {
  mesh_.SetPassEffects(pair.staticEffect, pair.skinnedEffect);
  // The static index alone decides for both kinds of mesh, so a pair must have both effects or
  // neither.
  const bool usePassEffect = pair.staticEffect != -1;
  mesh_.DrawStatic(usePassEffect, group);
  mesh_.DrawSkinned(usePassEffect, group);
}

void CRenderer::DrawToBackBuffer(const EffectPair& pair) {
  if (BindBackBuffer()) {
    Clear(true);
  }
  device_->BeginScene();
  DrawObjects(pair, 0);
}

// All four surfaces are needed. Depth goes to the back buffer's own surface, where the later steps
// find it.
bool CRenderer::FillGBuffer(const EffectPair& pair) {
  Surface* const slot0 = targets_.Surface(RenderTargetId::DepthTarget);
  Surface* const slot1 = targets_.Surface(RenderTargetId::GBufferB);
  Surface* const slot2 = targets_.Surface(RenderTargetId::GBufferA);
  Surface* const depth = targets_.BackBufferDepth();
  if (slot0 == nullptr || slot1 == nullptr || slot2 == nullptr || depth == nullptr) {
    return false;
  }
  Bind(slot0, slot1, slot2, depth);
  Clear(true);
  device_->BeginScene();
  DrawObjects(pair, 0);
  device_->EndScene();
  return true;
}

void CRenderer::DrawOutlineMasks() {
  for (const std::int32_t group : kMaskOrder) {
    if (!Bind(targets_.Surface(MaskOf(group)), nullptr, nullptr, targets_.BackBufferDepth())) {
      continue;
    }
    // The depth from FillGBuffer is kept, so the masks are drawn against the scene's depth.
    Clear(false);
    device_->BeginScene();
    DrawObjects(outlineMask_, group);
    device_->EndScene();
  }
}

void CRenderer::DrawLightPass(bool filled) {
  if (!BindBackBuffer()) {
    return;
  }
  Clear(false);
  // A G-buffer that could not be filled holds whatever its targets were made with: a
  // light over it lit the whole screen, where nothing is, as one flat colour.
  if (!filled) {
    return;
  }
  device_->BeginScene();
  // One, One sums the lights: 0.25 from one and 0.5 from another add up to 0.75 on the black back
  // buffer. A filled G-buffer also means its three textures exist.
  SetBlend(Blend::One, Blend::One);
  deferred_.DrawLights(targets_.Texture(RenderTargetId::GBufferA), targets_.Texture(RenderTargetId::GBufferB),
                       targets_.Texture(RenderTargetId::DepthTarget));
  SetBlend(Blend::SrcAlpha, Blend::InvSrcAlpha);
  device_->EndScene();
}

void CRenderer::DrawShadowPass() {
  // The image is darkened by whatever the shadow buffer holds, so it is cleared to white
  // even when its depth surface could not be made: left as the device made it, it
  // darkened the whole picture to black. The shadow projection needs no depth.
  Surface* const depth = targets_.Surface(RenderTargetId::ShadowDepth);
  if (!Bind(targets_.Surface(RenderTargetId::ShadowBuffer), nullptr, nullptr, depth)) {
    return;
  }
  // Multiplies the target by what is drawn: on white, a shadow of 0.5 gives 0.5 and a second one
  // over it 0.25.
  SetBlend(Blend::Zero, Blend::SrcColor);
  Clear(depth != nullptr, kWhite);
  device_->BeginScene();
  deferred_.DrawShadows(targets_.Texture(RenderTargetId::DepthTarget));
  device_->EndScene();
}

// Passes swap the two buffers. With a count of 2, pass 0 writes the blur buffer and pass 1 writes
// the shadow buffer back, which is returned; a count of 1 returns the blur buffer, and 0 or less
// the unblurred shadow buffer. Without a blur buffer the shadow buffer is returned as it is, and
// null when there is no shadow buffer.
GfxTexture* CRenderer::BlurShadowBuffer() {
  GfxTexture* result = targets_.Texture(RenderTargetId::ShadowBuffer);
  if (result == nullptr || targets_.Texture(RenderTargetId::BlurBuffer) == nullptr) {
    return result;
  }
  // Each pass reads the last result and writes the other buffer, cleared to white (no
  // shadow), so that no draw samples the target it draws into.
  for (std::int32_t pass = 0; pass < shadowBlur_; ++pass) {
    const RenderTargetId target = pass % 2 == 0 ? RenderTargetId::BlurBuffer : RenderTargetId::ShadowBuffer;
    Bind(targets_.Surface(target), nullptr, nullptr, targets_.Surface(RenderTargetId::ShadowDepth));
    Clear(false, kWhite);
    device_->BeginScene();
    SetBlend(Blend::SrcAlpha, Blend::InvSrcAlpha);
    deferred_.BlurShadows(result);
    device_->EndScene();
    result = targets_.Texture(target);
  }
  return result;
}

// Opens no scene of its own, so it has to be called inside one with the back buffer bound. The
// colour number is also the outline group, and a missing mask drops its own colour alone.
void CRenderer::DrawEdgeComposites() {
  GfxTexture* const first = targets_.Texture(RenderTargetId::GBufferA);
  GfxTexture* const second = targets_.Texture(RenderTargetId::GBufferB);
  if (first == nullptr || second == nullptr) {
    return;
  }
  for (std::int32_t colour = 1; colour <= 3; ++colour) {
    if (GfxTexture* const mask = targets_.Texture(MaskOf(colour))) {
      deferred_.DrawEdgeComposite(colour, first, second, mask);
    }
  }
}

// Every branch of the switch leaves one scene open, which the common end closes after the sprites
// and texts; a new branch must do the same. Nothing returns early after DeferMoves, so that
// SettleMoves and the restoring of the saturation are reached.
void CRenderer::DrawFrame(const FrameSource& source) {
  if (device_ == nullptr) {
    return;
  }
  CVideoManager& video = GameServices::Video();
  // The passes sort the lists again and again; the records move once, after the last.
  video.FrameLists().DeferMoves();
  TakeSnapshot(video, source);
  mesh_.BeginFrame();
  ApplyFilterProjection();
  const float keptSaturation = saturation_;
  // Changed for this frame alone: a saturation of 1.0 is drawn as 0, while 0.5 stays 0.5.
  if (screenFilter_ == kFilterBlackWhite && saturation_ > 0.8f) {
    saturation_ = 0.0f;
  }

  bool onBackBuffer = true;
  switch (screenFilter_) {
  case kFilterNormals:
  case kFilterDepth:
    DrawToBackBuffer(screenFilter_ == kFilterNormals ? normals_ : depth_);
    onBackBuffer = targets_.BackBuffer() != nullptr;
    break;
  case kFilterPenAndInk: {
    const bool filled = FillGBuffer(fill_);
    onBackBuffer = BindBackBuffer();
    if (onBackBuffer) {
      Clear(false);
    }
    device_->BeginScene();
    SetBlend(Blend::SrcAlpha, Blend::InvSrcAlpha);
    // Ink over a G-buffer that was not filled is ink over whatever its target was made
    // with: the scene would not show.
    if (onBackBuffer && filled && targets_.Texture(RenderTargetId::GBufferA) != nullptr) {
      deferred_.DrawOutline(targets_.Texture(RenderTargetId::GBufferA));
    }
    break;
  }
  default: {
    const bool shifted = screenFilter_ == kFilterWorldShift || screenFilter_ == kFilterSmallWorld;
    const bool filled = FillGBuffer(screenFilter_ == kFilterWorldShift   ? shift_
                                    : screenFilter_ == kFilterSmallWorld ? secondShift_
                                                                         : fill_);
    DrawOutlineMasks();
    DrawLightPass(filled);
    DrawShadowPass();
    GfxTexture* const shadow = BlurShadowBuffer();
    // Not cleared here: the back buffer already holds the lights that DrawLightPass added.
    onBackBuffer = BindBackBuffer();
    device_->BeginScene();
    if (onBackBuffer) {
      // The image darkened by the (blurred) shadow buffer.
      SetBlend(Blend::Zero, Blend::SrcColor);
      if (shadow != nullptr) {
        deferred_.BlurShadows(shadow);
      }
      SetBlend(Blend::SrcAlpha, Blend::InvSrcAlpha);
      if (!shifted) {
        // The composites read the G-buffer: unfilled, it holds what its targets were
        // made with, and the edges would be drawn over nothing that is there.
        if (filled) {
          DrawEdgeComposites();
        }
        // Drawn after the shadow buffer has been multiplied in, so the shadows do not darken these
        // meshes.
        mesh_.DrawStaticLit();
        mesh_.DrawSkinnedLit();
      }
      if (screenFilter_ == kFilterOutlines && filled &&
          targets_.Texture(RenderTargetId::GBufferA) != nullptr) {
        // Multiplied in rather than alpha-blended, so white in the outline image leaves the
        // picture as it is and dark lines darken it. It comes last and so also falls on the lit
        // meshes.
        SetBlend(Blend::Zero, Blend::SrcColor);
        deferred_.DrawOutline(targets_.Texture(RenderTargetId::GBufferA));
        SetBlend(Blend::SrcAlpha, Blend::InvSrcAlpha);
      }
    }
    break;
  }
  }

  if (onBackBuffer) {
    for (std::uint8_t layer = 0; layer < C2DRenderInstance::kLayerCount; ++layer) {
      // Layer by layer, so a sprite of layer 1 is drawn over a text of layer 0.
      deferred_.DrawSprites(layer);
      text_.DrawTexts(layer);
    }
  }
  device_->EndScene();
  device_->Present();
  mesh_.EndFrame();
  video.FrameLists().SettleMoves();
  saturation_ = keptSaturation;
}
