#pragma once

#include "game/level/Capsule.h"

#include <cstdint>

// What a retiree reads of a distraction (an object of type code 3 that implements this
// beside its game-object base). A retiree whose body meets the attraction body turns to
// it, one drawn by another switches only to a higher priority, and one that reaches the
// reach body stays distracted for a time fixed by the kind.
//
// When a distraction leaves the world its destructor calls ForgetInEveryRetiree
// (RetireeLinks.h) first, so that no retiree keeps a pointer to it.
class IRetireeDistraction {
public:
  // 0 to 3 placed in the level, 4 the slot machine.
  virtual std::int32_t DistractionKind() const = 0;
  virtual std::int32_t Priority() const = 0;
  // False once a slot machine has stopped ringing; retirees let go of it then.
  virtual bool IsActive() const = 0;
  // How long a slot machine holds a retiree that reached it (kind 4's distracted time).
  virtual float Duration() const = 0;
  virtual void GetAttractionBody(Capsule& out) const = 0;
  virtual void GetReachBody(Capsule& out) const = 0;

protected:
  ~IRetireeDistraction() = default;
};
