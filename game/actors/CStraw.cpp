#include "game/actors/CStraw.h"

#include "engine/base/GameServices.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CVideoManager.h"

#include <algorithm>

CStraw::CStraw() {
  if (PoolPtr<CAnimatedRenderInstance> instance = MakePooled<CAnimatedRenderInstance>()) {
    instance->CreateLock();
    ReplaceRenderInstance(std::move(instance));
  }
  CVideoManager& video = GameServices::Video();
  const std::int32_t mesh = video.LoadAnimation(*this, kMesh, 0, -1);
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->meshIndex = mesh;
    instance->visible = false;
  }
  if (mesh != -1) {
    video.SetMeshTexture(mesh, video.LoadTexture(kTexture));
  }
  CAnimationClip* const clip = video.GetAnimationClipIndex(mesh, 0);
  controller_.Init(clip);
  controller_.SetAnimation(clip);
}

CAnimatedRenderInstance* CStraw::Instance() {
  return static_cast<CAnimatedRenderInstance*>(GetRenderInstance());
}

void CStraw::Start() {
  if (CAnimationInstance* const current = controller_.Current()) {
    controller_.SetAnimation(current->clip);
  }
  playing_ = true;
}

void CStraw::Hold() {
  if (CAnimationInstance* const current = controller_.Current()) {
    current->time -= 0.05;
    current->WrapTime();
  }
  playing_ = false;
}

void CStraw::Place(const CMatrix& ownerMatrix, float frameTime) {
  CAnimatedRenderInstance* const instance = Instance();
  if (instance == nullptr) {
    return;
  }
  CMatrix world = ownerMatrix;
  world.RotateX(0.7f);
  world.RotateY(1.2f);
  world.RotateZ(1.1f);
  world.Translate(0.0f, 0.0f, -3.0f);
  instance->world = world;
  // Held still and out of sight, its pose is seen by no pass: a held clip's time moves
  // nowhere and the pose is a function of that time and the matrix alone, so it is
  // worked out the frame it shows again, as it would have been every frame till then.
  // (Its place above is kept: the frame's lists sort by it, seen or not.)
  if (controller_.Current() == nullptr || (!playing_ && !instance->visible)) {
    return;
  }
  controller_.Update(playing_ ? frameTime : 0.0f, world);
  const auto& pose = controller_.Output();
  const std::size_t count = std::min(pose.size(), instance->palette.size());
  for (std::size_t i = 0; i < count; ++i) {
    instance->palette[i] = pose[i].combined;
  }
}
