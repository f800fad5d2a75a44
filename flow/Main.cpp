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
#include "flow/standin/CStandInFlow.h"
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
  services.flow = &CStandInFlow::GetInstance();
  CCamera::GetInstance().SetWorld(&CGameCameraWorld::GetInstance());
  SetLevelHandover(&CLevelHandover::GetInstance());
  GameServices::Install(services);
  CGame::GetInstance()->SetServices(services);

  return GameMain(&CStandInFlow::GetInstance().FirstState());
}
