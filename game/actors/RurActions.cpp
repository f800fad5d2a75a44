#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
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
#include "engine/sound/CSoundManager.h"
#include "engine/sound/ISoundEngineApi.h"
#include "game/actors/CEndline.h"
#include "game/actors/CEnergyDrink.h"
#include "game/actors/CLaserA.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/actors/CSlotMachine.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/RurRetireeOps.h"
#include "game/actors/WaveStates.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CollisionMath.h"
#include "platform/gfx/GfxMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318548f;
constexpr float kDegrees = 57.2957763671875f;
constexpr std::uint32_t kLaserOffEvent = 0xF5CEAB32u;
constexpr std::uint8_t kKeyW = 0x11;
constexpr std::uint8_t kKeyS = 0x1F;
constexpr std::uint8_t kKeyA = 0x1E;
constexpr std::uint8_t kKeyD = 0x20;
constexpr std::int32_t kDrinkTakenSound = 50;
constexpr std::int32_t kWhistleSound = 51;
constexpr std::int32_t kDrinkFinishedSound = 52;
constexpr std::int32_t kSombreroSound = 67;
constexpr std::int32_t kLaserOnSound = 79;
constexpr std::int32_t kDrinkEffect = 12;
constexpr std::int32_t kWhistleEffect = 13;
constexpr std::int32_t kShotEffect = 14;

CVector3 Row(const CMatrix& m, int row) {
  return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

// The retiree states from which the hero may grab it.
bool Grabbable(std::int32_t state) {
  switch (state) {
  case 2:
  case 3:
  case 4:
  case 6:
  case 7:
  case 11:
  case 16:
  case 18:
  case 19:
  case 21:
    return true;
  default:
    return false;
  }
}

// The states in which a retiree the hero walks into bumps off it.
bool Bumpable(std::int32_t state) {
  return Grabbable(state) && state != 18;
}

void SetOutline(CRetiree* retiree, std::int32_t group) {
  if (retiree != nullptr) {
    if (CRenderInstance* const instance = retiree->GetRenderInstance()) {
      instance->outlineGroup = group;
    }
  }
}

// A carried retiree shows red while it is blocked; one the hero lets go of keeps none
// of it.
void ShowBlocked(CRetiree* retiree, bool blocked) {
  if (retiree != nullptr) {
    if (CRenderInstance* const instance = retiree->GetRenderInstance()) {
      instance->ambient.g = blocked ? 0.0f : 1.0f;
      instance->ambient.b = blocked ? 0.0f : 1.0f;
    }
  }
}

float WrapAngle(float angle) {
  if (angle > kTwoPi) {
    angle -= kTwoPi;
  }
  if (angle < 0.0f) {
    angle += kTwoPi;
  }
  return angle;
}

// The cosine between two directions of any length; 0 when either has none.
float Cosine(const CVector3& a, const CVector3& b) {
  return CVector3::Dot(a.GetNormalized(), b.GetNormalized());
}

// The outward normal of the side of `box` (a face across x or z) nearest to `p`, a point
// inside it, with p's depth behind that side. A tie goes to the first of +x, -x, +z, -z.
CVector3 NearestSideOut(const CollisionBox& box, const CVector3& p, float& depth) {
  const float depths[4] = {box.maximum.x - p.x, p.x - box.minimum.x, box.maximum.z - p.z,
                           p.z - box.minimum.z};
  static const CVector3 normals[4] = {CVector3(1.0f, 0.0f, 0.0f), CVector3(-1.0f, 0.0f, 0.0f),
                                      CVector3(0.0f, 0.0f, 1.0f), CVector3(0.0f, 0.0f, -1.0f)};
  int side = 0;
  for (int i = 1; i < 4; ++i) {
    if (depths[i] < depths[side]) {
      side = i;
    }
  }
  depth = std::max(depths[side], 0.0f);
  return normals[side];
}

} // namespace

float CRur::FacingCosine(const CRetiree& retiree) const {
  return Cosine(retiree.GetPosition() - GetPosition(), Row(World(), 2));
}

float CRur::GrabReach(const CRetiree& retiree) const {
  return 2.0f * (kRadius + retiree.CollisionRadius() + 3.0f);
}

template <class Visit> void CRur::ForEachLiveRetiree(Visit&& visit) const {
  IWaveState* const state = tutorial_ ? TutorialWaveState() : static_cast<IWaveState*>(PlayWaveState());
  if (state == nullptr) {
    return;
  }
  for (const CEndline::Record& record : state->Endline().Records()) {
    if (record.retiree != nullptr) {
      visit(*record.retiree);
    }
  }
}

void CRur::PlaySoundEntry(std::int32_t entry) {
  CSoundManager::GetInstance().PlayEvent(entry);
}

void CRur::MouseTurn() {
  facing_ += static_cast<float>(input_->GetMouseDeltaX()) / kMouseTurnDivisor;
  facing_ = WrapAngle(facing_);
}

void CRur::RebuildFromFacing() {
  CMatrix rotation;
  plat::gfx::MatrixRotationY(&rotation, facing_);
  CMatrix& world = World();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) {
      world.m[row][column] = rotation.m[row][column];
    }
  }
}

void CRur::ComputeGrabAngle() {
  if (heldRetiree_ == nullptr) {
    return;
  }
  const CVector3 d = heldRetiree_->GetPosition() - GetPosition();
  turnAngle_ = AcosFloat(Cosine(d, Row(World(), 2)));
  turnDuration_ = turnAngle_ * kDegrees * 0.01f;
  if (CVector3::Dot(d, Row(World(), 0).GetNormalized()) < 0.0f) {
    turnAngle_ = -turnAngle_;
  }
  turnTarget_ = World();
  turnTarget_.RotateY(turnAngle_);
}

void CRur::SwitchLaserOff() {
  if (CLaserA* const laser = Laser()) {
    laser->SetActive(false);
    if (CRenderInstance* const instance = laser->GetRenderInstance()) {
      instance->visible = false;
    }
  }
  if (laserSoundPlaying_) {
    laserSoundPlaying_ = false;
    if (ISoundEngineApi* const engine = GameServices::Installed().soundEngine) {
      engine->PostEvent(kLaserOffEvent, CSoundManager::GetInstance().DefaultGameObject());
    }
  }
  laserPlaced_ = false;
}

void CRur::DropHold() {
  ShowBlocked(heldRetiree_, false);
  heldBlocked_ = false;
  heldRetiree_ = nullptr;
  // A sombrero on the retiree let go goes with it: still counted as placed, no other
  // retiree could be given one, and the next nudged went off in the sombrero's state
  // wearing none.
  sombreroPlaced_ = false;
  PlayAnimation(kIdleClip, 0.1f);
  SetActionState(kFree);
  turning_ = false;
  approaching_ = false;
}

void CRur::UpdateWalk(float dt) {
  // A frame without a walk has no move for the collision step to take back: the last
  // walking frame's, kept, slid a hero standing against a retiree backwards.
  velocity_ = CVector3(0.0f, 0.0f, 0.0f);
  if (CCamera::GetInstance().GetMode() != CCamera::kFollow) {
    return;
  }
  const float s = CEnergyDrink::GetInstance().IsActive() ? kDrinkSpeedFactor : 1.0f;
  // The candidate was chosen in the last frame; its own update since may have taken it
  // where the hero must not grab it from (into the line, a shock, a daze).
  if (input_->MouseButtonPressed(0) && currentClip_ <= kIdleClip && candidate_ != nullptr &&
      Grabbable(candidate_->GetState())) {
    SetOutline(candidate_, 0);
    heldRetiree_ = candidate_;
    candidate_ = nullptr;
    // A new hold starts unblocked: the block read last belongs to the last retiree
    // carried, and kept it swallowed the first nudge click of this one.
    heldBlocked_ = false;
    ComputeGrabAngle();
    heldRetiree_->SetState(23);
    turnElapsed_ = 0.0f;
    turning_ = true;
    approachTimer_ = 3.0f;
    approaching_ = false;
    SetActionState(kHolding);
    return;
  }
  if (input_->MouseButtonPressed(1) && currentClip_ <= kIdleClip &&
      (selectedItem_ == kWhistleItem || selectedItem_ == kDrinkItem || selectedItem_ == kSlotMachineItem) &&
      ItemCount(selectedItem_) > 0 && ItemCooldown(selectedItem_) <= 0.0f) {
    switch (selectedItem_) {
    case kWhistleItem:
      PlayAnimation(kWhistleClip, 0.15f);
      if (CRenderInstance* const instance = whistle_.GetRenderInstance()) {
        instance->visible = true;
      }
      SetItemCooldown(kWhistleItem, 3.0f);
      break;
    case kDrinkItem:
      PlayAnimation(kDrinkClip, 0.1f);
      if (CRenderInstance* const instance = CEnergyDrink::GetInstance().GetRenderInstance()) {
        instance->visible = true;
      }
      SetItemCooldown(kDrinkItem, 10.0f);
      break;
    default:
      placementEffectPending_ = true;
      PlayAnimation(kPlaceSlotMachineClip, 0.1f);
      SetItemCooldown(kSlotMachineItem, 30.0f);
      break;
    }
    AddItems(selectedItem_, -1);
    itemInUse_ = selectedItem_;
  }
  if (mouseTurning_) {
    MouseTurn();
  }
  RebuildFromFacing();
  if (!walking_ || currentClip_ > kIdleClip) {
    return;
  }
  float z = 0.0f;
  if (input_->IsKeyDown(kKeyW)) {
    z = kSpeed * s;
  } else if (input_->IsKeyDown(kKeyS)) {
    z = -kSpeed * s;
  }
  float x = 0.0f;
  if (input_->IsKeyDown(kKeyA)) {
    x = -kSpeed * s;
  } else if (input_->IsKeyDown(kKeyD)) {
    x = kSpeed * s;
  }
  velocity_ = CVector3(x, 0.0f, z);
  if (z > 0.0f) {
    PlayAnimation(x < 0.0f ? 6 : (x > 0.0f ? 7 : kRunClip), 0.1f);
  } else if (z < 0.0f) {
    PlayAnimation(x < 0.0f ? 4 : (x > 0.0f ? 5 : 1), 0.1f);
  } else if (x < 0.0f) {
    PlayAnimation(2, 0.1f);
  } else if (x > 0.0f) {
    PlayAnimation(3, 0.1f);
  } else if (currentClip_ < kIdleClip) {
    PlayAnimation(kIdleClip, 0.1f);
  }
  World().TranslateByVector(velocity_ * dt);
}

void CRur::UpdateFree() {
  const bool keep = candidate_ != nullptr && Grabbable(candidate_->GetState()) &&
                    FacingCosine(*candidate_) > 0.75f &&
                    (candidate_->GetPosition() - GetPosition()).Length() <= GrabReach(*candidate_);
  if (!keep) {
    SetOutline(candidate_, 0);
    candidate_ = nullptr;
    float best = 100.0f;
    ForEachLiveRetiree([&](CRetiree& retiree) {
      if (!Grabbable(retiree.GetState()) || FacingCosine(retiree) <= 0.75f) {
        return;
      }
      const float distance = (retiree.GetPosition() - GetPosition()).Length();
      if (distance <= GrabReach(retiree) && distance < best) {
        SetOutline(candidate_, 0);
        candidate_ = &retiree;
        SetOutline(candidate_, 2);
        best = distance;
      }
    });
  }

  CEffectLibrary& effects = CEffectLibrary::GetInstance();
  switch (currentClip_) {
  case kDrinkClip:
    if (clipTime_ >= 0.8 && !drinkEffectDone_) {
      PlaySoundEntry(kDrinkTakenSound);
      effects.CreateEffect(World(), kDrinkEffect, 0);
      drinkEffectDone_ = true;
    }
    if (ClipEnded()) {
      CEnergyDrink& drink = CEnergyDrink::GetInstance();
      drink.SetActive(true);
      itemInUse_ = kNoItem;
      PlayAnimation(kIdleClip, 0.1f);
      PlaySoundEntry(kDrinkFinishedSound);
      if (CRenderInstance* const instance = drink.GetRenderInstance()) {
        instance->visible = false;
      }
      drinkEffectDone_ = false;
    }
    break;
  case kWhistleClip:
    if (clipTime_ >= 1.0 && !whistleEffectDone_) {
      whistle_.SetActive(true);
      itemInUse_ = kNoItem;
      whistleEffectDone_ = true;
      PlaySoundEntry(kWhistleSound);
      effects.CreateEffect(World(), kWhistleEffect, 0);
    }
    if (ClipEnded()) {
      PlayAnimation(kIdleClip, 0.1f);
      if (CRenderInstance* const instance = whistle_.GetRenderInstance()) {
        instance->visible = false;
      }
      whistleEffectDone_ = false;
    }
    break;
  case kPlaceSlotMachineClip:
    if (ClipEnded(0.05)) {
      itemInUse_ = kNoItem;
      if (!PlaceSlotMachine()) {
        // Nothing was placed: the machine stays in the hero's count.
        AddItems(kSlotMachineItem, 1);
      }
      PlayAnimation(kIdleClip, 0.1f);
    }
    break;
  default:
    break;
  }
}

bool CRur::PlaceSlotMachine() {
  CObjectRegistry& registry = GameServices::Registry();
  // Its place in the registry's list is taken before the machine is made: the list's
  // growth raised out of the hero's update with the machine made and never listed, and
  // the clip, never left, made another at every frame.
  try {
    // The machine and the sparkle it makes.
    registry.Reserve(registry.Objects().size() + 2);
  } catch (const CPoolBadAlloc&) {
    return false;
  }
  CSlotMachine* const machine = PoolNew<CSlotMachine>(World());
  if (machine == nullptr) {
    return false;
  }
  registry.AddObject(machine);
  return true;
}

void CRur::UpdateHoldInput() {
  if (CCamera::GetInstance().GetMode() != CCamera::kFollow || turning_ || approaching_ ||
      currentClip_ < kHoldIdleClip || currentClip_ > kHoldIdleClip + 2) {
    return;
  }
  if (mouseTurning_) {
    MouseTurn();
  }
  RebuildFromFacing();
  CRetiree* const held = heldRetiree_;
  if (input_->MouseButtonPressed(0)) {
    if (!heldBlocked_ && held != nullptr && held->GetState() == 1) {
      SwitchLaserOff();
      PlayAnimation(currentClip_ + 3, 0.1f);
    }
    return;
  }
  if (!input_->MouseButtonPressed(1) || held == nullptr) {
    return;
  }
  if (selectedItem_ == kLaserItem && ItemCount(kLaserItem) > 0 && ItemCooldown(kLaserItem) <= 0.0f &&
      !laserPlaced_) {
    PlayAnimation(currentClip_ + 6, 0.1f);
    laserPlaced_ = true;
    if (!laserSoundPlaying_) {
      PlaySoundEntry(kLaserOnSound);
      laserSoundPlaying_ = true;
    }
    if (CLaserA* const laser = Laser()) {
      if (CRenderInstance* const instance = laser->GetRenderInstance()) {
        instance->visible = true;
      }
    }
    SetItemCooldown(kLaserItem, 3.0f);
    AddItems(kLaserItem, -1);
    itemInUse_ = kLaserItem;
  } else if (selectedItem_ == kSombreroItem && ItemCount(kSombreroItem) > 0 &&
             ItemCooldown(kSombreroItem) <= 0.0f && !sombreroPlaced_) {
    placementEffectPending_ = true;
    PlayAnimation(currentClip_ + 18, 0.1f);
    AddItems(kSombreroItem, -1);
    itemInUse_ = kSombreroItem;
    SetItemCooldown(kSombreroItem, 15.0f);
    sombreroPlaced_ = true;
    CSoundManager::GetInstance().PlayEventOnObject(held->GetSoundID(), kSombreroSound);
  }
}

void CRur::UpdateHold(float dt) {
  CRetiree* const held = heldRetiree_;
  if (held != nullptr) {
    const std::int32_t state = held->GetState();
    if (state != 1 && state != 22 && state != 23) {
      DropHold();
      return;
    }
  } else if (currentClip_ < kNudgeClip || currentClip_ > kNudgeClip + 2) {
    // The retiree left the world while held (outside the nudge, which lets go of it
    // itself): the hold is over.
    DropHold();
    return;
  }
  if (held != nullptr && !turning_) {
    if (held->GetState() == 23) {
      held->SetState(22);
    } else if (held->GetState() == 1) {
      CMatrix& at = held->World();
      at = World();
      at.Translate(0.0f, 0.0f, kRadius + held->CollisionRadius() + 3.0f);
      const bool contact = MoveHeldRetiree(*held, dt);
      ShowBlocked(held, contact);
      heldBlocked_ = contact;
    }
  }
  if (held != nullptr && turning_) {
    if (TurnStep(turnTarget_, turnDuration_, dt)) {
      return;
    }
    const float holdingDistance = kRadius + held->CollisionRadius() + 3.0f;
    if ((held->GetPosition() - GetPosition()).Length() > holdingDistance) {
      approaching_ = true;
      approachTimer_ -= dt;
      PlayAnimation(kRunClip, 0.1f);
      World().Translate(0.0f, 0.0f, dt * kSpeed);
    } else {
      approaching_ = false;
      if (FacingCosine(*held) <= 0.0f) {
        PlayAnimation(kIdleClip, 0.1f);
        ComputeGrabAngle();
        turnElapsed_ = 0.0f;
      } else {
        turning_ = false;
        facing_ = WrapAngle(facing_ + turnAngle_);
        const CVector3 heldZ = Row(held->World(), 2);
        const CVector3 heroZ = Row(World(), 2);
        const float degrees = AcosFloat(Cosine(heldZ, heroZ)) * kDegrees;
        SetRetireeTurnAngle(*held, degrees * 0.01f);
        float signedAngle = degrees;
        if (CVector3::Dot(held->GetPosition() - GetPosition(), Row(held->World(), 0).GetNormalized()) <
            0.0f) {
          signedAngle = -signedAngle;
        }
        const std::int32_t k = std::clamp(held->Kind(), 1, 3) - 1;
        if (Cosine(heldZ, heroZ) >= 0.9f) {
          PlayAnimation(kHoldIdleClip + k, 0.1f);
        } else {
          PlayAnimation((signedAngle >= 0.0f ? kTurnClockwiseClip : kTurnCounterClockwiseClip) + k, 0.1f);
        }
      }
    }
  }

  CRetiree* const now = heldRetiree_;
  switch (currentClip_) {
  case kIdleClip:
  case kTurnClockwiseClip:
  case kTurnClockwiseClip + 1:
  case kTurnCounterClockwiseClip:
  case kTurnCounterClockwiseClip + 1:
    if (now != nullptr && Cosine(Row(now->World(), 2), Row(World(), 2)) > 0.9f) {
      now->SetState(1);
      PlayAnimation(kHoldIdleClip + std::clamp(now->Kind(), 1, 3) - 1, 0.1f);
    }
    break;
  case kTurnClockwiseClip + 2:
  case kTurnCounterClockwiseClip + 2:
    if (ClipEnded()) {
      PlayAnimation(kIdleClip, 0.1f);
    }
    break;
  case kGrabClip:
  case kGrabClip + 1:
  case kGrabClip + 2:
    if (ClipEnded()) {
      PlayAnimation(currentClip_ + 3, 0.1f);
    }
    break;
  case kNudgeClip:
  case kNudgeClip + 1:
  case kNudgeClip + 2:
    if (clipTime_ >= 0.3 && now != nullptr) {
      if (sombreroPlaced_) {
        sombreroPlaced_ = false;
        now->SetState(24);
      } else {
        now->SetState(3);
      }
      ShowBlocked(now, false);
      heldBlocked_ = false;
      heldRetiree_ = nullptr;
    }
    if (ClipEnded()) {
      PlayAnimation(kIdleClip, 0.1f);
      SetActionState(kFree);
    }
    break;
  case kPlaceLaserClip:
  case kPlaceLaserClip + 1:
  case kPlaceLaserClip + 2:
    if (ClipEnded(0.05)) {
      itemInUse_ = kNoItem;
      if (CLaserA* const laser = Laser()) {
        laser->SetActive(true);
      }
      PlayAnimation(currentClip_ - 6, 0.1f);
    }
    break;
  case kPlaceSombreroClip:
  case kPlaceSombreroClip + 1:
  case kPlaceSombreroClip + 2:
    if (clipTime_ >= 0.83 && now != nullptr) {
      itemInUse_ = kNoItem;
      ShowRetireeSombrero(*now);
    }
    if (ClipEnded(0.05)) {
      PlayAnimation(currentClip_ - 18, 0.1f);
    }
    break;
  default:
    break;
  }
}

void CRur::UpdateGunAim() {
  if (CCamera::GetInstance().GetMode() != CCamera::kFollow || currentClip_ != kGunReadyIdleClip) {
    return;
  }
  MouseTurn();
  RebuildFromFacing();
}

void CRur::UpdateGun() {
  if (currentClip_ == kGunDrawClip && ClipEnded()) {
    clipTime_ = 0.0;
    gunDrawn_ = true;
    controller_.SetAnimation(ClipOf(kGunShootClip));
    currentClip_ = kGunShootClip;
    events_->PostEvent(kFireEvent, reinterpret_cast<std::uintptr_t>(this));
    CEffectLibrary::GetInstance().CreateEffect(World(), kShotEffect, 0);
    return;
  }
  if (currentClip_ == kGunShootClip && ClipEnded()) {
    PlayAnimation(kIdleClip, 0.1f);
    SetActionState(kFree);
  }
}

void CRur::UpdateCelebration() {
  const IPlayWaveState* const play = PlayWaveState();
  const bool lastWave = play != nullptr && play->IsLastWave();
  const std::int32_t clip = lastWave ? kWinClip : kWavePassClip;
  if (celebrationStart_) {
    if (currentClip_ != clip) {
      PlayAnimation(clip, 0.1f);
      celebrationStart_ = false;
    }
    return;
  }
  if (ClipEnded()) {
    PlayAnimation(kIdleClip, 0.1f);
  }
}

void CRur::UpdateDefeat() {
  if (currentClip_ == kLoseClip && ClipEnded()) {
    clipTime_ = 0.0;
    controller_.SetAnimation(ClipOf(kLoseIdleClip));
    currentClip_ = kLoseIdleClip;
    return;
  }
  if (currentClip_ != kLoseClip && currentClip_ != kLoseIdleClip) {
    PlayAnimation(kLoseClip, 0.1f);
  }
}

Capsule CRur::GetCapsule() const {
  Capsule body;
  body.bottom = GetPosition();
  body.top = CVector3(body.bottom.x, body.bottom.y + kHeight, body.bottom.z);
  body.radius = kRadius;
  return body;
}

bool CRur::Collide(float dt) {
  bool touched = false;
  const auto letGo = [this] {
    SetActionState(kFree);
    if (heldRetiree_ != nullptr) {
      heldRetiree_->SetState(2);
    }
    ShowBlocked(heldRetiree_, false);
    heldBlocked_ = false;
    heldRetiree_ = nullptr;
    candidate_ = nullptr;
    sombreroPlaced_ = false;
  };

  CVector3 position = GetPosition();
  const CollisionBox query = CubeAround(position, 18.0f);
  // Kept from frame to frame.
  PoolVector<CollisionBox>& boxes = wallScratch_;
  CLevelCollision::GetInstance()->QuadTree().QueryBoxes(query, boxes);
  for (const CollisionBox& box : boxes) {
    position = GetPosition();
    const CVector3 p(position.x, position.y + 10.0f, position.z);
    const CVector3 c = NearestPointInBox(box, p);
    const CVector3 away = p - c;
    const float distance = away.Length();
    if (distance * distance > kRadius * kRadius * 3.0f) {
      continue;
    }
    touched = true;
    if (actionState_ == kHolding && approaching_ && approachTimer_ <= 0.0f) {
      letGo();
    }
    // A hero inside the box (a wall closed where it stood, or a move that carried it in)
    // has no direction to the box's surface: it leaves through the nearest side, as far
    // out as a touch from outside would leave it. Pushed by nothing it stayed in the
    // wall, and walked on through it.
    float depth = 0.0f;
    const CVector3 n = distance > 0.0f ? away * (1.0f / distance) : NearestSideOut(box, p, depth);
    const float push = kRadius * 1.732f - distance + depth;
    CMatrix& world = World();
    world.m[3][0] += push * n.x;
    world.m[3][2] += push * n.z;
    world.m[3][1] = 0.0f;
  }

  // The move is taken back once however many retirees the hero touches: taken back for
  // each, a crowd sent the hero backwards a step per retiree, into and through walls.
  bool moveTakenBack = false;
  for (IGameObject* object : GameServices::Registry().Objects()) {
    if (object->GetType() != GameObjectType::Retiree) {
      continue;
    }
    auto* const retiree = static_cast<CRetiree*>(object);
    Capsule body;
    retiree->GetBody(body);
    CVector3 first;
    CVector3 second;
    if (!CollideCapsules(GetCapsule(), body, velocity_, first, second)) {
      continue;
    }
    touched = true;
    if (!moveTakenBack) {
      World().TranslateByVector(velocity_ * -dt);
      moveTakenBack = true;
    }
    if (actionState_ == kHolding && approaching_ && retiree != heldRetiree_ && approachTimer_ <= 0.0f) {
      letGo();
    }
    if (!Bumpable(retiree->GetState())) {
      continue;
    }
    const CVector3 n = GetPosition() - retiree->GetPosition();
    const CVector3 f = Row(retiree->World(), 2).GetNormalized();
    const float side = CVector3::Dot(n, f);
    if (side > 0.0f) {
      BumpRetiree(*retiree, n.GetNormalized());
      retiree->SetState(4);
    } else if (side < 0.0f) {
      retiree->SetState(18);
    }
  }
  return touched;
}

bool CRur::TurnStep(const CMatrix& target, float duration, float dt) {
  if (turnElapsed_ >= duration) {
    return false;
  }
  turnElapsed_ += dt;
  plat::gfx::Quat q0;
  plat::gfx::Quat q1;
  CMatrix& world = World();
  plat::gfx::QuaternionRotationMatrix(&q0, world);
  plat::gfx::QuaternionRotationMatrix(&q1, target);
  plat::gfx::QuaternionNormalize(&q0, q0);
  plat::gfx::QuaternionNormalize(&q1, q1);
  plat::gfx::Quat q;
  plat::gfx::QuaternionSlerp(&q, q0, q1, std::min(turnElapsed_ / duration, 1.0f));
  CMatrix rotation;
  plat::gfx::MatrixRotationQuaternion(&rotation, q);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      world.m[row][column] = rotation.m[row][column];
    }
  }
  world.m[3][3] = 1.0f;
  return true;
}

CRetiree* CRur::SpawnGrabbed(std::int32_t kind) {
  if (kind < CRetiree::kWaddler || kind > CRetiree::kWheeler) {
    return nullptr;
  }
  CMatrix identity;
  identity.SetIdentity();
  // Made whole or not at all, and let go when the registry has no room to keep it: the
  // pool's failure must not leave through the script call, which Lua cannot unwind.
  CRetiree* const retiree = CRetiree::Create(kind, false, false, identity);
  if (retiree == nullptr) {
    return nullptr;
  }
  retiree->KeepOutOfWave();
  try {
    GameServices::Registry().AddObject(retiree);
  } catch (const CPoolBadAlloc&) {
    PoolDelete(retiree);
    return nullptr;
  }
  const CMatrix& world = World();
  CMatrix& at = retiree->World();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      at.m[row][column] = world.m[row][column];
    }
    at.m[row][3] = 0.0f;
  }
  const float ahead = static_cast<float>(static_cast<std::int32_t>(retiree->CollisionRadius())) + 10.0f;
  const CVector3 z = Row(world, 2);
  at.m[3][0] = world.m[3][0] + z.x * ahead;
  at.m[3][1] = world.m[3][1] + z.y * ahead;
  at.m[3][2] = world.m[3][2] + z.z * ahead;
  at.m[3][3] = 1.0f;
  if (CRenderInstance* const instance = retiree->GetRenderInstance()) {
    instance->ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    instance->culling = false;
  }
  // A retiree still in the hero's hands would stay held for good: only the hold moves
  // a retiree out of its held and carried states, and nothing grabs one in them. It is
  // let go to walk on, as a hold that ends in a collision lets go. A sombrero placed on
  // it goes with it: kept, it would go to the new retiree at its nudge.
  if (heldRetiree_ != nullptr) {
    heldRetiree_->SetState(2);
    ShowBlocked(heldRetiree_, false);
    sombreroPlaced_ = false;
  }
  heldBlocked_ = false;
  // The hold is no gun action: kept out, the gun's aim stood through it, and the first
  // shot after it played its firing clip outside the gun's action, which nothing ended.
  if (gunDrawn_) {
    gun_.Holster();
  }
  heldRetiree_ = retiree;
  // The retiree a click would have grabbed is no longer lit as such.
  SetOutline(candidate_, 0);
  candidate_ = nullptr;
  ComputeGrabAngle();
  retiree->SetState(23);
  SetRetireeTurnAngle(*retiree, 0.0f);
  approachTimer_ = 1.0f;
  turnElapsed_ = 0.0f;
  turning_ = true;
  approaching_ = false;
  SetActionState(kHolding);
  return retiree;
}
