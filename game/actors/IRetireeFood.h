#pragma once

#include "game/level/Capsule.h"

class CRetiree;

// What a retiree reads of a piece of food (an object of type code 8 that implements this
// beside its game-object base). Retirees sense it through the sensing body once it has
// landed, and the first one whose body reaches the eating body claims it.
//
// The food's eater pointer must not outlive the eater: the food subscribes to the
// retiree removal notice (RetireeRemovalNotice.h) and clears it there. When the food
// itself leaves the world, its destructor calls ForgetInEveryRetiree (RetireeLinks.h)
// first, so no retiree still seeking it keeps the pointer.
class IRetireeFood {
public:
  virtual bool HasLanded() const = 0;
  // A retiree has claimed it.
  virtual bool IsTaken() const = 0;
  virtual void GetSensingCapsule(Capsule& out) const = 0;
  virtual void GetEatingCapsule(Capsule& out) const = 0;
  // Records the retiree as its eater and marks itself taken.
  virtual void SetEater(CRetiree* retiree) = 0;
  virtual CRetiree* Eater() const = 0;
  // The retiree starts eating it.
  virtual void OnEaten() = 0;

protected:
  ~IRetireeFood() = default;
};
