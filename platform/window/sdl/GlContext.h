#pragma once

struct SDL_Window;

namespace plat {

// The program's OpenGL contexts are made, made current and deleted through these, which
// remember which one each thread has current: SDL's own answer is a look into its thread
// storage, and the OpenGL device asks before every call that reaches GL. SDL changes
// what is current by itself only when a context or its window goes, and neither is made
// current again after.

// A context for `window`, current on this thread (as SDL makes it); null with SDL's
// error set when none can be made.
void* CreateGlContext(SDL_Window* window);
// Makes `context` (null: none) current on this thread, unless it already is.
void MakeGlCurrent(SDL_Window* window, void* context);
// Deletes `context`; a context current on this thread is made current nowhere first.
void DeleteGlContext(SDL_Window* window, void* context);

} // namespace plat
