#include "platform/window/sdl/GlDriverPin.h"

#if defined(QUILL_SANITIZE_ADDRESS) || defined(QUILL_SANITIZE_THREAD)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace plat {

#if defined(QUILL_SANITIZE_ADDRESS) || defined(QUILL_SANITIZE_THREAD)
namespace {

// The libraries of the system's OpenGL stack, by a part of their file names.
constexpr const char* kGlLibraries[] = {"/dri/",      "libGL",   "libEGL", "libglapi",
                                        "libgallium", "libLLVM", "libdrm"};

int Pin(dl_phdr_info* info, std::size_t, void*) {
  const char* path = info->dlpi_name;
  if (path == nullptr || path[0] == '\0') {
    return 0;
  }
  for (const char* part : kGlLibraries) {
    if (std::strstr(path, part) != nullptr) {
      // Already loaded: this only marks it never to be unloaded.
      dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
      break;
    }
  }
  return 0;
}

} // namespace

void PinGlDriverForSanitizers() {
  dl_iterate_phdr(&Pin, nullptr);
}
#else
void PinGlDriverForSanitizers() {}
#endif

} // namespace plat

#if defined(QUILL_SANITIZE_ADDRESS)
// The OpenGL driver, and the desktop bus SDL's X11 driver talks to, allocate for the
// process's life and leave it to the exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/dri/\n"
         "leak:libdbus-1\n"
         "leak:libGL\n"
         "leak:libEGL\n"
         "leak:libglapi\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libdrm\n";
}
#endif

#if defined(QUILL_SANITIZE_THREAD)
// The software rasteriser runs threads of its own, which synchronise in ways the
// sanitizer cannot see from outside the driver.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:_dri.so\n"
         "called_from_lib:libgallium\n"
         "called_from_lib:libLLVM\n"
         "race:/dri/\n"
         "race:libgallium\n"
         "race:libLLVM\n";
}
#endif
