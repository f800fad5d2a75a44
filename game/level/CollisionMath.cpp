#include "game/level/CollisionMath.h"

#include <algorithm>
#include <cmath>

CVector3 Reflect(const CVector3& v, const CVector3& n) {
  return v - n * (2.0f * CVector3::Dot(v, n));
}

CollisionBox CubeAround(const CVector3& p, float half) {
  return CollisionBox{CVector3(p.x - half, p.y - half, p.z - half), CVector3(p.x + half, p.y + half, p.z + half)};
}

CVector3 NearestPointInBox(const CollisionBox& box, const CVector3& p) {
  return CVector3(std::clamp(p.x, box.minimum.x, box.maximum.x), std::clamp(p.y, box.minimum.y, box.maximum.y),
                  std::clamp(p.z, box.minimum.z, box.maximum.z));
}

CVector3 LeastPenetrationNormal(const CollisionBox& box, const CVector3& nearest) {
  const float farFace[3] = {box.maximum.x - nearest.x, box.maximum.y - nearest.y, box.maximum.z - nearest.z};
  const float nearFace[3] = {nearest.x - box.minimum.x, nearest.y - box.minimum.y, nearest.z - box.minimum.z};
  int farAxis = 0;
  int nearAxis = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (farFace[axis] < farFace[farAxis]) {
      farAxis = axis;
    }
    if (nearFace[axis] < nearFace[nearAxis]) {
      nearAxis = axis;
    }
  }
  float normal[3] = {0.0f, 0.0f, 0.0f};
  if (nearFace[nearAxis] < farFace[farAxis]) {
    normal[nearAxis] = -1.0f;
  } else {
    normal[farAxis] = 1.0f;
  }
  return CVector3(normal[0], normal[1], normal[2]);
}

bool CollideCapsules(const Capsule& a, const Capsule& b, const CVector3& v, CVector3& first,
                     CVector3& second) {
  const CVector3 between = b.bottom - a.bottom;
  const float reach = a.radius + b.radius;
  const float squared = between.x * between.x + between.y * between.y + between.z * between.z;
  // Most pairs tested stand apart. The reach's square is exact as a double, so a reach
  // no longer than the root of the squared distance is found without the root: the
  // rounded root is then no shorter than the reach either, as the test below finds.
  if (static_cast<double>(reach) * static_cast<double>(reach) <= static_cast<double>(squared)) {
    return false;
  }
  const float distance = std::sqrt(squared);
  if (reach <= distance) {
    return false;
  }
  const CVector3 normal = distance > 0.0f ? between * (1.0f / distance) : v.GetNormalized();
  // From B to A the normal is reversed, which reflects to the same vector.
  first = Reflect(v, normal);
  second = first;
  return true;
}

bool IntersectSegmentFace(const CVector3& start, const CVector3& end, const CVector3& n, float k,
                          const CVector3& boxMinimum, const CVector3& boxMaximum, CVector3& point) {
  const CVector3 direction = end - start;
  const float along = CVector3::Dot(n, direction);
  if (along == 0.0f) {
    return false;
  }
  const float t = (k - CVector3::Dot(n, start)) / along;
  // Written so that a NaN from a broken plane is no hit either.
  if (!(t >= 0.0f && t <= 1.0f)) {
    return false;
  }
  point = CVector3(start.x + t * direction.x, start.y + t * direction.y, start.z + t * direction.z);
  if (std::fabs(n.x) > 0.95f) {
    return boxMinimum.z <= point.z && point.z <= boxMaximum.z;
  }
  if (std::fabs(n.z) > 0.95f) {
    return boxMinimum.x <= point.x && point.x <= boxMaximum.x;
  }
  return false;
}

CollisionBox MakeTriggerBox(float x, float z) {
  return CollisionBox{CVector3(x - 30.0f, 0.0f, z - 60.0f), CVector3(x + 30.0f, 20.0f, z + 60.0f)};
}
