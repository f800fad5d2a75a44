#pragma once

#include <cstdint>

class CGame;

// Asks the game for a display mode and keeps the device's mode in use when the device
// refuses it. A refused reset leaves the game without a frame, its render targets
// released and its size set to the refused one, until the window is activated again:
// the mode in use is asked for once more, so that the game goes on drawing at it and
// its size is the one on screen. False when the device refused the mode asked for.
bool SwitchDisplayModeOrKeep(CGame& game, std::int32_t width, std::int32_t height, bool fullScreen);
