#include "engine/base/GameServices.h"
#include "engine/core/ApplicationShell.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CCamera.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundEngineApi.h"
#include "engine/sound/CSoundManager.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CMenuBackdrop.h"
#include "flow/states/CPlayStates.h"
#include "flow/states/CSpawnManagerTable.h"
#include "flow/states/CVideoState.h"
#include "game/level/CGameCameraWorld.h"
#include "game/level/ILevelHandover.h"
#include "game/play/CGameWorld.h"
#include "game/play/CLevelHandover.h"

int main() {
  static CSoundEngineApi soundEngine;
  GameServices services;
  services.soundEngine = &soundEngine;
  services.video = &CVideoManager::GetInstance();
  services.registry = CObjectRegistry::GetInstance();
  services.input = &CInputManager::GetInstance();
  services.renderer = &CRenderer::GetInstance();
  services.sound = &CSoundManager::GetInstance();
  services.effects = &CEffectLibrary::GetInstance();
  services.camera = &CCamera::GetInstance();
  services.world = &CGameWorld::GetInstance();
  services.flow = &CFrontEndFlow::GetInstance();
  CCamera::GetInstance().SetWorld(&CGameCameraWorld::GetInstance());
  SetLevelHandover(&CLevelHandover::GetInstance());
  GameServices::Install(services);
  CGame::GetInstance()->SetServices(services);

  // The menu's backdrop is the first level under the game's camera; the level select
  // lists the spawn manager's levels and waves and starts the play state at the one
  // chosen. The tutorial is not there yet.
  static CMenuBackdrop backdrop;
  static CSpawnManagerTable spawnTable;
  static CPlayStates play;
  FrontEndWorld world;
  world.backdrop = &backdrop;
  world.spawnTable = &spawnTable;
  world.play = &play;
  CFrontEndFlow::GetInstance().SetWorld(world);

  // The intro video first; it hands over to the splash screen, which leads to the menu.
  return GameMain(&CVideoState::GetInstance());
}
