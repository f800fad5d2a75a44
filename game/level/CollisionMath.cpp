#include "game/level/CollisionMath.h"

#include <cmath>

CVector3 Reflect(const CVector3& v, const CVector3& n) {
  return v - n * (2.0f * CVector3::Dot(v, n));
}

bool CollideCapsules(const Capsule& a, const Capsule& b, const CVector3& v, CVector3& first,
                     CVector3& second) {
  const CVector3 between = b.bottom - a.bottom;
  const float distance = between.Length();
  if (a.radius + b.radius <= distance) {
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
