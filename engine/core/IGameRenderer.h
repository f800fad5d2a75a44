#pragma once

#include <cstdint>

namespace plat {
class Window;
}
namespace plat::gfx {
class GfxDevice;
struct PresentParams;
} // namespace plat::gfx

// What the game object and the shell ask of the renderer around the device it shares
// with the video manager.
class IGameRenderer {
public:
  // Takes the device (the caller keeps its own reference) and loads the pass effects
  // and the visual-effect templates.
  virtual void Init(plat::gfx::GfxDevice* device, plat::Window* window,
                    const plat::gfx::PresentParams& params) = 0;
  // The renderer's render targets: what it must give up before the device is reset.
  // The game object then has the video manager release its own device resources.
  virtual void ReleaseDeviceResources() = 0;
  // The targets made anew after a reset, before the video manager restores its own.
  virtual void RestoreDeviceResources() = 0;
  virtual void DrawLoadingFrame() = 0;
  // By now the game object has had the video manager load what is pending and copy
  // the registry's maps into its render lists for this frame.
  virtual void DrawFrame() = 0;
  virtual void SetBrightness(float brightness) = 0;
  virtual void SetGraphicsOptions(std::uint8_t shadowQuality, std::uint8_t shadowBlur,
                                  std::uint8_t screenFilter) = 0;
  // The visual-effect templates. The game object then releases every video resource
  // and the device itself.
  virtual void Shutdown() = 0;

protected:
  ~IGameRenderer() = default;
};
