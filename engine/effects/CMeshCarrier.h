#pragma once

#include "engine/objects/IGameObject.h"

// The object a geometry effect loads its node meshes for (a decal's kind of object,
// with an ID of its own). The mesh loader binds a mesh to the object it is given and
// may hand that object a fresh render instance; the carrier takes the binding in the
// effect's place and drops any instance at once, so that the effect's own instance
// keeps the particle quad and no mesh is left pointing at an instance that is gone.
class CMeshCarrier final : public IGameObject {
public:
  CMeshCarrier() { SetType(GameObjectType::Decal); }

  void Update(float) override {}
  void Render() override {}
  void ReplaceRenderInstance(PoolPtr<CRenderInstance>) override {}
};
