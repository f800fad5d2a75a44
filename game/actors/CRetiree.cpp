#include "game/actors/CRetiree.h"

#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CVideoManager.h"
#include "game/actors/CEndline.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/IWaveState.h"
#include "game/actors/RetireeLinks.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/WaveStates.h"

#include <algorithm>

namespace {

// The walking clip of each kind, the first of its clips: it makes the mesh.
const char* WalkClipOf(std::int32_t kind) {
  switch (kind) {
  case CRetiree::kWaddler:
    return "../resources/meshes/WaddlerWalk.meb";
  case CRetiree::kWalker:
    return "../resources/meshes/WalkerWalk.meb";
  case CRetiree::kWheeler:
    return "../resources/meshes/WheelerWalk.meb";
  default:
    return nullptr;
  }
}

CAnimatedRenderInstance* AnimatedInstance(IGameObject& object) {
  return static_cast<CAnimatedRenderInstance*>(object.GetRenderInstance());
}

void CopyPose(IGameObject& object, const CAnimationController& controller) {
  CAnimatedRenderInstance* const instance = AnimatedInstance(object);
  if (instance == nullptr) {
    return;
  }
  const auto& pose = controller.Output();
  const std::size_t count = std::min(pose.size(), instance->palette.size());
  for (std::size_t i = 0; i < count; ++i) {
    instance->palette[i] = pose[i].combined;
  }
}

} // namespace

float CRetiree::CollisionRadiusOf(std::int32_t kind) {
  switch (kind) {
  case kWaddler:
    return 9.0f;
  case kWalker:
    return 18.0f;
  case kWheeler:
    return 11.0f;
  default:
    return 0.0f;
  }
}

CRetiree::CRetiree(std::int32_t kind, bool preview, bool outsidePlay, const CMatrix& world)
    : kind_(kind), radius_(CollisionRadiusOf(kind)), preview_(preview), outsidePlay_(outsidePlay),
      fallbackWorld_(world) {
  SetType(GameObjectType::Retiree);
  if (PoolPtr<CAnimatedRenderInstance> instance = MakePooled<CAnimatedRenderInstance>()) {
    instance->CreateLock();
    instance->world = world;
    ReplaceRenderInstance(std::move(instance));
  }
  if (preview_) {
    return;
  }
  CAnimatedRenderInstance* const instance = AnimatedInstance(*this);
  const char* const clipFile = WalkClipOf(kind_);
  if (instance != nullptr && clipFile != nullptr) {
    CVideoManager& video = GameServices::Video();
    instance->meshIndex = video.LoadAnimation(*this, clipFile, 0, -1);
    instance->ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    instance->translucent = false;
    instance->visible = true;
    CAnimationClip* const clip = video.GetAnimationClipIndex(instance->meshIndex, 0);
    controller_.Init(clip);
    controller_.SetAnimation(clip);
    controller_.Update(0.0f, World());
    CopyPose(*this, controller_);
    GameServices::Registry().AddAnimatedInstance(this, instance);
  }
  SetState(kWalking);
  if (!outsidePlay_) {
    if (IWaveState* const wave = CurrentWaveState()) {
      endline_ = &wave->Endline();
      endline_->AddRetiree(this);
    }
  }
}

CRetiree::~CRetiree() {
  NotifyRetireeRemoved(*this);
  if (!preview_) {
    GameServices::Registry().RemoveAnimatedInstance(this);
  }
  // No record of the end line may outlive its retiree.
  if (endline_ != nullptr) {
    endline_->RemoveRetiree(this);
  }
}

void CRetiree::Update(float frameTime) {
  if (controller_.Current() != nullptr) {
    controller_.Update(frameTime, World());
    CopyPose(*this, controller_);
  }
}

void CRetiree::SetState(std::int32_t state) {
  previousState_ = state_;
  state_ = state;
}

void CRetiree::GetBody(Capsule& out) const {
  const CMatrix& world = World();
  out.bottom = CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
  out.top = CVector3(world.m[3][0], world.m[3][1] + kBodyHeight, world.m[3][2]);
  out.radius = radius_;
}

CMatrix& CRetiree::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

const CMatrix& CRetiree::World() const {
  const CRenderInstance* const instance = const_cast<CRetiree*>(this)->GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

void CRetiree::Remove() {
  CObjectRegistry& registry = GameServices::Registry();
  const auto& objects = registry.Objects();
  if (std::find(objects.begin(), objects.end(), this) == objects.end()) {
    return;
  }
  registry.RemoveAnimatedInstance(this);
  registry.RemoveRenderInstance(this);
  registry.DestroyObject(this);
  // The retiree is gone: only the play state is touched from here on.
  if (IPlayWaveState* const play = PlayWaveState()) {
    play->RetireeRemoved();
  }
}

void CRetiree::Forget(const IGameObject& object) {
  if (distraction_ == &object) {
    distraction_ = nullptr;
  }
  if (food_ == &object) {
    food_ = nullptr;
  }
}

void ForgetInEveryRetiree(const IGameObject& object) {
  for (IGameObject* const live : GameServices::Registry().Objects()) {
    if (live != nullptr && live->GetType() == GameObjectType::Retiree) {
      static_cast<CRetiree*>(live)->Forget(object);
    }
  }
}
