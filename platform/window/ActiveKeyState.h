#pragma once

#include <cstdint>

namespace plat {

// Fills `out` (256 bytes) with the key-state table (KeyboardLayout.h) of the active
// window's keyboard (every key up without one). False for a null `out`.
bool GetVirtualKeyState(std::uint8_t* out);

} // namespace plat
