#include "game/actors/CRur.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CEffectLibrary.h"
#include "engine/effects/IEffect.h"
#include "engine/input/CInputManager.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/CCamera.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CEnergyDrink.h"
#include "game/actors/CLaserA.h"
#include "game/actors/CRetiree.h"
#include "game/actors/LiveObjects.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/RurPreviews.h"
#include "game/actors/RurScript.h"
#include "game/actors/WaveStates.h"
#include "game/level/LevelQuadTree.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kTwoPi = 6.28318548f;
constexpr std::int32_t kFloorMarkerTemplate = 6;
// The item selection keys.
constexpr std::uint8_t kPreviousItemKey = 0x10; // Q
constexpr std::uint8_t kNextItemKey = 0x12;     // E
constexpr std::uint8_t kBoardKey = 0x39;        // Space

void SetHidden(IGameObject& object, bool hidden) {
  if (CRenderInstance* const instance = object.GetRenderInstance()) {
    instance->visible = !hidden;
  }
}

} // namespace

const std::array<const char*, CRur::kClipCount>& CRur::ClipFiles() {
  static const std::array<const char*, kClipCount> files = {
      "../resources/meshes/RurRunAnimation.meb",
      "../resources/meshes/RurRunBackwards.meb",
      "../resources/meshes/RurStrafeLeft.meb",
      "../resources/meshes/RurStrafeRight.meb",
      "../resources/meshes/RurDiagonalBackwardLeft.meb",
      "../resources/meshes/RurDiagonalBackwardRight.meb",
      "../resources/meshes/RurDiagonalForwardLeft.meb",
      "../resources/meshes/RurDiagonalForwardRight.meb",
      "../resources/meshes/RurIdle.meb",
      "../resources/meshes/RurGunDraw.meb",
      "../resources/meshes/RurGunShoot.meb",
      "../resources/meshes/RurGunReady.meb",
      "../resources/meshes/RurGunReadyIdle.meb",
      "../resources/meshes/RurDrink.meb",
      "../resources/meshes/RurWhistle.meb",
      "../resources/meshes/RurGrabWaddler.meb",
      "../resources/meshes/RurGrabWalker.meb",
      "../resources/meshes/RurGrabWheeler.meb",
      "../resources/meshes/RurGrabWaddlerIdle.meb",
      "../resources/meshes/RurGrabWalkerIdle.meb",
      "../resources/meshes/RurGrabWheelerIdle.meb",
      "../resources/meshes/RurNudgeWaddler.meb",
      "../resources/meshes/RurNudgeWalker.meb",
      "../resources/meshes/RurNudgeWheeler.meb",
      "../resources/meshes/RurPlaceLaserWaddler.meb",
      "../resources/meshes/RurPlaceLaserWalker.meb",
      "../resources/meshes/RurPlaceLaserWheeler.meb",
      "../resources/meshes/RurRotateWaddlerC.meb",
      "../resources/meshes/RurRotateWalkerC.meb",
      "../resources/meshes/RurRotateWheelerC.meb",
      "../resources/meshes/RurRotateWaddlerCC.meb",
      "../resources/meshes/RurRotateWalkerCC.meb",
      "../resources/meshes/RurRotateWheelerCC.meb",
      "../resources/meshes/RurWin.meb",
      "../resources/meshes/RurLose.meb",
      "../resources/meshes/RurLoseIdle.meb",
      "../resources/meshes/RurPlaceSombreroWaddler.meb",
      "../resources/meshes/RurPlaceSombreroWalker.meb",
      "../resources/meshes/RurPlaceSombreroWheeler.meb",
      "../resources/meshes/RurPlaceSlotMachine.meb",
      "../resources/meshes/RurWavePass.meb",
  };
  return files;
}

const std::array<std::int32_t, CRur::kClipCount>& CRur::ClipLoadOrder() {
  static const std::array<std::int32_t, kClipCount> order = {
      14, 12, 0,  1,  8,  2,  3,  11, 16, 19, 15, 18, 17, 20, 22, 21, 23, 4,  5,  6, 7,
      9,  10, 24, 25, 26, 13, 27, 30, 29, 32, 28, 31, 33, 34, 35, 36, 37, 38, 39, 40};
  return order;
}

CRur::CRur() : events_(CEventSystem::GetInstance()), input_(&CInputManager::GetInstance()) {
  fallbackWorld_.SetIdentity();
  hand_.SetIdentity();
  gun_.SetOwner(this);
  // The engine's containers raise when the pool is out of room; the hero is then left
  // inert, and its destructor takes down whatever was made.
  try {
    Build();
  } catch (const CPoolBadAlloc&) {
    Fail("its registrations");
  }
}

void CRur::Build() {
  if (PoolPtr<CAnimatedRenderInstance> instance = MakePooled<CAnimatedRenderInstance>()) {
    instance->CreateLock();
    ReplaceRenderInstance(std::move(instance));
  }
  soundObject_ = CSoundManager::GetInstance().RegisterGameObject();
  SetSoundID(soundObject_);

  LevelQuadTree::ReserveQueryRoom(wallScratch_);
  laserSoundPlaying_ = false;
  placementEffectPending_ = false;
  CVideoManager& video = GameServices::Video();
  for (const std::int32_t slot : ClipLoadOrder()) {
    const std::int32_t index =
        video.LoadAnimation(*this, ClipFiles()[static_cast<std::size_t>(slot)], slot, meshIndex_);
    if (meshIndex_ == -1) {
      meshIndex_ = index;
      if (index == -1) {
        break; // without the mesh no clip has anything to join
      }
    }
  }
  if (CAnimatedRenderInstance* const instance = Instance()) {
    instance->meshIndex = meshIndex_;
    instance->outlineGroup = 0;
    instance->culling = false;
  }

  CAnimationClip* const idle = ClipOf(kIdleClip);
  controller_.Init(idle);
  controller_.SetAnimation(idle);
  currentClip_ = kIdleClip;

  CMatrix& world = World();
  world.SetIdentity();
  world.m[0][0] = -1.0f;
  world.m[2][2] = -1.0f;
  world.m[3][2] = 300.0f;
  fallbackWorld_ = world;

  CCamera& camera = CCamera::GetInstance();
  camera.SetTarget(&World());
  camera.SetHasTarget(true);

  if (CAnimatedRenderInstance* const instance = Instance()) {
    GameServices::Registry().AddAnimatedInstance(this, instance);
  }
  for (const std::int32_t type : kListenedEvents) {
    events_->RegisterListener(type, this);
  }
  SubscribeRetireeRemoval(this);

  approachTimer_ = 0.0f;
  facing_ = 0.0f;
  turnElapsed_ = 0.0f;
  candidate_ = nullptr;
  heldRetiree_ = nullptr;
  actionState_ = kWaiting;
  selectedItem_ = kNoItem;
  SetType(GameObjectType::Rur);
  whistle_.Init();
  whistle_.SetOwner(this);

  if (!BuildLaser()) {
    Fail("its laser pointer");
  }
  CEnergyDrink& drink = CEnergyDrink::GetInstance();
  counts_.fill(0);
  cooldowns_.fill(0.0f);
  if (laser_ != nullptr) {
    try {
      GameServices::Registry().AddObject(laser_);
    } catch (const CPoolBadAlloc&) {
      PoolDelete(laser_);
      laser_ = nullptr;
      throw;
    }
  }
  drink.Init();
  SetHidden(drink, true);
  SetHidden(whistle_, true);

  if (!BuildFloorMarker()) {
    Fail("its floor marker");
  }
  if (!RurPreviews::Enter()) {
    Fail("the item previews");
  }
  RegisterRurScriptCommands();

  mouseTurning_ = true;
  walking_ = true;
  gunEnabled_ = true;
  itemSelection_ = true;
  tutorial_ = TutorialOnTop();
}

CRur::~CRur() {
  // Also those of a hero whose registration ran out of room half-way.
  for (const std::int32_t type : kListenedEvents) {
    events_->UnregisterListener(type, this);
  }
  UnsubscribeRetireeRemoval(this);
  // The laser's sound ends only when the laser is switched off: a hero that goes while
  // it shines (the game left for the menu, the next level's hero built) would leave it
  // playing for good.
  SwitchLaserOff();
  // The registry keeps the laser: it must not reach back into a hero that is gone.
  if (CLaserA* const laser = Laser()) {
    laser->SetOwner(nullptr);
  }
  CSoundManager::GetInstance().UnregisterGameObject(soundObject_);
  GameServices::Registry().RemoveAnimatedInstance(this);
  // The play state's Exit destroys the hero while the camera would still update.
  CCamera& camera = CCamera::GetInstance();
  if (camera.Target() == &World()) {
    camera.SetTarget(nullptr);
  }
}

bool CRur::BuildLaser() {
  laser_ = PoolNew<CLaserA>(this);
  if (laser_ == nullptr) {
    return false;
  }
  laserId_ = laser_->GetID();
  SetHidden(*laser_, true);
  return true;
}

bool CRur::BuildFloorMarker() {
  CEffectLibrary& effects = CEffectLibrary::GetInstance();
  if (effects.Template(kFloorMarkerTemplate) == nullptr) {
    return true; // no effects loaded (no renderer): nothing to show, nothing failed
  }
  floorMarker_ = effects.CreateEffect(World(), kFloorMarkerTemplate, 0);
  if (floorMarker_ == nullptr) {
    return false;
  }
  floorMarkerId_ = floorMarker_->GetID();
  if (CRenderInstance* const instance = floorMarker_->GetRenderInstance()) {
    instance->owner = floorMarker_;
  }
  SetHidden(*floorMarker_, true);
  return true;
}

void CRur::Fail(const char* what) {
  built_ = false;
  plat::ShowMessageBox("Error", std::string("The hero could not be built: no memory for ") + what + ".",
                       plat::kMessageBoxOk);
}

CAnimatedRenderInstance* CRur::Instance() const {
  return static_cast<CAnimatedRenderInstance*>(const_cast<CRur*>(this)->GetRenderInstance());
}

CMatrix& CRur::World() {
  CRenderInstance* const instance = GetRenderInstance();
  return instance != nullptr ? instance->world : fallbackWorld_;
}

const CMatrix& CRur::World() const {
  return const_cast<CRur*>(this)->World();
}

void CRur::SetTranslation(float x, float y, float z) {
  CMatrix& world = World();
  world.m[3][0] = x;
  world.m[3][1] = y;
  world.m[3][2] = z;
  world.m[3][3] = 1.0f;
}

IEffect* CRur::FloorMarker() const {
  return static_cast<IEffect*>(LiveObject(floorMarker_, floorMarkerId_));
}

CLaserA* CRur::Laser() const {
  return static_cast<CLaserA*>(LiveObject(laser_, laserId_));
}

std::int32_t CRur::ItemCount(std::int32_t item) const {
  return item >= 1 && item <= kItemCount ? counts_[static_cast<std::size_t>(item - 1)] : 0;
}

void CRur::SetItemCount(std::int32_t item, std::int32_t count) {
  if (item >= 1 && item <= kItemCount) {
    counts_[static_cast<std::size_t>(item - 1)] = std::max(count, 0);
  }
}

void CRur::AddItems(std::int32_t item, std::int32_t count) {
  const std::int64_t sum = std::int64_t{ItemCount(item)} + count;
  SetItemCount(item, static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, INT32_MAX)));
}

float CRur::ItemCooldown(std::int32_t item) const {
  return item >= 1 && item <= kItemCount ? cooldowns_[static_cast<std::size_t>(item - 1)] : 0.0f;
}

void CRur::SetItemCooldown(std::int32_t item, float seconds) {
  if (item >= 1 && item <= kItemCount) {
    cooldowns_[static_cast<std::size_t>(item - 1)] = seconds;
  }
}

void CRur::SetActionState(std::int32_t state) {
  if (actionState_ == kFree) {
    velocity_ = CVector3(0.0f, 0.0f, 0.0f);
  }
  if (actionState_ == kCelebrating || actionState_ == kDefeated) {
    celebrationStart_ = false;
  }
  actionState_ = state;
}

CAnimationClip* CRur::ClipOf(std::int32_t slot) const {
  if (meshIndex_ < 0 || slot < 0 || slot >= kClipCount) {
    return nullptr;
  }
  return GameServices::Video().GetAnimationClipIndex(meshIndex_, slot);
}

bool CRur::ClipEnded(double extra) const {
  const CAnimationClip* const clip = ClipOf(currentClip_);
  const double length = clip != nullptr ? clip->length : 0.0;
  return static_cast<float>(length) < clipTime_ + 0.1 + extra;
}

void CRur::PlayAnimation(std::int32_t slot, float blend) {
  if (slot == currentClip_) {
    return;
  }
  // An item cut short before its effect is the hero's again (its cooldown runs on as for
  // a use): bought in the shop, it was gone for nothing when the player used it as the
  // wave ended, or placed a laser or sombrero as the hold ended.
  if (itemInUse_ != kNoItem) {
    AddItems(itemInUse_, 1);
    // Not on the head it was meant for: the next retiree nudged would go off in the
    // sombrero's state wearing none, and no other could be given one until then.
    if (itemInUse_ == kSombreroItem) {
      sombreroPlaced_ = false;
    }
    itemInUse_ = kNoItem;
  }
  // An item clip cut short (a wave loaded or ended while it played) puts its model away
  // and leaves its effect to the next use, as one played through does: left, the model
  // stayed in the hand, and the next drink or whistle gave neither sound nor effect.
  if (currentClip_ == kDrinkClip) {
    SetHidden(CEnergyDrink::GetInstance(), true);
    drinkEffectDone_ = false;
  } else if (currentClip_ == kWhistleClip) {
    SetHidden(whistle_, true);
    whistleEffectDone_ = false;
  }
  currentClip_ = slot;
  blend = std::max(blend, 0.1f);
  clipTime_ = 0.0;
  if (CAnimationClip* const clip = ClipOf(slot)) {
    controller_.BlendTo(blend, clip);
  }
}

void CRur::AnimationStep(float dt) {
  clipTime_ += dt;
  controller_.Update(dt, World());
  if (CAnimatedRenderInstance* const instance = Instance()) {
    const auto& pose = controller_.Output();
    const std::size_t count = std::min(pose.size(), instance->palette.size());
    for (std::size_t i = 0; i < count; ++i) {
      instance->palette[i] = pose[i].combined;
    }
  }
}

CMatrix CRur::JointMatrix(const char* joint) const {
  const CAnimationInstance* const playing = controller_.Current();
  const CAnimatedRenderInstance* const instance = Instance();
  if (playing == nullptr || playing->clip == nullptr || instance == nullptr) {
    return World();
  }
  const std::int32_t index = FindJointByName(*playing, joint);
  const auto& offsets = playing->clip->boneOffsets;
  if (index < 0 || static_cast<std::size_t>(index) >= offsets.size() ||
      static_cast<std::size_t>(index) >= instance->palette.size()) {
    return World();
  }
  const CMatrix offset = offsets[static_cast<std::size_t>(index)];
  CMatrix turn;
  plat::gfx::MatrixRotationY(&turn, kPi);
  return offset.InverseOrIdentity()
      .Times(instance->palette[static_cast<std::size_t>(index)])
      .Times(turn)
      .Times(World());
}

void CRur::SelectItem() {
  if (InWaveEndAction()) {
    return;
  }
  const CDIMouse* const mouse = input_->Mouse();
  const std::int32_t wheel = mouse != nullptr ? mouse->Current().wheel : 0;
  if (itemSelection_) {
    if (wheel >= 1 || input_->KeyWentDown(kPreviousItemKey)) {
      selectedItem_ = selectedItem_ <= 0 ? kItemCount : selectedItem_ - 1;
    } else if (wheel < 0 || input_->KeyWentDown(kNextItemKey)) {
      selectedItem_ = selectedItem_ >= kItemCount ? 0 : selectedItem_ + 1;
    }
  }
  if (input_->KeyWentDown(kBoardKey)) {
    events_->PostEvent(kBoardEvent, 0);
  }
}

void CRur::Glow(float dt) {
  CAnimatedRenderInstance* const instance = Instance();
  if (instance == nullptr) {
    return;
  }
  if (!CEnergyDrink::GetInstance().IsActive()) {
    instance->ambient.g = 1.0f;
    instance->ambient.b = 1.0f;
    return;
  }
  const float s = std::sin(glowPhase_);
  instance->ambient.b = s * 0.5f + 0.5f;
  instance->ambient.g = (s * 0.5f + 0.5f) * 0.125f + 0.875f;
  glowPhase_ += dt * 5.0f;
  if (glowPhase_ >= kTwoPi) {
    glowPhase_ = 0.0f;
  }
}

void CRur::Update(float dt) {
  if (!built_) {
    return;
  }
  for (float& cooldown : cooldowns_) {
    cooldown -= dt;
    if (cooldown <= 0.0f) {
      cooldown = 0.0f;
    }
  }
  SelectItem();

  const bool controls = CGame::GetInstance()->ControlsEnabled();
  switch (actionState_) {
  case kWaiting:
    if (controls) {
      SetActionState(kFree);
    } else {
      PlayAnimation(kIdleClip, 0.1f);
    }
    break;
  case kFree:
    if (!controls) {
      SetActionState(kWaiting);
    }
    UpdateWalk(dt);
    break;
  case kHolding:
    UpdateHoldInput();
    break;
  case kGun:
    UpdateGunAim();
    break;
  default:
    break;
  }
  switch (actionState_) {
  case kFree:
    UpdateFree();
    break;
  case kHolding:
    UpdateHold(dt);
    break;
  case kGun:
    UpdateGun();
    break;
  case kCelebrating:
  case kDefeated:
    // The wave is over: its screens take no click that could put the gun away, and the
    // aim stood in the world through them until the next wave was loaded.
    if (gunDrawn_) {
      gun_.Holster();
    }
    if (actionState_ == kCelebrating) {
      UpdateCelebration();
    } else {
      UpdateDefeat();
    }
    break;
  default:
    break;
  }

  AnimationStep(dt);
  Collide(dt);
  Glow(dt);

  const CMatrix gunJoint = JointMatrix(kGunJoint);
  if (gunEnabled_) {
    gun_.Update(gunJoint, dt);
  }

  IEffect* const marker = FloorMarker();
  CRenderInstance* const markerInstance = marker != nullptr ? marker->GetRenderInstance() : nullptr;
  CRenderInstance* const own = GetRenderInstance();
  if (CCamera::GetInstance().GetMode() == CCamera::kTopDown) {
    if (markerInstance != nullptr) {
      markerInstance->world = World();
      markerInstance->world.m[3][1] = 50.0f;
      markerInstance->visible = true;
    }
    if (own != nullptr) {
      own->visible = false;
    }
  } else {
    if (markerInstance != nullptr) {
      markerInstance->visible = false;
    }
    if (own != nullptr) {
      own->visible = true;
    }
  }

  hand_ = JointMatrix(kHandJoint);
  CEnergyDrink& drink = CEnergyDrink::GetInstance();
  if (CRenderInstance* const instance = drink.GetRenderInstance()) {
    instance->world = hand_;
  }
  if (CRenderInstance* const instance = whistle_.GetRenderInstance()) {
    instance->world = hand_;
  }
  drink.Update(dt);
  whistle_.Update(dt);
  PlacePreviews();
  PlaceLaser();
}

void CRur::PlacePreviews() {
  IGameObject* const slotMachine = RurPreviews::SlotMachine();
  IGameObject* const sombrero = RurPreviews::Sombrero();
  CRenderInstance* const machine = slotMachine != nullptr ? slotMachine->GetRenderInstance() : nullptr;
  CRenderInstance* const hat = sombrero != nullptr ? sombrero->GetRenderInstance() : nullptr;
  const auto show = [](CRenderInstance* instance, bool visible) {
    if (instance != nullptr) {
      instance->visible = visible;
    }
  };
  const auto sparkle = [](const CMatrix& at) { CEffectLibrary::GetInstance().CreateEffect(at, 18, 0); };
  const double t = clipTime_;
  switch (currentClip_) {
  case kPlaceSlotMachineClip:
    if (t >= 0.13) {
      show(hat, false);
      CMatrix at = hand_;
      at.RotateX(4.72f);
      at.RotateY(5.52f);
      at.RotateZ(0.32f);
      at.Translate(1.5f, -3.5f, -6.0f);
      if (machine != nullptr) {
        machine->world = at;
      }
      if (placementEffectPending_) {
        CMatrix sparkleAt = at;
        sparkleAt.Translate(0.0f, 5.0f, 5.0f);
        sparkle(sparkleAt);
        sparkle(sparkleAt);
        placementEffectPending_ = false;
      }
    }
    if (t >= 0.26) {
      show(machine, true);
    }
    break;
  case kPlaceSombreroClip:
  case kPlaceSombreroClip + 2:
    if (t >= 0.26) {
      if (placementEffectPending_) {
        sparkle(hand_);
        placementEffectPending_ = false;
      }
      show(hat, true);
      show(machine, false);
      CMatrix at = hand_;
      at.RotateX(2.72f);
      at.RotateY(6.2f);
      at.RotateZ(2.2f);
      at.Translate(0.0f, -5.5f, 0.0f);
      if (hat != nullptr) {
        hat->world = at;
      }
    }
    if (t >= 0.83) {
      show(hat, false);
    }
    break;
  case kPlaceSombreroClip + 1:
    show(machine, false);
    if (t >= 0.2 && placementEffectPending_) {
      sparkle(hand_);
      placementEffectPending_ = false;
    }
    if (t >= 0.26) {
      show(hat, true);
      CMatrix at = hand_;
      at.RotateX(6.0f);
      at.RotateZ(1.0f);
      at.Translate(-7.0f, -2.5f, -1.0f);
      if (hat != nullptr) {
        hat->world = at;
      }
    }
    if (t >= 0.83) {
      show(hat, false);
    }
    break;
  default:
    show(machine, false);
    show(hat, false);
    break;
  }
}

void CRur::PlaceLaser() {
  CLaserA* const laser = Laser();
  // Placed but not shining once its placing clip is over: the clip was cut short (the
  // hold ended, the wave was over) or the retiree wearing it left the world. It is put
  // away as a left click puts it away; kept, it stayed in the hero's hand with its sound
  // playing, and no laser could be placed until a retiree was held and nudged away.
  const bool placing = currentClip_ >= kPlaceLaserClip && currentClip_ <= kPlaceLaserClip + 2;
  if (laserPlaced_ && !placing && (laser == nullptr || !laser->IsActive())) {
    SwitchLaserOff();
  }
  if (laser == nullptr) {
    return;
  }
  CRenderInstance* const instance = laser->GetRenderInstance();
  if (instance == nullptr) {
    return;
  }
  // The laser sits on the retiree held, or on the one it was placed on.
  const CRetiree* wearer = heldRetiree_ != nullptr ? heldRetiree_ : laser->BeamRetiree();
  CMatrix at = hand_;
  if (laserPlaced_ && wearer != nullptr) {
    at = World();
    switch (wearer->Kind()) {
    case CRetiree::kWaddler:
      at.m[3][1] = 31.56101f;
      at.Translate(6.0f, 0.0f, 16.0f);
      break;
    case CRetiree::kWalker:
      at.m[3][1] = 29.548447f;
      at.Translate(6.0f, 0.0f, 18.0f);
      at.RotateZ(-1.0471976f);
      break;
    default:
      at.m[3][1] = 25.043444f;
      at.Translate(6.0f, 0.0f, 12.0f);
      break;
    }
  }
  at.RotateY(-kPi / 2.0f);
  instance->world = at;
}

void CRur::HandleEvent(const GameEvent& event) {
  switch (event.type) {
  case kDrawGunEvent:
    PlayAnimation(kGunDrawClip, 0.1f);
    break;
  case kLoadEvent: {
    CCamera& camera = CCamera::GetInstance();
    if (event.data != 0) {
      camera.SetMode(CCamera::kSceneView);
    } else {
      camera.SetMode(CCamera::kFollow);
      camera.SetInTransition(false);
    }
    facing_ = kPi;
    heldRetiree_ = nullptr;
    // The block was the retiree's the load took away: kept, the first nudge of the
    // next retiree carried was refused as if that one stood in a wall.
    heldBlocked_ = false;
    // The sombrero went with the retiree the load took away: kept, it would go to the
    // next retiree nudged.
    sombreroPlaced_ = false;
    // A wave that ended with the gun out would start the next with the aim shown and
    // the hero no longer in its gun state: its first shot would play the clip, spend
    // the reload and leave no cup.
    gun_.Holster();
    // Off as a left click puts it off: the beam alone going dark left the model in the
    // hero's hand and the laser's sound playing through the screens and the waves after.
    SwitchLaserOff();
    break;
  }
  default:
    break;
  }
}

void CRur::OnRetireeRemoved(const CRetiree& retiree) {
  if (candidate_ == &retiree) {
    candidate_ = nullptr;
  }
  if (heldRetiree_ == &retiree) {
    heldRetiree_ = nullptr;
  }
  if (target_ == &retiree) {
    target_ = nullptr;
  }
}
