#pragma once

#include <cstdint>
#include <string_view>

namespace plat {
class Mutex;
}
namespace plat::gfx {
class GfxDevice;
class GfxIndexBuffer;
class GfxVertexBuffer;
} // namespace plat::gfx

class IVideoResource;

// What a GPU resource needs of the table that holds it while it loads and releases:
// the device, "renderLock", buffers (counted by the table's owner), the effects and
// textures it uses by name, and the uses it gives back. The video manager is the
// game's one context; a resource sees nothing else of it.
class IResourceContext {
public:
  // Null before the device is handed over (and after it goes).
  virtual plat::gfx::GfxDevice* Device() const = 0;
  // Null until the game hands its locks over.
  virtual plat::Mutex* RenderLock() const = 0;
  // Managed-pool buffers; a failure shows a "D3D Error" box and returns false.
  virtual bool CreateVertexBuffer(std::uint32_t length, plat::gfx::GfxVertexBuffer** buffer) = 0;
  virtual bool CreateIndexBuffer(std::uint32_t length, plat::gfx::GfxIndexBuffer** buffer) = 0;
  // Requests by name (letter case ignored): the resource index, -1 for a name of 100
  // characters or more.
  virtual std::int32_t LoadShader(std::string_view fileName) = 0;
  virtual std::int32_t LoadTexture(std::string_view fileName) = 0;
  // Gives back one use of a resource; index 0 and indices outside the table are left
  // alone.
  virtual void DropUse(std::int32_t index) = 0;
  // True when `resource` is an entry of the table.
  virtual bool Holds(const IVideoResource& resource) const = 0;

protected:
  ~IResourceContext() = default;
};
