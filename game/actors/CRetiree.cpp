#include "game/actors/CRetiree.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/CCamera.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CEndline.h"
#include "game/actors/CRetireeSombrero.h"
#include "game/actors/CStraw.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/IRetireeHero.h"
#include "game/actors/IWaveState.h"
#include "game/actors/RetireeKinds.h"
#include "game/actors/RetireeLinks.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/WaveStates.h"
#include "game/level/CLevelCollision.h"
#include "game/level/LevelQuadTree.h"
#include "platform/system/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Every retiree alive, made or not in the registry: the links between retirees (the
// line tail, the leaders) are dropped through it when one goes.
std::vector<CRetiree*>& LiveRetirees() {
  static std::vector<CRetiree*> live;
  return live;
}

CRetiree* g_lineTail = nullptr;

CAnimatedRenderInstance* AnimatedInstance(IGameObject& object) {
  return static_cast<CAnimatedRenderInstance*>(object.GetRenderInstance());
}

// An attached effect made from its template, owned by the retiree; null when it could
// not be made (no library, no room) or is not of the class the retiree drives.
template <class Effect> Effect* MakeEffect(const CMatrix& world, std::int32_t templateIndex) {
  IEffect* const made =
      CEffectLibrary::GetInstance().CreateEffect(world, templateIndex, CEffectLibrary::kCallerOwns);
  if (made == nullptr) {
    return nullptr;
  }
  if (auto* const effect = dynamic_cast<Effect*>(made)) {
    if (CRenderInstance* const instance = effect->GetRenderInstance()) {
      instance->visible = false;
    }
    return effect;
  }
  GameServices::Registry().RemoveRenderInstance(made);
  PoolDelete(made);
  return nullptr;
}

void DropEffect(IGameObject* effect) {
  if (effect != nullptr) {
    GameServices::Registry().RemoveRenderInstance(effect);
    PoolDelete(effect);
  }
}

void SetVisible(IGameObject* object, bool visible) {
  if (object != nullptr) {
    if (CRenderInstance* const instance = object->GetRenderInstance()) {
      instance->visible = visible;
    }
  }
}

bool IsVisible(IGameObject* object) {
  if (object == nullptr) {
    return false;
  }
  const CRenderInstance* const instance = object->GetRenderInstance();
  return instance != nullptr && instance->visible;
}

// The pose matrix of a joint: the animated bone matrix without the bone's bind-pose
// inverse. Null when the pose has no such joint.
bool JointMatrix(const CAnimationController& controller, std::int32_t joint, CMatrix& out) {
  const CAnimationInstance* const current = controller.Current();
  const auto& pose = controller.Output();
  if (current == nullptr || current->clip == nullptr || joint < 0 ||
      static_cast<std::size_t>(joint) >= pose.size()) {
    return false;
  }
  const auto& offsets = current->clip->boneOffsets;
  if (static_cast<std::size_t>(joint) < offsets.size()) {
    const CMatrix offset(offsets[static_cast<std::size_t>(joint)]);
    out = offset.InverseOrIdentity().Times(pose[static_cast<std::size_t>(joint)].combined);
  } else {
    out = pose[static_cast<std::size_t>(joint)].combined;
  }
  return true;
}

CMatrix RotationY(float angle) {
  CMatrix m;
  plat::gfx::MatrixRotationY(&m, angle);
  return m;
}

} // namespace

CRetiree* CRetiree::LineTail() {
  return g_lineTail;
}

void CRetiree::SetLineTail(CRetiree* retiree) {
  g_lineTail = retiree;
}

float CRetiree::CollisionRadiusOf(std::int32_t kind) {
  return IsValidKind(kind) ? KindTable(kind).radius : 0.0f;
}

float CRetiree::WalkSpeedOf(std::int32_t kind, bool hyper) {
  return IsValidKind(kind) ? (hyper ? KindTable(kind).hyperSpeed : KindTable(kind).walkSpeed) : 0.0f;
}

float CRetiree::HurrySpeedOf(std::int32_t kind, bool hyper) {
  return IsValidKind(kind) ? (hyper ? KindTable(kind).hyperSpeed : KindTable(kind).hurrySpeed) : 0.0f;
}

CRetiree* CRetiree::Create(std::int32_t kind, bool preview, bool outsidePlay, const CMatrix& world) {
  if (!IsValidKind(kind)) {
    return nullptr;
  }
  CRetiree* const retiree = PoolNew<CRetiree>(kind, preview, outsidePlay, world);
  if (retiree != nullptr && !retiree->Built()) {
    PoolDelete(retiree);
    return nullptr;
  }
  return retiree;
}

CRetiree::CRetiree(std::int32_t kind, bool preview, bool outsidePlay, const CMatrix& world)
    : collision_(CLevelCollision::GetInstance()), kind_(kind), outsidePlay_(outsidePlay), preview_(preview),
      fallbackWorld_(world) {
  facing_.SetIdentity();
  turnTarget_.SetIdentity();
  // The engine's containers raise when the pool is out of room: half made, the retiree
  // would stay registered as a listener and in the maps after its memory went back.
  try {
    Build(world);
  } catch (const CPoolBadAlloc&) {
    built_ = false;
  }
  LevelQuadTree::ReserveQueryRoom(wallScratch_);
}

void CRetiree::Build(const CMatrix& world) {
  LiveRetirees().push_back(this);
  if (PoolPtr<CAnimatedRenderInstance> instance = MakePooled<CAnimatedRenderInstance>()) {
    instance->CreateLock();
    instance->world = world;
    ReplaceRenderInstance(std::move(instance));
  }
  SetType(GameObjectType::Retiree);

  CVideoManager& video = GameServices::Video();
  LoadClips(video);
  radius_ = CollisionRadiusOf(kind_);
  if (CAnimatedRenderInstance* const instance = AnimatedInstance(*this)) {
    instance->owner = this;
    instance->visible = true;
    if (kind_ == kWheeler) {
      instance->castsShadow = false;
    }
  }
  if (!preview_) {
    MakeAttachments(world);
  }

  CAnimationClip* const walk = ClipOf(kClipWalk);
  controller_.Init(walk);
  controller_.SetAnimation(walk);
  currentClip_ = kClipWalk;
  if (walk != nullptr) {
    AnimationStep(0.0f);
  }

  if (preview_) {
    return;
  }
  // The instance goes into the map only now: the first load of the mesh gave it a
  // fresh one, and an entry made before would keep the old.
  if (CAnimatedRenderInstance* const instance = AnimatedInstance(*this)) {
    GameServices::Registry().AddAnimatedInstance(this, instance);
  }
  CEventSystem* const events = CEventSystem::GetInstance();
  events->RegisterListener(kDizzyEvent, this);
  events->RegisterListener(kIgnoredEvent13, this);
  bubble_ = MakeEffect<CThoughtBubbleEffect>(World(), 10);
  SetState(kWalking);
  soundObject_ = CSoundManager::GetInstance().RegisterGameObject();
  hasSoundObject_ = true;
  SetSoundID(soundObject_);
  if (!outsidePlay_) {
    events->RegisterListener(kHeroNudgeEvent, this);
    events->RegisterListener(kHurryEvent, this);
    events->RegisterListener(kIgnoredEvent27, this);
    if (IWaveState* const wave = CurrentWaveState()) {
      endline_ = &wave->Endline();
      endline_->AddRetiree(this);
    }
  }
}

void CRetiree::LoadClips(CVideoManager& video) {
  if (!IsValidKind(kind_)) {
    return;
  }
  const RetireeKind& table = KindTable(kind_);
  for (const std::int32_t slot : kClipLoadOrder) {
    const char* const name = table.clips[static_cast<std::size_t>(slot)];
    if (name == nullptr) {
      continue;
    }
    const std::string path = std::string("../resources/meshes/") + name + ".meb";
    if (slot == kClipWalk) {
      meshIndex_ = video.LoadAnimation(*this, path, slot, -1);
      if (meshIndex_ == -1) {
        return; // without the mesh no later clip has anything to join
      }
    } else {
      video.LoadAnimation(*this, path, slot, meshIndex_);
    }
  }
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->meshIndex = meshIndex_;
  }
}

void CRetiree::MakeAttachments(const CMatrix& world) {
  CObjectRegistry& registry = GameServices::Registry();
  CVideoManager& video = GameServices::Video();
  if (kind_ == kWheeler) {
    straw_ = PoolNew<CStraw>();
    if (straw_ != nullptr) {
      if (CAnimatedRenderInstance* const instance = straw_->Instance()) {
        registry.AddAnimatedInstance(straw_, instance);
      }
    }
  }
  const std::int32_t markerTemplate = IsValidKind(kind_) ? KindTable(kind_).markerTemplate : 7;
  marker_ = MakeEffect<CFloorDecalEffect>(world, markerTemplate);

  sombrero_ = PoolNew<CRetireeSombrero>();
  if (sombrero_ != nullptr) {
    if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
      instance->CreateLock();
      sombrero_->ReplaceRenderInstance(std::move(instance));
    }
    video.LoadMesh(*sombrero_, CRetireeSombrero::kMesh, false);
    // Read again: the first load of the file handed the hat a fresh instance.
    if (CRenderInstance* const instance = sombrero_->GetRenderInstance()) {
      instance->world.SetIdentity();
      instance->visible = false;
      registry.AddRenderInstance(sombrero_, instance);
    }
  }

  CMatrix stunWorld = world;
  stunWorld.m[3][1] = IsValidKind(kind_) ? KindTable(kind_).headHeight : 0.0f;
  stun_ = MakeEffect<CGeometryEffect>(stunWorld, 16);
}

void CRetiree::ReleaseAttachments() {
  CObjectRegistry& registry = GameServices::Registry();
  DropEffect(marker_);
  marker_ = nullptr;
  if (sombrero_ != nullptr) {
    registry.RemoveRenderInstance(sombrero_);
    PoolDelete(sombrero_);
    sombrero_ = nullptr;
  }
  DropEffect(stun_);
  stun_ = nullptr;
  DropEffect(bubble_);
  bubble_ = nullptr;
  if (straw_ != nullptr) {
    registry.RemoveAnimatedInstance(straw_);
    PoolDelete(straw_);
    straw_ = nullptr;
  }
}

CRetiree::~CRetiree() {
  NotifyRetireeRemoved(*this);
  auto& live = LiveRetirees();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // The sombrero line closes up behind the one that goes; without the wearer (who
  // follows nobody) it breaks up.
  for (CRetiree* const other : live) {
    if (other->leader_ == this) {
      other->leader_ = leader_;
    }
  }
  if (state_ == kSombrero) {
    g_lineTail = nullptr;
  } else if (g_lineTail == this) {
    g_lineTail = leader_;
  }

  if (whistleSound_) {
    PostSound(kWhistleStunEndSound);
  }
  if (stunSound_) {
    PostSound(kStunEndSound);
  }
  if (state_ == kEating && kind_ != kWheeler) {
    PostSound(kEatingStopSound);
  }
  if (state_ == kSombrero) {
    PostSound(kSombreroStopSound);
  }
  ReleaseAttachments();
  CObjectRegistry& registry = GameServices::Registry();
  if (!preview_) {
    registry.RemoveAnimatedInstance(this);
    CEventSystem* const events = CEventSystem::GetInstance();
    for (const std::int32_t type :
         {kDizzyEvent, kIgnoredEvent13, kHeroNudgeEvent, kHurryEvent, kIgnoredEvent27}) {
      events->UnregisterListener(type, this);
    }
  }
  // No record of the end line may outlive its retiree: the end line it joined, whatever
  // state is on top now.
  if (endline_ != nullptr) {
    endline_->RemoveRetiree(this);
  }
  if (hasSoundObject_) {
    CSoundManager::GetInstance().UnregisterGameObject(soundObject_);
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
  for (CRetiree* const retiree : LiveRetirees()) {
    retiree->Forget(object);
  }
}

void CRetiree::HandleEvent(const GameEvent& event) {
  switch (event.type) {
  case kDizzyEvent:
    SetState(kDizzy);
    return;
  case kHurryEvent:
    SetState(kHurrying);
    return;
  case kHeroNudgeEvent:
    break;
  default:
    return;
  }
  if (state_ == kLeaving || state_ == kElectrocuted || event.data == 0) {
    return;
  }
  auto* const heroObject = reinterpret_cast<IGameObject*>(event.data);
  auto* const hero = dynamic_cast<IRetireeHero*>(heroObject);
  if (hero == nullptr) {
    return;
  }
  Capsule heroBody;
  hero->GetBody(heroBody);
  const CMatrix& heroWorld = hero->HeroWorld();
  const CVector3 heroPosition(heroWorld.m[3][0], heroWorld.m[3][1], heroWorld.m[3][2]);
  const CVector3 toRetiree = Position() - heroPosition;
  if (!(toRetiree.Length() < heroBody.radius + radius_ + 10.0f)) {
    return;
  }
  const CVector3 heroFacing(heroWorld.m[2][0], heroWorld.m[2][1], heroWorld.m[2][2]);
  // At the hero's own spot there is no direction: the angle is 0, not the 90 degrees
  // a zero vector's dot product would read as.
  float degrees = 0.0f;
  if (toRetiree.Length() > 0.0f && heroFacing.Length() > 0.0f) {
    degrees = AcosFloat(CVector3::Dot(heroFacing.GetNormalized(), toRetiree.GetNormalized())) * 57.29578f;
  }
  turnAngle_ = degrees;
  nudgeRate_ = degrees * 0.05f;
  if (std::fabs(degrees) < 20.0f) {
    facing_ = heroWorld;
    const CVector3 own = Position();
    facing_.m[3][0] = own.x;
    facing_.m[3][1] = own.y;
    facing_.m[3][2] = own.z;
    turnDuration_ = std::fabs(degrees) * 0.01f;
    hero->SetTargetRetiree(this);
    SetVisible(stun_, false);
    SetState(kTurnedByHero);
  }
}

CVector3 CRetiree::Position() const {
  const CMatrix& world = World();
  return CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
}

void CRetiree::GetBody(Capsule& out) const {
  // Written field by field: the movement step asks for bodies by the thousand a frame,
  // and a vector's assignment is a call of its own.
  const CVector3 position = Position();
  out.bottom.x = position.x;
  out.bottom.y = position.y;
  out.bottom.z = position.z;
  out.top.x = position.x;
  out.top.y = position.y + kBodyHeight;
  out.top.z = position.z;
  out.radius = radius_;
}

bool CRetiree::InWorld() const {
  const auto& objects = GameServices::Registry().Objects();
  return std::find(objects.begin(), objects.end(), this) != objects.end();
}

void CRetiree::Remove() {
  if (!InWorld()) {
    return;
  }
  CObjectRegistry& registry = GameServices::Registry();
  registry.RemoveAnimatedInstance(this);
  registry.RemoveRenderInstance(this);
  // Read before it goes. Only the wave's own are in its count: one a script made, lost
  // or saved, took one of the wave's places, and the wave failed with all of its own
  // still to save, or ended with one of them still walking.
  const bool counted = !outOfWave_;
  registry.DestroyObject(this);
  // The retiree is gone: only the play state is touched from here on.
  IPlayWaveState* const play = PlayWaveState();
  if (counted && play != nullptr) {
    play->RetireeRemoved();
  }
}

CAnimationClip* CRetiree::ClipOf(std::int32_t slot) const {
  if (meshIndex_ == -1 || slot < 0 || slot >= kClipSlots) {
    return nullptr;
  }
  return GameServices::Video().GetAnimationClipIndex(meshIndex_, slot);
}

float CRetiree::ClipLength(std::int32_t slot) const {
  const CAnimationClip* const clip = ClipOf(slot);
  return clip != nullptr ? static_cast<float>(clip->length) : 0.0f;
}

void CRetiree::PlayAnimation(std::int32_t slot, float blend) {
  if (slot == currentClip_) {
    return;
  }
  CAnimationClip* const clip = ClipOf(slot);
  if (clip == nullptr) {
    return; // its file never loaded: the current clip plays on
  }
  if (blend <= 0.0f || (blend < 0.1f && kind_ == kWheeler)) {
    controller_.SetAnimation(clip);
  } else {
    controller_.BlendTo(std::max(blend, 0.1f), clip);
  }
  currentClip_ = slot;
  animationTime_ = 0.0;
}

void CRetiree::SetThoughtIcon(std::int32_t icon) {
  if (icon == icon_ && !bubbleFading_) {
    return;
  }
  if (icon < 0 || icon >= kIconCount) {
    plat::ShowMessageBox("Error", "Thought bubble error: index out of range", plat::kMessageBoxOk);
  } else {
    icon_ = icon;
    if (bubble_ != nullptr) {
      bubble_->SelectEntry(static_cast<std::uint32_t>(icon));
    }
  }
  if (bubble_ != nullptr) {
    SetVisible(bubble_, true);
    bubble_->SetAlpha(0);
  }
  bubbleTimer_ = 6.0f;
  bubbleFading_ = false;
}

void CRetiree::FadeThoughtBubble() {
  bubbleFading_ = true;
  if (bubbleTimer_ > 3.0f) {
    bubbleTimer_ = 3.0f;
  }
}

bool CRetiree::TurnTowards(float duration, float frameTime, const CMatrix& target) {
  if (!(turnClock_ < duration)) {
    moveVector_ = CVector3(0.0f, 0.0f, 0.0f);
    return false;
  }
  turnClock_ += frameTime;
  CMatrix& world = World();
  plat::gfx::Quat from;
  plat::gfx::Quat to;
  plat::gfx::QuaternionRotationMatrix(&from, world);
  plat::gfx::QuaternionNormalize(&from, from);
  turnStart_ = from;
  plat::gfx::QuaternionRotationMatrix(&to, target);
  plat::gfx::QuaternionNormalize(&to, to);
  const float fraction = std::clamp(turnClock_ / duration, 0.0f, 1.0f);
  plat::gfx::Quat turned;
  plat::gfx::QuaternionSlerp(&turned, from, to, fraction);
  const float length =
      std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z + turned.w * turned.w);
  // A matrix without a rotation (a zero world) gives no orientation to turn from: the
  // world keeps what it has rather than take NaN.
  if (!std::isfinite(length) || length < 1e-6f) {
    return true;
  }
  CMatrix rotation;
  plat::gfx::MatrixRotationQuaternion(&rotation, turned);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      world.m[r][c] = rotation.m[r][c];
    }
    world.m[r][3] = 0.0f;
  }
  world.m[3][3] = 1.0f;
  return true;
}

void CRetiree::PlaySoundCode(std::int32_t code) const {
  CSoundManager::GetInstance().PlayEventOnObject(
      hasSoundObject_ ? soundObject_ : CSoundManager::GetInstance().DefaultGameObject(), code);
}

void CRetiree::PostSound(std::uint32_t eventId) const {
  ISoundEngineApi* const engine = GameServices::Installed().soundEngine;
  if (engine == nullptr) {
    return;
  }
  const std::uint32_t object =
      hasSoundObject_ ? soundObject_ : CSoundManager::GetInstance().DefaultGameObject();
  engine->PostEvent(eventId, object);
}

void CRetiree::Update(float frameTime) {
  if (preview_) {
    AnimationStep(frameTime);
    return;
  }
  // 1. The top-down view shows the floor marker in place of the retiree.
  CMatrix& world = World();
  const bool topDown = CCamera::GetInstance().GetMode() == CCamera::kTopDown;
  if (marker_ != nullptr) {
    if (CRenderInstance* const instance = marker_->GetRenderInstance()) {
      if (topDown) {
        instance->world.m[3][0] = world.m[3][0];
        instance->world.m[3][1] = 50.0f;
        instance->world.m[3][2] = world.m[3][2];
      }
      instance->visible = topDown;
    }
  }
  SetVisible(this, !topDown);
  world.m[3][1] = 0.0f;
  world.m[3][3] = 1.0f;
  // 2.
  UpdateSoundPosition();
  // 3.
  if (stateTimer_ > 0.0f) {
    stateTimer_ -= frameTime;
  }
  // Hurrying and the sombrero count their second timer down themselves; in any other
  // state it runs out here, or a hurry cut short would keep distractions away for good.
  if (state_ != kHurrying && state_ != kSombrero && secondTimer_ > 0.0f) {
    secondTimer_ -= frameTime;
  }
  // 4.
  UpdateBubble(frameTime);
  // 5.
  if (bumpSoundTimer_ > 0.0f) {
    bumpSoundTimer_ -= frameTime;
  }
  // 6.
  UpdateHyper(frameTime);
  // 7. States 9 and 15 end here (and may have removed the retiree).
  const std::int32_t state = state_;
  UpdateState(frameTime);
  if (state == kElectrocuted || state == kRemoved) {
    return;
  }
  // 8 to 10.
  AnimationStep(frameTime);
  PlaceStraw(frameTime);
  PlaceSombrero();
  // 11.
  MoveAndCollide(frameTime);
  // 12.
  if (distraction_ == nullptr && food_ == nullptr) {
    marked_ = false;
  }
  // 13 and 14.
  PlaceMarkerAndBubble(frameTime);
}

void CRetiree::UpdateBubble(float frameTime) {
  if (!IsVisible(bubble_)) {
    return;
  }
  if (bubbleFading_ || bubbleTimer_ > 3.0f) {
    if (bubbleTimer_ > 0.0f) {
      bubbleTimer_ -= frameTime;
    }
  } else {
    bubbleTimer_ = 3.0f;
  }
  if (bubbleTimer_ <= 0.0f) {
    SetVisible(bubble_, false);
    bubbleTimer_ = 0.0f;
    icon_ = -1;
    return;
  }
  if (bubbleTimer_ <= 3.0f && bubbleFading_) {
    bubble_->SetAlpha(
        static_cast<std::uint32_t>(std::lround(std::min(bubbleTimer_ / 3.0f * 255.0f, 255.0f))));
    // The even icons below 14 have a fading twin right after them.
    if (icon_ >= 0 && icon_ < 14 && icon_ % 2 == 0) {
      ++icon_;
      bubble_->SelectEntry(static_cast<std::uint32_t>(icon_));
    }
  } else if (bubbleTimer_ > 3.0f) {
    bubble_->SetAlpha(
        static_cast<std::uint32_t>(std::lround((1.0f - (bubbleTimer_ - 3.0f) / 3.0f) * 255.0f)));
  } else {
    bubble_->SetAlpha(255);
  }
}

void CRetiree::UpdateHyper(float frameTime) {
  // Eating holds the hyper time where eating set it.
  if (hyperTimer_ <= 0.0f || state_ == kEating) {
    return;
  }
  hyperTimer_ -= frameTime;
  if (hyperTimer_ <= 3.0f) {
    FadeThoughtBubble();
  }
  if (hyperTimer_ <= 0.0f) {
    if (state_ == kWalking) {
      velocity_.z = WalkSpeedOf(kind_, false);
    } else if (state_ == kHurrying) {
      velocity_.z = HurrySpeedOf(kind_, false);
    }
    if (state_ != kIdle) {
      SetThoughtIcon(16);
    }
  }
}

void CRetiree::AnimationStep(float frameTime) {
  float step = frameTime;
  if (currentClip_ == kClipWalk) {
    step = frameTime * WalkClipRate(kind_, velocity_.z);
  } else if (currentClip_ == kClipShock) {
    step = frameTime * 10.0f;
  }
  animationTime_ += step;
  CAnimatedRenderInstance* const instance = AnimatedInstance(*this);
  if (controller_.Current() != nullptr) {
    controller_.Update(step, World());
    if (instance != nullptr) {
      const auto& pose = controller_.Output();
      const std::size_t count = std::min(pose.size(), instance->palette.size());
      for (std::size_t i = 0; i < count; ++i) {
        instance->palette[i] = pose[i].combined;
      }
    }
  }
  if (straw_ != nullptr) {
    const bool eatStarted =
        currentClip_ == kClipEatStart && animationTime_ > ClipLength(kClipEatStart) * 0.25;
    SetVisible(straw_, eatStarted || currentClip_ == kClipEatIdle);
  }
}

void CRetiree::PlaceStraw(float frameTime) {
  if (straw_ == nullptr) {
    return;
  }
  CMatrix placed = World();
  CMatrix joint;
  if (controller_.Current() != nullptr &&
      JointMatrix(controller_, FindJointByName(*controller_.Current(), "joint108"), joint)) {
    CMatrix turn;
    turn.SetIdentity();
    turn.RotateY(std::numbers::pi_v<float>);
    turn.RotateZ(std::numbers::pi_v<float> / 2.0f);
    turn.RotateX(std::numbers::pi_v<float> / 2.0f);
    placed = turn.Times(joint).Times(World());
  }
  straw_->Place(placed, frameTime);
}

void CRetiree::PlaceSombrero() {
  if (sombrero_ == nullptr || !IsValidKind(kind_)) {
    return;
  }
  CRenderInstance* const instance = sombrero_->GetRenderInstance();
  if (instance == nullptr) {
    return;
  }
  CMatrix joint;
  // A joint the mesh lacks leaves the hat at the retiree's own matrix.
  if (controller_.Current() == nullptr ||
      !JointMatrix(controller_, FindJointByName(*controller_.Current(), KindTable(kind_).headJoint), joint)) {
    instance->world = World();
    return;
  }
  CMatrix placed = RotationY(std::numbers::pi_v<float>).Times(joint).Times(World());
  switch (kind_) {
  case kWaddler:
    placed.Translate(0.0f, -1.0f, 0.5f);
    break;
  case kWalker:
    placed.RotateX(0.15f);
    placed.RotateY(0.15f);
    placed.RotateZ(0.3f);
    placed.Translate(0.0f, 7.5f, 3.0f);
    break;
  default:
    placed.Translate(0.0f, -2.0f, 0.0f);
    break;
  }
  instance->world = placed;
}

void CRetiree::PlaceMarkerAndBubble(float frameTime) {
  if (marker_ != nullptr) {
    marker_->Update(frameTime);
  }
  if (bubble_ == nullptr || !IsValidKind(kind_)) {
    return;
  }
  CRenderInstance* const instance = bubble_->GetRenderInstance();
  if (instance == nullptr) {
    return;
  }
  instance->world = World();
  bubble_->Update(frameTime);
  instance->world.m[3][1] += KindTable(kind_).headHeight;
  if (CCamera::GetInstance().GetMode() == CCamera::kTopDown) {
    instance->world.m[3][2] += kind_ == kWaddler ? 53.0f : 48.0f;
    bubble_->SetSize(25.0f, 25.0f);
  } else {
    bubble_->SetSize(5.0f, 5.0f);
  }
}
