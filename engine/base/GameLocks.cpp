/*
 * Opens two named mutexes on first request and holds them through a scoped guard. The accessors
 * run Create first, which skips a handle already set, so later calls return the same mutex.
 */
#include "engine/base/GameLocks.h"

#include "platform/system/Wait.h"

CGameLocks* CGameLocks::GetInstance() {
  static CGameLocks locks;
  return &locks;
}

void CGameLocks::Create() {
  if (!render_) {
    render_ = plat::Mutex::OpenNamed("renderLock");
  }
  if (!camera_) {
    camera_ = plat::Mutex::OpenNamed("cameraLock");
  }
}

plat::Mutex& CGameLocks::RenderLock() {
  Create();
  return *render_;
}

plat::Mutex& CGameLocks::CameraLock() {
  Create();
  return *camera_;
}

std::shared_ptr<plat::Mutex> CGameLocks::RenderLockHandle() {
  Create();
  return render_;
}

std::shared_ptr<plat::Mutex> CGameLocks::CameraLockHandle() {
  Create();
  return camera_;
}

CLockGuard::CLockGuard(plat::Mutex* mutex) : mutex_(mutex) {
  if (mutex_ != nullptr) {
    mutex_->Wait(plat::kWaitInfinite);
  }
}

// mutex_ is const, so this test matches the constructor's and each wait gets one release.
CLockGuard::~CLockGuard() {
  if (mutex_ != nullptr) {
    mutex_->Release();
  }
}
