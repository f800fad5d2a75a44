#pragma once

namespace plat::gfx {

// In sanitizer builds: keeps the OpenGL driver's libraries loaded for the life of the
// process once a context exists, so that what they keep until exit is told apart by
// its library (and left out of leak reports) rather than found in code long unloaded.
// Nothing elsewhere.
void PinGlDriverForSanitizers();

} // namespace plat::gfx
