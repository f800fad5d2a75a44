#pragma once

#include "engine/math/CVector3.h"

#include <cstdint>

class CLevelEntrance;
class CLevelExit;
class ILevelEndline;

// Whom a level hands what belongs to the waves played in it: the spawn manager takes
// the entrance doors and the spawn points, an end line (the tutorial's or the play
// state's) its placements and the exit door. The gameplay installs one; without it the
// loader makes nothing of those placements and the doors tell no one when they go.
class ILevelHandover {
public:
  // Before a level's placements: the spawn points of the level before go.
  virtual void ClearSpawnPoints() = 0;
  virtual void AddSpawnPoint(const CVector3& point) = 0;
  virtual void AddEntrance(CLevelEntrance* door) = 0;
  // A door that goes leaves the spawn manager's list.
  virtual void RemoveEntrance(const CLevelEntrance* door) = 0;
  // The tutorial's end line (`tutorial`) or the play state's; null when there is none.
  virtual ILevelEndline* Endline(bool tutorial) = 0;
  // An exit door that goes is no end line's door any more.
  virtual void ForgetExitDoor(const CLevelExit* door) = 0;
  // The level the spawn manager runs (-1 before one is set).
  virtual std::int32_t SpawnLevel() const = 0;

protected:
  ~ILevelHandover() = default;
};

// The installed handover; null when none is.
ILevelHandover* LevelHandover();
// Installs `handover` (null removes it) and returns the one installed before.
ILevelHandover* SetLevelHandover(ILevelHandover* handover);
