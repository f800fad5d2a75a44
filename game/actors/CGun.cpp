/*
 * Turns mouse input into a gun that is drawn, aimed and fired, and traces the cup's flight before
 * the shot. The update that takes the joint matrix runs the timers, then the input, then the
 * preview, and last places the model in the hand. Firing only starts a clip; the bullet is made
 * later, when the fire event reaches HandleEvent, and until then the owner's gun still counts as
 * drawn. The aim reaches the dots through the stored launch speed. Without an owner, neither input
 * nor the fire event has an effect.
 */
#include "game/actors/CGun.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CCamera.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CRur.h"
#include "game/actors/CTapiocaBullet.h"
#include "game/actors/LiveObjects.h"
#include "game/actors/WaveStates.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CollisionMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159274f;

CVector3 Translation(const CMatrix& m) {
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void SetTranslationOf(CMatrix& m, const CVector3& p) {
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
}

void SetRow(CMatrix& m, int row, const CVector3& v) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
  m.m[row][3] = 0.0f;
}

} // namespace

CGun::CGun() {
  fallbackWorld_.SetIdentity();
  // The engine's containers raise when the pool is out of room: the gun then stays as
  // far as it got (its destructor undoes every step).
  try {
    // If the exception left the constructor, C++ would not run the destructor, and the listener
    // entry and sound object made so far would stay behind.
    Build();
  } catch (const CPoolBadAlloc&) {
  }
}

void CGun::Build() {
  if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
    instance->CreateLock();
    ReplaceRenderInstance(std::move(instance));
  }
  CreateDebugSphere(1.0f);
  CEventSystem::GetInstance()->RegisterListener(kFireEvent, this);
  soundObject_ = CSoundManager::GetInstance().RegisterGameObject();
  SetSoundID(soundObject_);

  const CRenderInstance* const sphere = GetRenderInstance();
  // Read before LoadMesh below, whose first load replaces this instance: the dots keep the sphere
  // while the gun gets its own mesh.
  const std::int32_t sphereMesh = sphere != nullptr ? sphere->meshIndex : -1;
  for (std::int32_t i = 0; i < kDotCount; ++i) {
    CRenderInstance* const dot = Dot(i).GetRenderInstance();
    if (dot == nullptr) {
      continue;
    }
    dot->meshIndex = sphereMesh;
    dot->translucent = true;
    // Green falls along the path, so the dots run from yellow to nearly red at half alpha: dot 0
    // has green 1, dot 35 has 0.5, dot 69 about 0.014.
    dot->ambient = {1.0f, 1.0f - static_cast<float>(i) / 70.0f, 0.0f, 0.5f};
    dot->diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    dot->outlineGroup = 0;
    dot->visible = false;
  }

  GameServices::Video().LoadMesh(*this, kMesh, false);
  // The first load of the file handed the gun a fresh instance: it is read again.
  if (CRenderInstance* const own = GetRenderInstance()) {
    GameServices::Registry().AddRenderInstance(this, own);
  }

  CMatrix at = Dot(0).World();
  floorMarker_ = CEffectLibrary::GetInstance().CreateEffect(at, kFloorMarkerTemplate, 0);
  if (floorMarker_ != nullptr) {
    // The effect can go before the gun does, so its id is kept beside the pointer for FloorMarker
    // to check.
    floorMarkerId_ = floorMarker_->GetID();
    if (CRenderInstance* const marker = floorMarker_->GetRenderInstance()) {
      marker->visible = false;
    }
  }
}

CGun::~CGun() {
  CEventSystem::GetInstance()->UnregisterListener(kFireEvent, this);
  CSoundManager::GetInstance().UnregisterGameObject(soundObject_);
  // The render map must not keep pointers into a gun that is gone.
  CObjectRegistry& registry = GameServices::Registry();
  registry.RemoveRenderInstance(this);
  for (CTarget& dot : dots_) {
    registry.RemoveRenderInstance(&dot);
  }
}

IEffect* CGun::FloorMarker() const {
  return static_cast<IEffect*>(LiveObject(floorMarker_, floorMarkerId_));
}

CMatrix& CGun::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

void CGun::SetAim(float aim) {
  aim_ = aim;
  // A larger aim means a slower shot: aim 0 gives 1000, the upper limit of about 0.785 gives about
  // 372 and the lower one about 1628.
  launchSpeed_ = 1000.0f - 800.0f * aim;
}

void CGun::HandleEvent(const GameEvent& event) {
  if (event.type != kFireEvent || owner_ == nullptr) {
    return;
  }
  // Only its own hero's shot.
  if (event.data != 0 && event.data != reinterpret_cast<std::uintptr_t>(owner_)) {
    return;
  }
  // The gun is lowered before the bullet is made, so a shot lost to a full pool still ends the
  // drawn state.
  owner_->SetGunDrawn(false);
  if (CTapiocaBullet* const bullet = PoolNew<CTapiocaBullet>(*this)) {
    try {
      GameServices::Registry().AddObject(bullet);
    } catch (const CPoolBadAlloc&) {
      PoolDelete(bullet); // no room to keep it: no shot
    }
  }
}

void CGun::Update(const CMatrix& joint, float dt) {
  reload_ -= dt;
  cooldown_ -= dt;
  // Input comes before the preview: otherwise a gun put away this frame would already have had its
  // path traced and its dots placed.
  Trigger();
  if (owner_ != nullptr && owner_->GunDrawn()) {
    PreviewPath();
  }
  CMatrix world = joint;
  world.RotateY(kPi);
  world.RotateX(kPi / 2.0f);
  World() = world;
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->visible = true;
  }
}

void CGun::Trigger() {
  CGame& game = *CGame::GetInstance();
  if (owner_ == nullptr || !game.ControlsEnabled() || owner_->HeldRetiree() != nullptr ||
      owner_->InWaveEndAction() || CCamera::GetInstance().GetMode() == CCamera::kTopDown) {
    return;
  }
  const CInputManager& input = CInputManager::GetInstance();
  const bool right = input.MouseButtonPressed(1);
  const bool left = input.MouseButtonPressed(0);
  if (!owner_->GunDrawn()) {
    // The reload is tested only for drawing. Firing sets it to 5 and the shot lowers the gun, so
    // the next draw waits for it.
    const bool stateAllows = owner_->IsTutorialHero() || PlayStateOnTop();
    // Not while an item's clip plays: the item, already spent, has its effect at the
    // clip's moments, which the gun's clip would cut away.
    if (stateAllows && right && cooldown_ <= 0.0f && reload_ <= 0.0f &&
        owner_->SelectedItem() == CRur::kNoItem && !owner_->UsingItem()) {
      Draw();
    }
    return;
  }
  const CDIMouse* const mouse = input.Mouse();
  const float a = aim_ + static_cast<float>(mouse != nullptr ? mouse->Current().y : 0) / 500.0f;
  // A movement that would pass a limit is dropped whole, not cut to it: at aim 0.75, a mouse
  // movement of 50 (0.1) leaves 0.75.
  if (a >= -kMaxAim && a <= kMaxAim) {
    SetAim(a);
  }
  // The shot under way (the firing clip, then the shot posted for the next frame) is
  // the hero's: a put-away would cut the clip before it posts the shot, the reload
  // spent on nothing, and a second fire would sound a shot that makes no cup.
  const std::int32_t clip = owner_->CurrentClip();
  if (clip == CRur::kGunDrawClip || clip == CRur::kGunShootClip) {
    return;
  }
  // Drawing set the cooldown to 0.25, so the gun cannot fire until that has run out. With both
  // buttons pressed firing wins, because Fire sets the cooldown again and the left-button test
  // below then fails.
  if (right && cooldown_ <= 0.0f) {
    Fire();
  }
  if (left && cooldown_ <= 0.0f) {
    PutAway();
  }
}

void CGun::Draw() {
  owner_->SetGunDrawn(true);
  owner_->SetActionState(CRur::kGun);
  preview_ = true;
  ShowMarker(true);
  cooldown_ = kCooldown;
  aim_ = 0.0f;
  ShowDots(true);
  owner_->PlayAnimation(CRur::kGunReadyIdleClip, 0.1f);
}

void CGun::Fire() {
  cooldown_ = kCooldown;
  reload_ = kReload;
  owner_->PlayAnimation(CRur::kGunDrawClip, 0.1f);
  CSoundManager::GetInstance().PlayEvent(kFireSound);
  ShowMarker(false);
  // No ShowDots call is needed: the gun is still drawn, so PreviewPath follows in the same Update,
  // gives this flag to the dots it places and hides the rest.
  preview_ = false;
}

void CGun::PutAway() {
  owner_->PlayAnimation(CRur::kIdleClip, 0.1f);
  owner_->SetActionState(CRur::kFree);
  owner_->SetGunDrawn(false);
  cooldown_ = kCooldown;
  CCamera::GetInstance().SetMode(CCamera::kFollow);
  ShowMarker(false);
  ShowDots(false);
}

void CGun::Holster() {
  preview_ = false;
  if (owner_ != nullptr) {
    owner_->SetGunDrawn(false);
  }
  ShowMarker(false);
  ShowDots(false);
}

void CGun::ShowDots(bool visible, std::int32_t from) {
  for (std::int32_t i = std::max(from, 0); i < kDotCount; ++i) {
    if (CRenderInstance* const dot = Dot(i).GetRenderInstance()) {
      dot->visible = visible;
    }
  }
}

void CGun::ShowMarker(bool visible) {
  if (IEffect* const marker = FloorMarker()) {
    if (CRenderInstance* const instance = marker->GetRenderInstance()) {
      instance->visible = visible;
    }
  }
}

void CGun::PathStep(float seconds) {
  previous_ = Translation(path_);
  path_.Translate(0.0f, 0.0f, launchSpeed_ * seconds);
  // The drop is only 0.015 a step but it adds up, because the next step moves along the direction
  // this one ends in, already tilted down. At launch speed 1000 the forward move is 3 units a
  // step.
  path_.m[3][1] -= kGravity * seconds;
  const CVector3 d = (Translation(path_) - previous_).GetNormalized();
  // Leaving y out keeps the right axis level, so the path matrix does not roll as the flight bends
  // down.
  const CVector3 r = CVector3(d.z, 0.0f, -d.x).GetNormalized();
  const CVector3 u = CVector3::Cross(d, r).GetNormalized();
  SetRow(path_, 0, r);
  SetRow(path_, 1, u);
  SetRow(path_, 2, d);
}

bool CGun::LandingTest(CVector3& point) {
  const CollisionBox query = CubeAround(point, kQueryHalfSize);
  PoolVector<CollisionBox> boxes;
  CLevelCollision::GetInstance()->QuadTree().QueryBoxes(query, boxes);
  for (const CollisionBox& box : boxes) {
    const CVector3 q(point.x, point.y + 7.0f, point.z);
    const CVector3 n = NearestPointInBox(box, q);
    const CVector3 away = q - n;
    const float distance = away.Length();
    if (distance * distance <= kPathRadius * kPathRadius) {
      // Brings the raised point to a distance of 2 from the box: from 4 it moves 2 towards the
      // box, from 1 it moves 1 away. Only the x and z parts last, since y is then set to the
      // landing height however high the contact was.
      const CVector3 push = away.GetNormalized() * (kLandingHeight - distance);
      point.x += push.x;
      point.y += push.y;
      point.z += push.z;
      point.y = kLandingHeight;
      return true;
    }
  }
  if (point.y <= kLandingHeight) {
    point.y = kLandingHeight;
    return true;
  }
  return false;
}

void CGun::PreviewPath() {
  if (owner_ == nullptr) {
    return;
  }
  path_ = owner_->World();
  path_.Translate(9.0f, 28.0f, 10.0f);
  IEffect* const marker = FloorMarker();
  CRenderInstance* const markerInstance = marker != nullptr ? marker->GetRenderInstance() : nullptr;
  for (std::int32_t i = 0; i < kDotCount; ++i) {
    PathStep(kPathStep);
    CTarget& dot = Dot(i);
    dot.World() = path_;
    if (CRenderInstance* const instance = dot.GetRenderInstance()) {
      instance->visible = preview_;
    }
    CVector3 point = Translation(path_);
    if (LandingTest(point)) {
      SetTranslationOf(path_, point);
      SetTranslationOf(dot.World(), point);
      if (markerInstance != nullptr) {
        markerInstance->world = dot.World();
      }
      landingIndex_ = i;
      // A landing at dot 20 hides dots 21 to 69, which a longer path may have left visible.
      ShowDots(false, i + 1);
      return;
    }
  }
  // Nothing was met in 70 steps, 0.21 of flight time, so the last dot stands in for the landing.
  landingIndex_ = kDotCount - 1;
  if (markerInstance != nullptr) {
    markerInstance->world = Dot(kDotCount - 1).World();
  }
}
