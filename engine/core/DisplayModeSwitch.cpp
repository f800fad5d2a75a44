#include "engine/core/DisplayModeSwitch.h"

#include "engine/core/CGame.h"

bool SwitchDisplayModeOrKeep(CGame& game, std::int32_t width, std::int32_t height, bool fullScreen) {
  // A device already without a frame (lost, or refused before) has no mode in use to
  // go back to: what it is asked for now is all there is.
  const bool wasReady = game.IsDeviceReady();
  // The device's own size, not the game's: a saved full-screen size is the game's
  // before the device has been asked for it.
  const plat::gfx::PresentParams inUse = game.PresentParams();
  game.SetDisplayMode(width, height, fullScreen);
  if (!wasReady || game.IsDeviceReady()) {
    return true;
  }
  game.SetDisplayMode(static_cast<std::int32_t>(inUse.backBufferWidth),
                      static_cast<std::int32_t>(inUse.backBufferHeight), !inUse.windowed);
  return false;
}
