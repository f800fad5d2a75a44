#pragma once

#include <cstdint>

namespace plat {
class Window;
}
namespace plat::gfx {
class GfxDevice;
struct PresentParams;
} // namespace plat::gfx

// What the game object and the shell ask of the renderer and the video manager around
// the device they share.
class IGameRenderer {
public:
  // Takes the device (the caller keeps its own reference) and loads the pass effects
  // and the visual-effect templates.
  virtual void Init(plat::gfx::GfxDevice* device, plat::Window* window,
                    const plat::gfx::PresentParams& params) = 0;
  // The renderer's render targets, then the video manager's device resources: what
  // must go before the device is reset.
  virtual void ReleaseDeviceResources() = 0;
  // The same made anew after a reset, in the same order.
  virtual void RestoreDeviceResources() = 0;
  virtual void DrawLoadingFrame() = 0;
  virtual void DrawFrame() = 0;
  virtual void SetBrightness(float brightness) = 0;
  virtual void SetGraphicsOptions(std::uint8_t shadowQuality, std::uint8_t shadowBlur,
                                  std::uint8_t screenFilter) = 0;
  // The visual-effect templates, then every video resource; the device itself is the
  // game object's to release.
  virtual void Shutdown() = 0;

protected:
  ~IGameRenderer() = default;
};
