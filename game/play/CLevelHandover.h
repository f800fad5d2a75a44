#pragma once

#include "game/level/ILevelHandover.h"

// The game's handover of a level's wave placements: the spawn manager takes the doors
// and the spawn points, the play state's end line (or the tutorial's, once it has handed
// itself over) takes the line's placements and the exit door.
class CLevelHandover final : public ILevelHandover {
public:
  static CLevelHandover& GetInstance();

  void ClearSpawnPoints() override;
  void AddSpawnPoint(const CVector3& point) override;
  void AddEntrance(CLevelEntrance* door) override;
  void RemoveEntrance(const CLevelEntrance* door) override;
  ILevelEndline* Endline(bool tutorial) override;
  void ForgetExitDoor(const CLevelExit* door) override;
  std::int32_t SpawnLevel() const override;
};
