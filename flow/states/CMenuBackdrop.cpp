#include "flow/states/CMenuBackdrop.h"

#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/math/CMatrix.h"
#include "engine/render/CCamera.h"
#include "game/actors/CRetiree.h"
#include "game/play/CTestingState.h"

namespace {

constexpr std::int32_t kPlacedView = CCamera::kUnplaced;

} // namespace

CCamera* CMenuBackdrop::Camera() {
  return dynamic_cast<CCamera*>(GameServices::Installed().camera);
}

void CMenuBackdrop::LoadLevel(std::string_view levelFile) {
  if (!level_) {
    level_.emplace();
  }
  level_->Init(levelFile);
}

void CMenuBackdrop::ClearLevelTables() {
  if (level_) {
    level_->Unload();
  }
  // The wandering retirees and the level's placed objects went to the registry, which
  // owns them; while the menu shows they are all it holds. They go with the menu, as the
  // play state's world goes with it, or a game that ends on the menu leaves them behind
  // and the next menu would start with the last one's crowd.
  CObjectRegistry& registry = GameServices::Registry();
  registry.DestroyAllObjects();
  registry.ClearRenderInstances();
  registry.ClearAnimatedInstances();
}

void CMenuBackdrop::SpawnRetiree(std::int32_t kind) {
  CMatrix placement;
  placement.SetIdentity();
  if (CRetiree* const retiree = CRetiree::Create(kind, false, true, placement)) {
    GameServices::Registry().AddObject(retiree);
  }
}

void CMenuBackdrop::ShutdownEndline() {
  CTestingState::GetInstance().Endline().Shutdown();
}

CMatrix CMenuBackdrop::CameraView() const {
  if (const CCamera* const camera = Camera()) {
    return camera->View();
  }
  CMatrix identity;
  identity.SetIdentity();
  return identity;
}

void CMenuBackdrop::PlaceCamera(const CMatrix& view) {
  CCamera* const camera = Camera();
  if (camera == nullptr) {
    return;
  }
  camera->SetHasTarget(false);
  {
    CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
    camera->SetView(view);
  }
  camera->SetMode(kPlacedView);
}

void CMenuBackdrop::EndCameraBlend() {
  if (CCamera* const camera = Camera()) {
    camera->SetInTransition(false);
  }
}
