#include "game/actors/RurRetireeOps.h"

#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "game/actors/CRetiree.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CollisionMath.h"

#include <algorithm>

void SetRetireeTurnAngle(CRetiree& /*retiree*/, float /*angle*/) {}

void BumpRetiree(CRetiree& /*retiree*/, const CVector3& /*away*/) {}

bool MoveHeldRetiree(CRetiree& retiree, float /*dt*/) {
  Capsule body;
  retiree.GetBody(body);
  const float r = body.radius;
  CollisionBox query;
  query.minimum = CVector3(body.bottom.x - r, body.bottom.y - r, body.bottom.z - r);
  query.maximum = CVector3(body.bottom.x + r, body.top.y + r, body.bottom.z + r);
  PoolVector<CollisionBox> boxes;
  CLevelCollision::GetInstance()->QuadTree().QueryBoxes(query, boxes);
  const CVector3 probe(body.bottom.x, body.bottom.y + 10.0f, body.bottom.z);
  for (const CollisionBox& box : boxes) {
    const CVector3 c(std::clamp(probe.x, box.minimum.x, box.maximum.x),
                     std::clamp(probe.y, box.minimum.y, box.maximum.y),
                     std::clamp(probe.z, box.minimum.z, box.maximum.z));
    const CVector3 away = probe - c;
    if (CVector3::Dot(away, away) <= r * r) {
      return true;
    }
  }
  for (IGameObject* object : GameServices::Registry().Objects()) {
    if (object == &retiree || object->GetType() != GameObjectType::Retiree) {
      continue;
    }
    Capsule other;
    static_cast<CRetiree*>(object)->GetBody(other);
    CVector3 first;
    CVector3 second;
    if (CollideCapsules(body, other, CVector3(0.0f, 0.0f, 1.0f), first, second)) {
      return true;
    }
  }
  return false;
}

void ShowRetireeSombrero(CRetiree& /*retiree*/) {}
