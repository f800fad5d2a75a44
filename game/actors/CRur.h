#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/core/IListener.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"
#include "game/actors/CGun.h"
#include "game/actors/CWhistle.h"
#include "game/actors/IRetireeHero.h"
#include "game/actors/IRetireeRemovalListener.h"
#include "game/level/Capsule.h"
#include "game/level/CollisionBox.h"

#include <array>
#include <cstdint>

class CAnimatedRenderInstance;
class CAnimationClip;
class CInputManager;
class CEventSystem;
class CLaserA;
class CRetiree;
class IEffect;

// The player's character. The player walks it with the keyboard and turns it with the
// mouse; it grabs, turns, carries and nudges retirees, shoots the tapioca gun and uses
// its items. The play state (or the tutorial) makes it, the registry owns and updates
// it, and the camera follows the world matrix of its render instance for as long as it
// lives.
//
// Every frame runs its action state's steps: 0 waits for the game's controls, 1 walks
// and looks for a retiree to grab, 2 holds one, 3 has the gun out, 4 celebrates and 5
// is defeated. Main thread only.
class CRur final : public IAnimatedObject,
                   public IListener,
                   public IRetireeHero,
                   public IRetireeRemovalListener {
public:
  enum ActionState : std::int32_t {
    kWaiting = 0,
    kFree = 1,
    kHolding = 2,
    kGun = 3,
    kCelebrating = 4,
    kDefeated = 5,
  };
  enum Item : std::int32_t {
    kNoItem = 0,
    kWhistleItem = 1,
    kDrinkItem = 2,
    kLaserItem = 3,
    kSlotMachineItem = 4,
    kSombreroItem = 5,
  };
  static constexpr std::int32_t kItemCount = 5;
  static constexpr std::int32_t kClipCount = 41;
  // The clip slots the actions name.
  enum Clip : std::int32_t {
    kRunClip = 0,
    kIdleClip = 8,
    kGunDrawClip = 9,
    kGunShootClip = 10,
    kGunReadyIdleClip = 12,
    kDrinkClip = 13,
    kWhistleClip = 14,
    kGrabClip = 15,
    kHoldIdleClip = 18,
    kNudgeClip = 21,
    kPlaceLaserClip = 24,
    kTurnClockwiseClip = 27,
    kTurnCounterClockwiseClip = 30,
    kWinClip = 33,
    kLoseClip = 34,
    kLoseIdleClip = 35,
    kPlaceSombreroClip = 36,
    kPlaceSlotMachineClip = 39,
    kWavePassClip = 40,
  };
  // The events it listens to, and those it posts.
  static constexpr std::array<std::int32_t, 7> kListenedEvents = {4, 19, 22, 23, 28, 29, 30};
  static constexpr std::int32_t kLoadEvent = 19;
  static constexpr std::int32_t kBoardEvent = 20;
  static constexpr std::int32_t kDrawGunEvent = 23;
  static constexpr std::int32_t kFireEvent = 25;
  // Its body, and the walking speed.
  static constexpr float kRadius = 9.0f;
  static constexpr float kHeight = 40.0f;
  static constexpr float kSpeed = 100.0f;
  static constexpr float kDrinkSpeedFactor = 1.5f;
  static constexpr float kMouseTurnDivisor = 500.0f;
  static constexpr const char* kGunJoint = "joint101";
  static constexpr const char* kHandJoint = "joint120";
  static constexpr const char* kSlotMachinePreviewMesh = "../resources/meshes/SlotMachine_01.meb";
  static constexpr const char* kSombreroPreviewMesh = "../resources/meshes/sombrero.meb";
  // The clip files, by slot, and the order they are loaded in (the first makes the mesh).
  static const std::array<const char*, kClipCount>& ClipFiles();
  static const std::array<std::int32_t, kClipCount>& ClipLoadOrder();

  // Builds the hero at (0, 0, 300) facing back along z, the camera following it. A
  // hero whose laser pointer, floor marker or previews the pool cannot hold says so in
  // an "Error" box and stays inert (see Built).
  CRur();
  // Stops listening, leaves the sound engine and the render map, and the camera stops
  // following it.
  ~CRur() override;

  void Update(float frameTime) override;
  void Render() override {}
  void HandleEvent(const GameEvent& event) override;

  // Switches to the clip of `slot`, cross-fading over at least 0.1 s. The clip playing
  // is not restarted. A slot the mesh has no clip for becomes the current slot (and
  // counts as played through) while the clip that was playing goes on.
  void PlayAnimation(std::int32_t slot, float blend);

  // The one rule of every change: leaving state 1 stops the hero, leaving 4 or 5 ends
  // the celebration; then the state is stored.
  void SetActionState(std::int32_t state);
  std::int32_t GetActionState() const { return actionState_; }
  // The wave-won and wave-lost actions, which the screens after a wave play out while
  // they take no input: the hero then heeds neither keys nor buttons.
  bool InWaveEndAction() const { return actionState_ == kCelebrating || actionState_ == kDefeated; }
  // A clip of the whistle, the drink or the slot machine plays.
  bool UsingItem() const {
    return currentClip_ == kWhistleClip || currentClip_ == kDrinkClip ||
           currentClip_ == kPlaceSlotMachineClip;
  }
  bool CelebrationStart() const { return celebrationStart_; }
  void SetCelebrationStart(bool start) { celebrationStart_ = start; }

  CRetiree* HeldRetiree() const { return heldRetiree_; }
  void SetHeldRetiree(CRetiree* retiree) { heldRetiree_ = retiree; }
  CRetiree* GrabCandidate() const { return candidate_; }
  // The retiree leaves the world: the hold, the grab candidate and the target are let
  // go of, so that nothing is read through the pointer again.
  void OnRetireeRemoved(const CRetiree& retiree) override;

  // What the retirees read of the hero.
  void GetBody(Capsule& out) const override { out = GetCapsule(); }
  const CMatrix& HeroWorld() const override { return World(); }
  void SetTargetRetiree(CRetiree* retiree) override { target_ = retiree; }
  CRetiree* TargetRetiree() const { return target_; }

  std::int32_t SelectedItem() const { return selectedItem_; }
  void SetSelectedItem(std::int32_t item) { selectedItem_ = item; }
  // Items 1 to 5; 0 for any other.
  std::int32_t ItemCount(std::int32_t item) const;
  // Counts never go below 0.
  void SetItemCount(std::int32_t item, std::int32_t count);
  void AddItems(std::int32_t item, std::int32_t count);
  float ItemCooldown(std::int32_t item) const;
  // The HUD's view: the counts of items 1 to 5 at indices 0 to 4, and the gun's time
  // until it can be drawn again (5 s after a shot, 0 or less when ready), both read in
  // place.
  std::array<std::int32_t, kItemCount>& ItemCounts() { return counts_; }
  const std::array<std::int32_t, kItemCount>& ItemCounts() const { return counts_; }
  float& GunCooldown() { return gun_.ReloadTimer(); }
  const float& GunCooldown() const { return gun_.ReloadTimer(); }
  void SetItemCooldown(std::int32_t item, float seconds);

  // The four switches the tutorial turns: mouse turning, keyboard walking, the gun and
  // item selection.
  bool MouseTurningEnabled() const { return mouseTurning_; }
  bool WalkingEnabled() const { return walking_; }
  bool GunEnabled() const { return gunEnabled_; }
  bool ItemSelectionEnabled() const { return itemSelection_; }
  void SetMouseTurningEnabled(bool on) { mouseTurning_ = on; }
  void SetWalkingEnabled(bool on) { walking_ = on; }
  void SetGunEnabled(bool on) { gunEnabled_ = on; }
  void SetItemSelectionEnabled(bool on) { itemSelection_ = on; }
  bool IsTutorialHero() const { return tutorial_; }

  bool GunDrawn() const { return gunDrawn_; }
  void SetGunDrawn(bool drawn) { gunDrawn_ = drawn; }
  bool LaserPlaced() const { return laserPlaced_; }
  bool SombreroPlaced() const { return sombreroPlaced_; }
  bool HeldRetireeBlocked() const { return heldBlocked_; }
  bool Turning() const { return turning_; }
  bool Approaching() const { return approaching_; }
  float ApproachTimer() const { return approachTimer_; }
  float Facing() const { return facing_; }
  void SetFacing(float facing) { facing_ = facing; }
  float TurnAngle() const { return turnAngle_; }
  float TurnDuration() const { return turnDuration_; }
  float TurnElapsed() const { return turnElapsed_; }
  const CMatrix& TurnTarget() const { return turnTarget_; }
  std::int32_t CurrentClip() const { return currentClip_; }
  double ClipTime() const { return clipTime_; }
  float GlowPhase() const { return glowPhase_; }
  // Its movement this frame, in its own frame: x sideways, z forward (units/s).
  const CVector3& Velocity() const { return velocity_; }
  void SetVelocity(const CVector3& velocity) { velocity_ = velocity; }
  const CAnimationController& Controller() const { return controller_; }

  CGun& Gun() { return gun_; }
  const CGun& Gun() const { return gun_; }
  CWhistle& Whistle() { return whistle_; }
  // Null once the registry has let it go.
  CLaserA* Laser() const;
  IEffect* FloorMarker() const;
  // The hand joint's matrix of the last update (the hero's matrix without the joint).
  const CMatrix& HandMatrix() const { return hand_; }
  // False when a required part could not be made: the hero then does nothing.
  bool Built() const { return built_; }

  // Its render instance's world matrix.
  CMatrix& World();
  const CMatrix& World() const;
  void SetTranslation(float x, float y, float z);

  // The actions of each state (see the class comment).
  void UpdateWalk(float dt);
  void UpdateFree();
  void UpdateHoldInput();
  void UpdateHold(float dt);
  void UpdateGunAim();
  void UpdateGun();
  void UpdateCelebration();
  void UpdateDefeat();
  // Pushes the hero out of the level's boxes and bumps the retirees it meets; true
  // when it touched anything.
  bool Collide(float dt);
  Capsule GetCapsule() const;
  // One step of a timed turn toward `target`; false once `duration` has passed.
  bool TurnStep(const CMatrix& target, float duration, float dt);

  // "CSpawnGrabbed": a retiree of `kind` (1 to 3) made in front of the hero and held.
  // Null for any other kind, or when the pool has no room for it.
  CRetiree* SpawnGrabbed(std::int32_t kind);

private:
  // The construction in its order; the steps that can fail report and leave the hero
  // inert.
  void Build();
  bool BuildLaser();
  bool BuildFloorMarker();
  void Fail(const char* what);

  CAnimatedRenderInstance* Instance() const;
  CAnimationClip* ClipOf(std::int32_t slot) const;
  // The clip has played through: its length is less than the clip time plus 0.1 s
  // plus `extra`. A slot without a clip has.
  bool ClipEnded(double extra = 0.0) const;
  void SelectItem();
  void AnimationStep(float dt);
  // The joint's matrix in the world, or the hero's matrix when the mesh lacks it.
  CMatrix JointMatrix(const char* joint) const;
  void PlacePreviews();
  void PlaceLaser();
  // The slot machine at the end of its clip; false when the pool had no room for it.
  bool PlaceSlotMachine();
  void Glow(float dt);
  void MouseTurn();
  void RebuildFromFacing();
  // The grab angle toward the held retiree: the turn angle, its duration and target.
  void ComputeGrabAngle();
  void DropHold();
  void SwitchLaserOff();
  void PlaySoundEntry(std::int32_t entry);
  // A world-facing retiree test: unit(position - hero) . unit(hero's z axis).
  float FacingCosine(const CRetiree& retiree) const;
  float GrabReach(const CRetiree& retiree) const;
  // The state's list of live retirees (the tutorial's for a tutorial hero).
  template <class Visit> void ForEachLiveRetiree(Visit&& visit) const;

  CEventSystem* events_ = nullptr;
  CInputManager* input_ = nullptr;
  std::int32_t actionState_ = kWaiting;
  double clipTime_ = 0.0;
  float glowPhase_ = 0.0f;
  bool gunDrawn_ = false;
  bool laserPlaced_ = false;
  bool whistleEffectDone_ = false;
  bool drinkEffectDone_ = false;
  // The whistle, drink or slot machine taken out of its count when its clip started and
  // whose effect has not come yet: a clip cut short gives it back.
  std::int32_t itemInUse_ = kNoItem;
  bool heldBlocked_ = false;
  bool laserSoundPlaying_ = false;
  bool placementEffectPending_ = false;
  CWhistle whistle_;
  CGun gun_;
  CLaserA* laser_ = nullptr;
  std::uint32_t laserId_ = 0;
  IEffect* floorMarker_ = nullptr;
  std::uint32_t floorMarkerId_ = 0;
  bool mouseTurning_ = true;
  bool walking_ = true;
  bool gunEnabled_ = true;
  bool itemSelection_ = true;
  bool tutorial_ = false;
  std::int32_t selectedItem_ = kNoItem;
  std::array<std::int32_t, kItemCount> counts_{};
  CAnimationController controller_;
  std::int32_t currentClip_ = kIdleClip;
  float approachTimer_ = 0.0f;
  float facing_ = 0.0f;
  float turnAngle_ = 0.0f;
  float turnElapsed_ = 0.0f;
  float turnDuration_ = 0.0f;
  bool turning_ = false;
  bool approaching_ = false;
  CMatrix turnTarget_;
  bool celebrationStart_ = false;
  bool sombreroPlaced_ = false;
  CRetiree* candidate_ = nullptr;
  CRetiree* heldRetiree_ = nullptr;
  CRetiree* target_ = nullptr;
  std::array<float, kItemCount> cooldowns_{};
  CVector3 velocity_{0.0f, 0.0f, 0.0f};
  std::uint32_t soundObject_ = 0;
  std::int32_t meshIndex_ = -1;
  CMatrix hand_;
  // The walls around the hero of the last collision step, kept from frame to frame.
  PoolVector<CollisionBox> wallScratch_;
  bool built_ = true;
  // Held for a hero without an instance (the pool had no room for one).
  CMatrix fallbackWorld_;
};
