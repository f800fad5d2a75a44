#pragma once

namespace plat {

// In sanitizer builds: keeps the OpenGL driver's libraries loaded for the life of the
// process once SDL has loaded them (a window opened for OpenGL, a context made), so
// that what they keep until exit is told apart by its library and left out of leak
// reports, rather than found in code long unloaded. Nothing elsewhere.
void PinGlDriverForSanitizers();

} // namespace plat
