#pragma once

#include "flow/menus/CFadingLogo.h"

// The sound logo, last of the splash sequence.
class CAudioLogoScreen final : public CFadingLogo {
public:
  CAudioLogoScreen();
};
