#pragma once

#include "platform/gfx/GfxObject.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plat::gfx {

struct EffectDesc;
class GfxEffect;
class GfxIndexBuffer;
class GfxSurface;
class GfxTexture;
class GfxVertexBuffer;
class GfxVertexDeclaration;

// The rendering device. A backend implements it; the renderer sees only this.
//
// Every call returns GfxResult::Ok or says why it refused; a refused call changes
// nothing. Create calls hand out one reference through their last argument (left null
// on failure). Setting an object on the device adds a reference that the device holds
// until the object is replaced or the device is reset.
//
// Lost device: when the device is lost, TestCooperativeLevel returns DeviceLost until
// it can be reset, then DeviceNotReset. Before Reset the caller releases every
// default-pool object it holds (textures, render targets, depth-stencil surfaces,
// effects, surfaces taken from the device); Reset refuses with InvalidCall while any
// is alive. Managed buffers survive. While lost, drawing calls succeed and do
// nothing, and Present returns DeviceLost.
class GfxDevice : public GfxObject {
public:
  // Ok, DeviceLost or DeviceNotReset.
  virtual GfxResult TestCooperativeLevel() = 0;
  // New present parameters; all state returns to its defaults, the back buffer and the
  // automatic depth-stencil surface are made anew.
  virtual GfxResult Reset(const PresentParams& params) = 0;
  // Shows the back buffer; outside a scene.
  virtual GfxResult Present() = 0;

  virtual GfxResult BeginScene() = 0;
  virtual GfxResult EndScene() = 0;
  // Clears the whole of the bound targets (kClearTarget), depth (kClearZBuffer) and
  // stencil (kClearStencil); the last two need a depth-stencil surface.
  virtual GfxResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) = 0;

  virtual GfxResult SetRenderState(RenderState state, std::uint32_t value) = 0;
  virtual GfxResult GetRenderState(RenderState state, std::uint32_t* value) const = 0;
  // Inside render target 0; set anew to the whole target whenever target 0 changes.
  virtual GfxResult SetViewport(const Viewport& viewport) = 0;
  virtual GfxResult GetViewport(Viewport* viewport) const = 0;

  virtual GfxResult CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, Pool pool,
                                       GfxVertexBuffer** buffer) = 0;
  // 16-bit indices only.
  virtual GfxResult CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                      GfxIndexBuffer** buffer) = 0;
  virtual GfxResult CreateVertexDeclaration(std::span<const VertexElement> elements,
                                            GfxVertexDeclaration** declaration) = 0;
  virtual GfxResult SetVertexDeclaration(GfxVertexDeclaration* declaration) = 0;
  // Null unbinds the stream.
  virtual GfxResult SetStreamSource(std::uint32_t stream, GfxVertexBuffer* buffer, std::uint32_t offset,
                                    std::uint32_t stride) = 0;
  virtual GfxResult SetIndices(GfxIndexBuffer* buffer) = 0;
  // Draws primitiveCount triangles from the bound indices starting at startIndex; each
  // index plus baseVertex names a vertex, which must lie in the bound streams. Needs a
  // scene, a declaration, its streams, indices and an effect pass in progress.
  virtual GfxResult DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                         std::uint32_t numVertices, std::uint32_t startIndex,
                                         std::uint32_t primitiveCount) = 0;

  // One level only. Render targets: A8R8G8B8, X8R8G8B8 or R32F with kUsageRenderTarget;
  // depth textures: D24S8 with kUsageDepthStencil; both in the default pool.
  virtual GfxResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                  std::uint32_t usage, Format format, Pool pool, GfxTexture** texture) = 0;
  // A one-level texture filled with pixels: width * height 32-bit words of `format`
  // (A8R8G8B8 or X8R8G8B8), as loaders make them; `name` (the file) is for diagnostics.
  virtual GfxResult CreateTextureWithData(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                          std::span<const std::uint32_t> pixels, std::string_view name,
                                          GfxTexture** texture) = 0;
  virtual GfxResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                              bool discard, GfxSurface** surface) = 0;
  // Targets 0 to kMaxRenderTargets - 1; target 0 cannot be null, and all bound targets
  // must have the size of target 0.
  virtual GfxResult SetRenderTarget(std::uint32_t index, GfxSurface* surface) = 0;
  virtual GfxResult GetRenderTarget(std::uint32_t index, GfxSurface** surface) = 0;
  // Null unbinds it.
  virtual GfxResult SetDepthStencilSurface(GfxSurface* surface) = 0;
  virtual GfxResult GetDepthStencilSurface(GfxSurface** surface) = 0;

  // Makes the device objects of an effect read from a file (CreateEffectFromFile). A
  // backend that compiles the stages refuses stages that do not compile or link with
  // InvalidData and puts the compiler's words in `errors` (when given), each line as
  // "<path>(<file line>): ...".
  virtual GfxResult CreateEffect(const EffectDesc& desc, GfxEffect** effect,
                                 std::string* errors = nullptr) = 0;

protected:
  GfxDevice() = default;
};

} // namespace plat::gfx
