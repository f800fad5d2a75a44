/*
 * Passes a level's placements on to their keepers and holds nothing itself. Doors and spawn points
 * go to the spawn manager, end-line requests to the play or tutorial wave state.
 */
#include "game/play/CLevelHandover.h"

#include "game/actors/CEndline.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/WaveStates.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"

CLevelHandover& CLevelHandover::GetInstance() {
  static CLevelHandover handover;
  return handover;
}

void CLevelHandover::ClearSpawnPoints() {
  CSpawnManager::GetInstance().ClearSpawnPoints();
}

void CLevelHandover::AddSpawnPoint(const CVector3& point) {
  CSpawnManager::GetInstance().AddSpawnPoint(point.x, point.y, point.z);
}

void CLevelHandover::AddEntrance(CLevelEntrance* door) {
  CSpawnManager::GetInstance().AddEntrance(door);
}

void CLevelHandover::RemoveEntrance(const CLevelEntrance* door) {
  CSpawnManager::GetInstance().RemoveEntrance(door);
}

// Null only when the tutorial has no wave state registered; asking for the play state's line
// creates that singleton if need be.
ILevelEndline* CLevelHandover::Endline(bool tutorial) {
  if (tutorial) {
    IWaveState* const wave = TutorialWaveState();
    return wave != nullptr ? &wave->Endline() : nullptr;
  }
  return &CTestingState::GetInstance().Endline();
}

void CLevelHandover::ForgetExitDoor(const CLevelExit* door) {
  // Either end line may hold the door, so both are tested; a line with a different door keeps it.
  // The cast gives both list entries one type.
  for (IWaveState* const wave : {static_cast<IWaveState*>(PlayWaveState()), TutorialWaveState()}) {
    if (wave != nullptr && wave->Endline().ExitDoor() == door) {
      wave->Endline().SetExitDoor(nullptr);
    }
  }
}

std::int32_t CLevelHandover::SpawnLevel() const {
  return CSpawnManager::GetInstance().CurrentLevel();
}
