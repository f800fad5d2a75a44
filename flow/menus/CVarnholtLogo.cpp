/*
 * Supplies the fading-logo base with its texture, a starting height of 768 and sound entry 82.
 */
#include "flow/menus/CVarnholtLogo.h"

CVarnholtLogo::CVarnholtLogo() : CFadingLogo("../resources/textures/VRHlogo.jpg", 768.0f, 82) {}
