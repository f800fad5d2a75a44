#pragma once

#include "engine/math/CMatrix.h"
#include "game/level/Capsule.h"

class CRetiree;

// What a retiree reads of the hero (an object that implements this beside its
// game-object base). Event 3's data word is the hero as an `IGameObject*`; a retiree
// near enough in front of it turns to the hero's facing and becomes its target.
//
// A hero that keeps a target or a held retiree subscribes to the retiree removal notice
// (RetireeRemovalNotice.h) and drops them there.
class IRetireeHero {
public:
  virtual void GetBody(Capsule& out) const = 0;
  // Its render instance's world matrix: the facing is its third row.
  virtual const CMatrix& HeroWorld() const = 0;
  virtual void SetTargetRetiree(CRetiree* retiree) = 0;

protected:
  ~IRetireeHero() = default;
};
