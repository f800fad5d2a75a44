#pragma once

#include "engine/math/CMatrix.h"
#include "platform/system/Mutex.h"

#include <cstdint>
#include <memory>

class IRenderOwner;

// A colour of four floats: red, green, blue, alpha.
struct RenderColor {
  float r = 0, g = 0, b = 0, a = 0;

  bool operator==(const RenderColor&) const = default;
};

// What the renderer needs to draw one 3D object. The owner keeps it and changes it;
// the render lists take copies each frame, so the renderer never reads an instance
// that game code is changing.
class CRenderInstance {
public:
  // World matrix zero with [3][3] = 1, key colour 0, outline group 0, no lock,
  // visible. Mesh, colours, culling, translucency and owner are set by the mesh
  // binding or the owner.
  CRenderInstance();
  // Skinned objects own an animated instance through a pointer to this one.
  virtual ~CRenderInstance() = default;
  CRenderInstance(const CRenderInstance& other) = default;
  // Copies every field; the copy shares the source's lock.
  CRenderInstance& operator=(const CRenderInstance& other) = default;

  // Gives the instance a mutex of its own and the next key colour.
  void CreateLock();

  std::shared_ptr<plat::Mutex> lock;
  bool culling = false;
  RenderColor ambient;
  RenderColor diffuse;
  std::int32_t meshIndex = -1;
  CMatrix world;
  float sortKey = 0.0f;
  bool translucent = false;
  bool visible = true;
  bool customRender = false;
  std::int32_t outlineGroup = 0;
  float keyColor = 0.0f;
  bool castsShadow = false;
  // Written by the item shop into its shelf models and price sign: a tint (r, g, b, a),
  // a highlight mode (0, 1 or 2) and a second flag.
  float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::int32_t highlight = 0;
  bool secondFlag = true;
  // The game object that owns the instance, where one needs to be found from it (a
  // visual effect draws itself through it).
  IRenderOwner* owner = nullptr;
};

// The per-instance key colours for the outline passes: 0.0, 0.001, 0.002, ... in
// single precision, growing for the whole run.
float TakeNextKeyColor();
// The value the next TakeNextKeyColor returns.
float PeekNextKeyColor();
