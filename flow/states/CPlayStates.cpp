/*
 * Hands out the play state and the tutorial as states to start, and routes the map view volumes to
 * whichever of them takes the request.
 */
#include "flow/states/CPlayStates.h"

#include "flow/states/CTutorialState.h"
#include "game/play/CTestingState.h"

IGameState* CPlayStates::PlayStateAt(std::int32_t level, std::int32_t wave) {
  CTestingState& play = CTestingState::GetInstance();
  // Level and wave are set before the state is returned, so they are in place when the caller
  // enters it.
  play.SetStartLevel(level);
  play.SetStartWave(wave);
  return &play;
}

IGameState* CPlayStates::TutorialState() {
  return &CTutorialState::GetInstance();
}

bool CPlayStates::MapViewVolumes(std::int32_t& effects, std::int32_t& voices) const {
  const CTutorialState& tutorial = CTutorialState::GetInstance();
  // A running tutorial may still decline by returning false; the play state is asked then.
  if (tutorial.IsRunning() && tutorial.MapViewVolumes(effects, voices)) {
    return true;
  }
  return CTestingState::GetInstance().OverviewVolumes(effects, voices);
}

bool CPlayStates::KeepMapViewVolumes(std::int32_t effects, std::int32_t voices) {
  CTutorialState& tutorial = CTutorialState::GetInstance();
  if (tutorial.IsRunning() && tutorial.KeepMapViewVolumes(effects, voices)) {
    return true;
  }
  return CTestingState::GetInstance().KeepOverviewVolumes(effects, voices);
}
