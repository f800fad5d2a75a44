#pragma once

#include <cstdint>

namespace plat::gfx {

// The base of every graphics object: reference-counted, created with one reference
// that belongs to the caller, destroyed when the last reference goes.
//
// A part of another object (a texture's surface) counts its references on its
// container, so holding the part keeps the whole alive, and the container destroys
// the part with itself.
class GfxObject {
public:
  GfxObject(const GfxObject&) = delete;
  GfxObject& operator=(const GfxObject&) = delete;

  // Both return the count after the change.
  std::uint32_t AddRef();
  std::uint32_t Release();
  std::uint32_t RefCount() const;

protected:
  GfxObject() = default;
  explicit GfxObject(GfxObject* container) : container_(container) {}
  virtual ~GfxObject() = default;

private:
  GfxObject* container_ = nullptr;
  std::uint32_t refs_ = 1;
};

} // namespace plat::gfx
