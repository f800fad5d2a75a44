#pragma once

#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/gfx/GfxVertexDeclaration.h"

#include <cstdint>

class IResourceContext;

// The two-triangle quad of the screen passes, corners at (+-1, +-1), white, in managed
// buffers. The screen quad's vertices carry a texture coordinate (24 bytes each); the
// corner quad's carry a third coordinate, the corner number 0 to 3, which the light
// and shadow effects use to pick a frustum corner (28 bytes each).
class CScreenQuad {
public:
  enum class Kind { Screen, Corner };

  explicit CScreenQuad(Kind kind) : kind_(kind) {}

  // Buffers through the context (a failure shows its "D3D Error" box there), the
  // declaration on its device (a failure shows one too). What fails stays null.
  void Create(IResourceContext& context);
  void Release();
  // Every part was made.
  bool Ready() const { return declaration_ && vertices_ && indices_; }
  std::uint32_t Stride() const;
  // Binds the quad and draws its two triangles, inside an effect pass, without
  // culling.
  void Draw() const;

private:
  Kind kind_;
  plat::gfx::GfxRef<plat::gfx::GfxVertexDeclaration> declaration_;
  plat::gfx::GfxRef<plat::gfx::GfxVertexBuffer> vertices_;
  plat::gfx::GfxRef<plat::gfx::GfxIndexBuffer> indices_;
};
