/*
 * Passes sprite entries to the installed setter, and drops them while it is null.
 */
#include "engine/ui2d/SpriteMapSeam.h"

namespace {

SpriteMapSetter g_setter = nullptr;

} // namespace

void SetSpriteMapSetter(SpriteMapSetter setter) {
  g_setter = setter;
}

void SetSpriteMapEntry(std::uint32_t id, C2DRenderInstance* record) {
  if (g_setter != nullptr) {
    g_setter(id, record);
  }
}
