#pragma once

#include "flow/menus/CFadingLogo.h"

// The game's logo in the splash sequence.
class CLogoScreen final : public CFadingLogo {
public:
  CLogoScreen();
};
