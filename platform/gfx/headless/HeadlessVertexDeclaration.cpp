/*
 * Copies a vertex layout and works out how far into each stream it reaches.
 */
#include "platform/gfx/headless/HeadlessVertexDeclaration.h"

#include "platform/gfx/headless/HeadlessDevice.h"

#include <algorithm>

namespace plat::gfx {

HeadlessVertexDeclaration::HeadlessVertexDeclaration(HeadlessDevice* owner,
                                                     std::span<const VertexElement> elements)
    : HeadlessResource(owner, Pool::Managed, "vertex declaration", true),
      elements_(elements.begin(), elements.end()) {
  for (const VertexElement& e : elements_) {
    // The furthest end counts, not the sum: 12 bytes at offset 0 and 4 at offset 16 give 20.
    extent_[e.stream] = std::max<std::uint32_t>(extent_[e.stream], e.offset + DeclTypeSize(e.type));
  }
}

GfxDevice* HeadlessVertexDeclaration::GetDevice() const {
  return Owner();
}

} // namespace plat::gfx
