#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CLightRecord.h"
#include "engine/render/CScreenQuad.h"
#include "engine/render/IDeviceResetListener.h"
#include "engine/render/ShadowLight.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRenderer;

namespace plat::gfx {
class GfxEffect;
class GfxTexture;
} // namespace plat::gfx

// Every pass of the frame that draws a screen-aligned quad: the layered sprites of
// menus and HUD, the loading screen, the coloured outline composites, the outline view
// and the shadow blur; the deferred lights and the point-light shadows; and the holder
// of the level's light list. The frame binds the targets and blend states and calls
// the passes; a pass only sets its effect's values and draws. A pass whose effect or
// quad is missing draws nothing.
class CDeferredRenderer final : public IDeviceResetListener {
public:
  using LightList = std::vector<std::unique_ptr<CLightRecord>>;
  using ShadowList = std::vector<std::unique_ptr<ShadowLight>>;

  // Calls of the sprite pass that the overlay picture stays up after a keyboard
  // overflow: 75 frames of eight layers.
  static constexpr std::int32_t kOverlayCalls = 600;
  // A point light's volume is the mesh renderer's sphere scaled by this.
  static constexpr float kPointLightScale = 25.0f;
  // What a shadow light's fade gains or loses each frame.
  static constexpr float kShadowFadeStep = 0.04f;

  explicit CDeferredRenderer(const CRenderer& renderer);

  // Screen size and projection from the renderer's back buffer, the quads, the pass
  // effects and the three pictures, in the order the passes were designed around.
  bool Init();
  // Gives up the quads (at shutdown, before the device goes).
  void Shutdown();
  void OnLostDevice() override;
  // Rebuilds the projection and quads for the renderer's new back buffer.
  void OnResetDevice() override;

  // Every visible sprite of `layer` in the frame's sprite copy, in key order, then the
  // overlay picture when it sits on that layer.
  void DrawSprites(std::uint8_t layer);
  // The loading picture with a brightness pulsing between 0.5 and 1 on the clock, then
  // the overlay picture of layer 2.
  void DrawLoadingScreen();
  void DrawOverlay(std::uint8_t layer);
  // Colour 1 red, 2 green, 3 orange; any other colour draws nothing.
  void DrawEdgeComposite(std::int32_t colour, plat::gfx::GfxTexture* first, plat::gfx::GfxTexture* second,
                         plat::gfx::GfxTexture* third);
  // The renderer's outline effect over the whole screen.
  void DrawOutline(plat::gfx::GfxTexture* texture);
  // One pass of the blur effect over the whole screen, sampling `source`, which the
  // frame keeps apart from the bound target.
  void BlurShadows(plat::gfx::GfxTexture* source);
  // One draw per enabled light whose effect is loaded, in list order, over the G-buffer
  // (normals, albedo, depth: "rur1" to "rur3"): a point light as the sphere around it,
  // any other light as the full-screen quad; a sphere too far for the camera to place
  // on the screen in floats is left out. The frame binds the back buffer and adds
  // the draws up; depth is left out of it, and a sphere draws its inside faces, so
  // that each pixel meets a light once, the camera inside its volume or not.
  void DrawLights(plat::gfx::GfxTexture* first, plat::gfx::GfxTexture* second, plat::gfx::GfxTexture* third);
  // Chooses the shadow lights, then, unless the shadow quality is 0, draws each active
  // one's casters into the paraboloid maps and multiplies its shadow into the shadow
  // buffer (which the frame binds and clears to white) from the G-buffer's `depth`.
  void DrawShadows(plat::gfx::GfxTexture* depth);
  // The two shadow-casting lights nearest the play state's hero fade in, the others
  // fade out and go once the fade is down to 0. A new nearest does not make the old
  // one the second. Without the play state on top, or without its hero, the list
  // stays as it is.
  void ChooseShadowLights();
  // The left-handed view from `eye` along `forward`, its side axis from `hint`.
  // `scratch` is not used.
  static CMatrix BuildLightView(CVector3 forward, CVector3 scratch, CVector3 hint, CVector3 eye);

  // The level loader's operations on the light list. Deleting the lights drops every
  // shadow light with them: an index into the old list names no light of the new one.
  void DeleteLights();
  void AppendLight(std::unique_ptr<CLightRecord> light);

  // What the lit translucent passes add to every object: 0.75 of the intensity of each
  // enabled ambient light, held at the largest float when they add up past it.
  float SceneAmbience() const;

  // Where a quad of `record` lands: its scaling, the pivot (sprites only), its turn and
  // its place on a screen of width x height, in the row-vector order S * P * R * T.
  static CMatrix Placement(const C2DRenderInstance& record, float screenWidth, float screenHeight,
                           bool withPivot);

  const LightList& Lights() const { return lights_; }
  const ShadowList& ShadowLights() const { return shadowLights_; }
  const CMatrix& ScreenProjection() const { return screenProjection_; }
  const C2DRenderInstance& LoadingPicture() const { return loadingPicture_; }
  const C2DRenderInstance& ScreenRecord() const { return screenRecord_; }
  const C2DRenderInstance& Overlay() const { return overlay_; }
  std::int32_t OverlayCountdown() const { return overlayCountdown_; }
  float ScreenWidth() const { return screenWidth_; }
  float ScreenHeight() const { return screenHeight_; }
  bool ScreenQuadReady() const { return screenQuad_.Ready(); }
  bool CornerQuadReady() const { return cornerQuad_.Ready(); }

private:
  void TakeScreenSize();
  void MakeQuads();
  // "gWVP" of `record` placed on this screen.
  CMatrix WorldViewProjection(const C2DRenderInstance& record, bool withPivot) const;
  // A draw of the sprite effect over `record` with its texture and brightness.
  void DrawPicture(plat::gfx::GfxEffect& effect, const C2DRenderInstance& record, float brightness,
                   bool withPivot);
  // A quad draw over the whole screen with the effect of `effectIndex`: its placement,
  // the textures `setTextures` sets, the screen size and (tinted) the brightness and
  // gamma. Nothing when the effect or the quad is missing.
  template <class SetTextures>
  void DrawFullScreen(std::int32_t effectIndex, const CScreenQuad& quad, bool tinted,
                      SetTextures&& setTextures);
  // The sprite effect, or null when it is missing.
  plat::gfx::GfxEffect* SpriteEffect() const;
  void TakeKeyboardOverflow();
  // A shadow light's views and position from its light.
  static void AimShadowLight(ShadowLight& shadow, const CLightRecord& light);
  void ProjectShadow(plat::gfx::GfxEffect& effect, const ShadowLight& shadow, plat::gfx::GfxTexture* depth);

  const CRenderer& renderer_;
  CMatrix screenProjection_;
  CScreenQuad screenQuad_{CScreenQuad::Kind::Screen};
  CScreenQuad cornerQuad_{CScreenQuad::Kind::Corner};
  std::int32_t spriteEffect_ = -1;
  std::int32_t blurEffect_ = -1;
  std::int32_t redEdgeEffect_ = -1;
  std::int32_t greenEdgeEffect_ = -1;
  std::int32_t orangeEdgeEffect_ = -1;
  std::int32_t shadowProjectionEffect_ = -1;
  bool edgeDetection_ = false;
  C2DRenderInstance loadingPicture_;
  C2DRenderInstance screenRecord_;
  C2DRenderInstance overlay_;
  std::int32_t overlayCountdown_ = 0;
  float screenWidth_ = 0.0f;
  float screenHeight_ = 0.0f;
  LightList lights_;
  ShadowList shadowLights_;
};
