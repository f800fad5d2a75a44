/*
 * Fills a GlApi table by expanding the entry lists of GlApi.h, first the required entries and then
 * the optional ones, with one lookup and one assignment per entry.
 */
#include "platform/gfx/gl/GlApi.h"

namespace plat::gfx {

bool GlApi::Load(void* (*lookup)(const char*), const char** missing) {
  bool complete = true;
// The expansion goes on after a gap, so the rest of the table is still filled; `complete` guards
// `missing`, which keeps the first absent name and is left untouched on success.
#define QUILL_GL_LOAD_REQUIRED(TYPE, NAME)                                                                   \
  NAME = reinterpret_cast<PFNGL##TYPE##PROC>(lookup("gl" #NAME));                                            \
  if (NAME == nullptr && complete) {                                                                         \
    complete = false;                                                                                        \
    if (missing != nullptr) {                                                                                \
      *missing = "gl" #NAME;                                                                                 \
    }                                                                                                        \
  }
#define QUILL_GL_LOAD_OPTIONAL(TYPE, NAME) NAME = reinterpret_cast<PFNGL##TYPE##PROC>(lookup("gl" #NAME));
  QUILL_GL_REQUIRED(QUILL_GL_LOAD_REQUIRED)
  QUILL_GL_OPTIONAL(QUILL_GL_LOAD_OPTIONAL)
#undef QUILL_GL_LOAD_REQUIRED
#undef QUILL_GL_LOAD_OPTIONAL
  return complete;
}

} // namespace plat::gfx
