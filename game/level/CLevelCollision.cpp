#include "game/level/CLevelCollision.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kHuge = std::numeric_limits<float>::max();

// A box that any point or box widens: minimum at the largest float, maximum at the lowest.
CollisionBox InvertedBox() {
  return CollisionBox{CVector3(kHuge, kHuge, kHuge), CVector3(-kHuge, -kHuge, -kHuge)};
}

void Widen(CollisionBox& box, const CVector3& low, const CVector3& high) {
  box.minimum.x = low.x < box.minimum.x ? low.x : box.minimum.x;
  box.minimum.y = low.y < box.minimum.y ? low.y : box.minimum.y;
  box.minimum.z = low.z < box.minimum.z ? low.z : box.minimum.z;
  box.maximum.x = high.x > box.maximum.x ? high.x : box.maximum.x;
  box.maximum.y = high.y > box.maximum.y ? high.y : box.maximum.y;
  box.maximum.z = high.z > box.maximum.z ? high.z : box.maximum.z;
}

WallFace FaceThrough(const CVector3& p1, const CVector3& p2, const CVector3& p3, const CollisionBox& box) {
  WallFace face;
  plat::gfx::PlaneFromPoints(&face.plane, p1, p2, p3);
  plat::gfx::PlaneNormalize(&face.plane, face.plane);
  face.boxMinimum = box.minimum;
  face.boxMaximum = box.maximum;
  return face;
}

} // namespace

CLevelCollision* CLevelCollision::GetInstance() {
  static CLevelCollision instance;
  return &instance;
}

void CLevelCollision::Setup() {
  meshBoxes_.clear();
  wallFaces_.clear();
  for (const LevelMesh& mesh : collisionMeshes_) {
    CollisionBox box = InvertedBox();
    for (const StaticMeshVertex& v : mesh.vertices) {
      const CVector3 p(v.position[0], v.position[1], v.position[2]);
      // A corner at infinity would stretch the world bounds to both infinities, whose
      // midpoint is NaN: the quadtree's leaves would then hold no wall at all.
      if (p.IsFinite()) {
        Widen(box, p, p);
      }
    }
    meshBoxes_.push_back(box);

    const CVector3& lo = box.minimum;
    const CVector3& hi = box.maximum;
    // Three corners of each side, ordered so that the normal points out of the box.
    wallFaces_.push_back(FaceThrough({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, box));
    wallFaces_.push_back(FaceThrough({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, hi.z}, box));
    wallFaces_.push_back(FaceThrough({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, box));
    wallFaces_.push_back(FaceThrough({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, lo.z}, box));
  }
}

void CLevelCollision::Clear() {
  collisionMeshes_.clear();
  collisionBoxes_.clear();
  Setup();
  quadTree_.Build(WorldBounds(), collisionBoxes_);
}

CollisionBox CLevelCollision::WorldBounds() const {
  CollisionBox bounds = InvertedBox();
  for (const CollisionBox& box : meshBoxes_) {
    Widen(bounds, box.minimum, box.maximum);
  }
  return bounds;
}
