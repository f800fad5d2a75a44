#pragma once

#include "engine/math/CVector3.h"

class CLevelExit;
class IGameObject;

// An end line as the level loader fills it: the line's own placement (drawn, but the
// registry does not own it), its slot points, its zone, the point past which leaving
// retirees are gone and the exit door it opens.
class ILevelEndline {
public:
  // The object the line's placement dresses.
  virtual IGameObject& LineObject() = 0;
  // A new level's places replace the old ones: every slot goes and no retiree keeps one,
  // and the zone, the exit point and the exit door go back to none.
  virtual void ClearPlaces() = 0;
  virtual void AddSlotPoint(const CVector3& point) = 0;
  virtual void SetZone(const CVector3& minimum, const CVector3& maximum) = 0;
  virtual void SetExitPoint(const CVector3& point) = 0;
  // Null: no door.
  virtual void SetExitDoor(CLevelExit* door) = 0;
  virtual CLevelExit* ExitDoor() const = 0;

protected:
  ~ILevelEndline() = default;
};
