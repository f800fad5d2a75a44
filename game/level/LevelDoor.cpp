/*
 * Builds an animated door and then moves it one step at a time. Build runs first: it installs the
 * render instance, starts the controller and registers the door. After that the caller passes the
 * same open amount to Step each time, which moves the amount and the clip together, and CopyPose
 * hands the controller's resulting pose to the render instance.
 */
#include "game/level/LevelDoor.h"

#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CVideoManager.h"

#include <algorithm>

namespace leveldoor {
namespace {

// The cast is unchecked, so it holds only for a door whose render instance is an animated one, as
// Build installs.
CAnimatedRenderInstance* Instance(IAnimatedObject& door) {
  return static_cast<CAnimatedRenderInstance*>(door.GetRenderInstance());
}

CMatrix World(IAnimatedObject& door) {
  if (const CRenderInstance* const instance = door.GetRenderInstance()) {
    return instance->world;
  }
  CMatrix identity;
  identity.SetIdentity();
  return identity;
}

} // namespace

void Build(IAnimatedObject& door, CAnimationController& controller, const char* meshFile) {
  if (PoolPtr<CAnimatedRenderInstance> instance = MakePooled<CAnimatedRenderInstance>()) {
    instance->CreateLock();
    instance->castsShadow = false;
    door.ReplaceRenderInstance(std::move(instance));
  }
  CVideoManager& video = GameServices::Video();
  const std::int32_t mesh = video.LoadAnimation(door, meshFile, 0, -1);
  // Fetched again from the door because the pointer above was moved away; it can be null, and the
  // steps below allow for that.
  CAnimatedRenderInstance* const instance = Instance(door);
  if (instance != nullptr) {
    instance->meshIndex = mesh;
    instance->ambient = {1, 1, 1, 1};
    instance->translucent = false;
    instance->visible = true;
  }
  CAnimationClip* const clip = video.GetAnimationClipIndex(mesh, 0);
  controller.Init(clip);
  controller.SetAnimation(clip);
  CObjectRegistry& registry = GameServices::Registry();
  if (instance != nullptr) {
    registry.AddAnimatedInstance(&door, instance);
  }
  registry.AddObject(&door);
}

namespace {

// Puts the clip at `time` (wrapped into the clip) and samples it without advancing.
void Hold(IAnimatedObject& door, CAnimationController& controller, double time) {
  if (CAnimationInstance* const current = controller.Current()) {
    current->time = time;
    current->WrapTime();
  }
  controller.Update(0.0f, World(door));
}

} // namespace

Move Step(IAnimatedObject& door, CAnimationController& controller, bool open, float& amount, float dt) {
  if (open) {
    // With the amount at 0.46, 0.46 + 0.05 is past 0.5, so the door snaps to 0.5 and holds; at 0.3
    // it still moves by `dt`.
    if (amount + kSnap < kOpenAmount) {
      amount += dt;
      controller.Update(dt, World(door));
      return Move::Opening;
    }
    amount = kOpenAmount;
    Hold(door, controller, kOpenAmount);
    return Move::Open;
  }
  if (amount - kSnap < 0.0f) {
    amount = 0.0f;
    Hold(door, controller, 0.0);
    return Move::Closed;
  }
  amount -= dt;
  controller.Update(dt, World(door));
  return Move::Closing;
}

void CopyPose(IAnimatedObject& door, const CAnimationController& controller) {
  CAnimatedRenderInstance* const instance = Instance(door);
  if (instance == nullptr) {
    return;
  }
  const auto& pose = controller.Output();
  // The shorter of the two sizes bounds the copy, so neither array is overrun when the bone counts
  // differ.
  const std::size_t count = std::min(pose.size(), instance->palette.size());
  for (std::size_t i = 0; i < count; ++i) {
    instance->palette[i] = pose[i].combined;
  }
}

} // namespace leveldoor
