#pragma once

#include "platform/system/Mutex.h"

#include <memory>

// The game's two named locks: "renderLock" guards everything the renderer reads
// (render lists, device resets, state entry and exit), "cameraLock" guards the camera.
// Where both are taken, "renderLock" comes first. Both may be taken again by the
// thread that holds them.
class CGameLocks {
public:
  static CGameLocks* GetInstance();

  // Opens both by name ("renderLock" first); CGame::Initialize does it at start-up,
  // and any use before that opens them on the spot.
  void Create();
  plat::Mutex& RenderLock();
  plat::Mutex& CameraLock();
  // The same locks as shared handles, for the holders that keep them (the video manager).
  std::shared_ptr<plat::Mutex> RenderLockHandle();
  std::shared_ptr<plat::Mutex> CameraLockHandle();

private:
  std::shared_ptr<plat::Mutex> render_;
  std::shared_ptr<plat::Mutex> camera_;
};

// Holds one of the locks for its lifetime. They are waited for without a time-out.
class [[nodiscard]] CLockGuard {
public:
  explicit CLockGuard(plat::Mutex& mutex) : CLockGuard(&mutex) {}
  // A null mutex (a holder's lock not yet handed over at start-up) holds nothing.
  explicit CLockGuard(plat::Mutex* mutex);
  ~CLockGuard();
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

private:
  plat::Mutex* const mutex_;
};
