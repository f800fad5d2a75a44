/*
 * Sets up the pause board at a fixed 600 by 600 pixels, which its empty Update never rescales.
 */
#include "flow/menus/CPauseMenuBG.h"

CPauseMenuBG::CPauseMenuBG()
    : CMenuSprite({"../resources/textures/PauseMenu.png", 0.5f, -0.525f, 600.0f, 600.0f, 1.0f, 1, true}) {}
