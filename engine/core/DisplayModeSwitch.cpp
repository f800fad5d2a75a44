#include "engine/core/DisplayModeSwitch.h"

#include "engine/core/CGame.h"

bool SwitchDisplayModeOrKeep(CGame& game, std::int32_t width, std::int32_t height, bool fullScreen) {
  // A device already without a frame (lost, or refused before) has no mode in use to
  // go back to: what it is asked for now is all there is.
  const bool wasReady = game.IsDeviceReady();
  const std::int32_t oldWidth = game.Width();
  const std::int32_t oldHeight = game.Height();
  const bool oldFullScreen = game.IsFullScreen();
  game.SetDisplayMode(width, height, fullScreen);
  if (!wasReady || game.IsDeviceReady()) {
    return true;
  }
  game.SetDisplayMode(oldWidth, oldHeight, oldFullScreen);
  return false;
}
