#pragma once

#include "flow/menus/CFadingLogo.h"

// The first logo of the splash sequence.
class CVarnholtLogo final : public CFadingLogo {
public:
  CVarnholtLogo();
};
