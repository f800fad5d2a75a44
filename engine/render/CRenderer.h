#pragma once

#include "engine/render/CDeferredRenderer.h"
#include "engine/render/CMeshRenderer.h"
#include "engine/render/CRenderTargets.h"
#include "engine/render/CTextRenderer.h"
#include "engine/render/IGameRenderer.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>

class CVideoManager;
class IEffectTemplates;

namespace plat::gfx {
class GfxSurface;
}

// Draws the frame. It snapshots the registered render instances, keys and sorts them,
// fills a G-buffer, draws the outline masks, adds the lights, darkens the image by the
// shadows, composites coloured outlines, draws the translucent objects lit, and draws
// the sprites and texts in eight layers, as the screen filter chooses. It owns the
// render targets, the pass effects, the passes themselves, the brightness and
// saturation values and the graphics options.
//
// It reaches the video manager, the camera and input through the installed game
// services. A pass whose target could not be made is skipped; the frame still presents.
class CRenderer final : public IGameRenderer {
public:
  static constexpr std::uint8_t kMaxShadowQuality = 3;
  static constexpr std::uint8_t kFilterCount = 9;
  // The screen filters of the options screen.
  enum Filter : std::uint8_t {
    kFilterNone = 0,
    kFilterPenAndInk = 1,
    kFilterOutlines = 2,
    kFilterBlackWhite = 3,
    kFilterFishEye = 4,
    kFilterNormals = 5,
    kFilterDepth = 6,
    kFilterWorldShift = 7,
    kFilterSmallWorld = 8,
  };
  // A pair of effects, for static and skinned meshes (resource indices).
  struct EffectPair {
    std::int32_t staticEffect = -1;
    std::int32_t skinnedEffect = -1;
  };

  CRenderer();
  ~CRenderer();
  CRenderer(const CRenderer&) = delete;
  CRenderer& operator=(const CRenderer&) = delete;

  // The game's own; the program hands it to the game among its services.
  static CRenderer& GetInstance();

  // IGameRenderer.
  void Init(plat::gfx::GfxDevice* device, plat::Window* window,
            const plat::gfx::PresentParams& params) override;
  void ReleaseDeviceResources() override { ReleaseRenderTargets(); }
  void RestoreDeviceResources(const plat::gfx::PresentParams& params) override;
  void DrawLoadingFrame() override { RenderLoadingScreen(); }
  void DrawFrame(const FrameSource& source) override;
  void SetBrightness(float brightness) override { brightness_ = brightness; }
  void SetSaturation(float saturation) override { saturation_ = saturation; }
  // A quality above 3 is held to 3; the blur count is a signed byte (255 is -1: no
  // blur); a filter past the last one draws as no filter. New shadow maps are made at
  // the next reset.
  void SetGraphicsOptions(std::uint8_t shadowQuality, std::uint8_t shadowBlur,
                          std::uint8_t screenFilter) override;
  void Shutdown() override;
  void GetGraphicsOptions(std::uint8_t& shadowQuality, std::uint8_t& shadowBlur,
                          std::uint8_t& screenFilter) const override {
    shadowQuality = shadowQuality_;
    shadowBlur = static_cast<std::uint8_t>(shadowBlur_);
    screenFilter = screenFilter_;
  }
  void RebuildRenderTargets() override {
    ReleaseRenderTargets();
    CreateRenderTargets();
  }

  void CreateRenderTargets();
  void ReleaseRenderTargets();
  // Black, then the loading picture, presented at once.
  void RenderLoadingScreen();

  plat::gfx::GfxDevice* Device() const { return device_; }
  const plat::gfx::PresentParams& PresentParams() const { return present_; }
  std::uint32_t BackBufferWidth() const { return present_.backBufferWidth; }
  std::uint32_t BackBufferHeight() const { return present_.backBufferHeight; }
  // The game's client size as the last frame copied it (the back buffer's before).
  std::int32_t GameWidth() const { return gameWidth_; }
  std::int32_t GameHeight() const { return gameHeight_; }
  float Brightness() const override { return brightness_; }
  float Saturation() const { return saturation_; }
  std::uint8_t ShadowQuality() const { return shadowQuality_; }
  std::int8_t ShadowBlur() const { return shadowBlur_; }
  std::uint8_t ScreenFilter() const { return screenFilter_; }
  // Whether the pi/4 projection is in force (the fish-eye filter widens it).
  bool NormalProjection() const { return normalProjection_; }
  std::int32_t OutlineEffect() const { return outlineEffect_; }
  const CRenderTargets& Targets() const { return targets_; }
  CMeshRenderer& Mesh() { return mesh_; }
  const CMeshRenderer& Mesh() const { return mesh_; }
  CDeferredRenderer& Deferred() { return deferred_; }
  const CDeferredRenderer& Deferred() const { return deferred_; }
  CTextRenderer& Text() { return text_; }
  const CTextRenderer& Text() const { return text_; }

private:
  using Surface = plat::gfx::GfxSurface;

  void LoadPassEffects(CVideoManager& video);
  void TakeSnapshot(CVideoManager& video, const FrameSource& source);
  void ApplyFilterProjection();
  // Targets 0 to 2 and the depth surface; nothing is bound (false) without target 0.
  bool Bind(Surface* target0, Surface* target1, Surface* target2, Surface* depth);
  bool BindBackBuffer();
  void Clear(bool depth, std::uint32_t color = 0);
  void SetBlend(plat::gfx::Blend source, plat::gfx::Blend destination);
  // DrawStatic then DrawSkinned with the pair (or each mesh's own effect) and `group`.
  void DrawObjects(const EffectPair& pair, std::int32_t group);
  // The steps of the frame, each skipped when a target it needs is missing.
  void DrawToBackBuffer(const EffectPair& pair);
  bool FillGBuffer(const EffectPair& pair);
  void DrawOutlineMasks();
  // The back buffer cleared to black, and the lights added over what the G-buffer was
  // `filled` with; nothing added when it was not.
  void DrawLightPass(bool filled);
  void DrawShadowPass();
  // Blurs the shadow buffer through the blur buffer; the buffer holding the result.
  plat::gfx::GfxTexture* BlurShadowBuffer();
  // Red, green and orange outlines over the lit image, from the G-buffer and the masks.
  void DrawEdgeComposites();
  void ReleaseDevice();

  plat::gfx::GfxDevice* device_ = nullptr;
  plat::gfx::PresentParams present_;
  float brightness_ = 0.5f;
  EffectPair normals_;
  EffectPair depth_;
  EffectPair outlineMask_;
  EffectPair fill_;
  EffectPair shift_;
  EffectPair secondShift_;
  EffectPair diffuse_;
  float saturation_ = 1.0f;
  CRenderTargets targets_;
  std::int32_t outlineEffect_ = -1;
  std::uint8_t shadowQuality_ = 2;
  std::int8_t shadowBlur_ = 1;
  std::uint8_t screenFilter_ = kFilterNone;
  bool normalProjection_ = true;
  std::int32_t gameWidth_ = 0;
  std::int32_t gameHeight_ = 0;
  CMeshRenderer mesh_;
  CDeferredRenderer deferred_;
  CTextRenderer text_;
  // The video manager that tells the passes about device resets.
  CVideoManager* resetSource_ = nullptr;
  // The effect templates this renderer loaded, given back with its device.
  IEffectTemplates* effectTemplates_ = nullptr;
};
