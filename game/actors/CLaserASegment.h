#pragma once

#include "engine/objects/IGameObject.h"

// One straight piece of the laser's beam: a beam mesh one unit long along its depth
// axis, which the laser places and stretches every frame.
class CLaserASegment final : public IGameObject {
public:
  static constexpr const char* kMesh = "../resources/Levels/Level1/E_LaserBeam_0Shape1.meb";

  // The beam mesh in a render instance of its own, hidden, translucent, entered in the
  // render map once loaded.
  CLaserASegment();

  void Update(float /*frameTime*/) override {}
  void Render() override {}

  CMatrix& World();

private:
  CMatrix fallbackWorld_;
};
