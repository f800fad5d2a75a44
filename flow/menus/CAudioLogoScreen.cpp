/*
 * Supplies the fading-logo base with the audio logo's texture, starting height and sound entry 83.
 */
#include "flow/menus/CAudioLogoScreen.h"

CAudioLogoScreen::CAudioLogoScreen() : CFadingLogo("../resources/textures/Logo_Audio.png", 1024.0f, 83) {}
