/*
 * Keeps a vertex layout with its extent per stream, computed once in the constructor and only read
 * afterwards.
 */
#pragma once

#include "platform/gfx/GfxVertexDeclaration.h"
#include "platform/gfx/headless/HeadlessResource.h"

#include <array>
#include <vector>

namespace plat::gfx {

class HeadlessVertexDeclaration final : public GfxVertexDeclaration, public HeadlessResource {
public:
  // The elements are copied, so the caller's array may go afterwards. Each element's stream must
  // be below kMaxStreams, as it indexes extent_.
  HeadlessVertexDeclaration(HeadlessDevice* owner, std::span<const VertexElement> elements);

  GfxDevice* GetDevice() const override;
  // The span views elements_ and is valid only while the declaration lives.
  std::span<const VertexElement> GetElements() const override { return elements_; }
  std::uint32_t References() const override { return RefCount(); }

  // Bytes a vertex of `stream` spans (0: the declaration does not use the stream).
  std::uint32_t StreamExtent(std::uint32_t stream) const { return extent_[stream]; }

private:
  std::vector<VertexElement> elements_;
  std::array<std::uint32_t, kMaxStreams> extent_{};
};

} // namespace plat::gfx
