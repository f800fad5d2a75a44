#include "engine/base/GameServices.h"
#include "engine/core/ApplicationShell.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameState.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundEngineApi.h"
#include "engine/sound/CSoundManager.h"
#include "platform/system/Clock.h"

namespace {

// Stands in for the intro-video state until the front end exists: it shows nothing
// and waits for the window to be closed.
class CPlaceholderFirstState final : public IGameState {
public:
  void Enter() override {}
  void Input() override {}
  void Update(float) override {}
  // No renderer paces the loop yet: a short sleep stands in for waiting on the display.
  void Render() override { plat::Sleep(5); }
  void Exit() override {}
};

} // namespace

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
  GameServices::Install(services);
  CGame::GetInstance()->SetServices(services);

  static CPlaceholderFirstState firstState;
  return GameMain(&firstState);
}
