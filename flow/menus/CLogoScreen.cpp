/*
 * Supplies the fading-logo base with its texture, a starting height of 1024 and sound entry 82.
 */
#include "flow/menus/CLogoScreen.h"

CLogoScreen::CLogoScreen() : CFadingLogo("../resources/textures/#zv.png", 1024.0f, 82) {}
