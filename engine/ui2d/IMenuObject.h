#pragma once

#include <cstdint>

class C2DRenderInstance;

// The base of textured 2D screen objects. The owner removes the sprite-map entry and
// frees the record and the object; the destructor only gives back the texture's use.
class IMenuObject {
public:
  virtual ~IMenuObject();
  virtual void Update(float frameTime) = 0;
  virtual void Render() = 0;

  std::uint32_t id = 0;
  C2DRenderInstance* record = nullptr;

protected:
  IMenuObject();
};
