#pragma once

#include <cstdint>

struct FrameSource;

namespace plat {
class Window;
}
namespace plat::gfx {
class GfxDevice;
struct PresentParams;
} // namespace plat::gfx

// What the game object, the shell and the states ask of the renderer around the device
// it shares with the video manager.
class IGameRenderer {
public:
  // Takes the device (the caller keeps its own reference), sets the blend and depth
  // states, starts the passes, makes the render targets and loads the pass effects.
  virtual void Init(plat::gfx::GfxDevice* device, plat::Window* window,
                    const plat::gfx::PresentParams& params) = 0;
  // The renderer's render targets: what it must give up before the device is reset.
  // The game object then has the video manager release its own device resources.
  virtual void ReleaseDeviceResources() = 0;
  // The targets made anew after a reset to `params`, before the video manager restores
  // its own.
  virtual void RestoreDeviceResources(const plat::gfx::PresentParams& params) = 0;
  virtual void DrawLoadingFrame() = 0;
  // Copies what the frame draws from `source`, has the video manager load what is
  // pending, and draws and presents one frame.
  virtual void DrawFrame(const FrameSource& source) = 0;
  // The options' gamma, handed to the effects as "gamma".
  virtual void SetBrightness(float brightness) = 0;
  // 1 in play; the main menu draws its backdrop faded.
  virtual void SetSaturation(float saturation) = 0;
  virtual void SetGraphicsOptions(std::uint8_t shadowQuality, std::uint8_t shadowBlur,
                                  std::uint8_t screenFilter) = 0;
  // What the options screen starts from.
  virtual float Brightness() const = 0;
  // Shadow quality, shadow blur and screen filter, as SetGraphicsOptions keeps them.
  virtual void GetGraphicsOptions(std::uint8_t& shadowQuality, std::uint8_t& shadowBlur,
                                  std::uint8_t& screenFilter) const = 0;
  // The render targets given up and made anew for the graphics options now set.
  virtual void RebuildRenderTargets() = 0;
  // Gives back the renderer's device objects (targets, quads, declarations) and the
  // visual-effect templates. The game object then releases every video resource and
  // the device itself.
  virtual void Shutdown() = 0;

protected:
  ~IGameRenderer() = default;
};
