#pragma once

#include "engine/math/CMatrix.h"
#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"
#include "game/actors/IRetireeRemovalListener.h"
#include "game/level/CDecal.h"
#include "game/level/Capsule.h"

#include <cstdint>

class CRetiree;

// A suit of armour placed in the level. It stands still facing a random direction;
// when a wandering retiree touches it, it freezes the retiree, turns to it, strikes it
// with the hammer in its hand, flattens it and takes it out of the game as lost. One
// victim at a time.
class CArmor final : public IAnimatedObject, public IRetireeRemovalListener {
public:
  static constexpr const char* kIdleMesh = "../resources/meshes/ArmorSuitIdle.meb";
  static constexpr const char* kAttackMesh = "../resources/meshes/ArmorSuitAttack.meb";
  static constexpr const char* kHammerMesh = "../resources/meshes/ArmorSuitHammer.meb";
  static constexpr const char* kHandJoint = "joint101";
  static constexpr float kRadius = 20.0f;
  static constexpr float kHeight = 40.0f;
  static constexpr std::int32_t kIdleAction = 0;
  static constexpr std::int32_t kAttackAction = 1;
  static constexpr std::int32_t kStrikeSound = 15;
  static constexpr std::int32_t kStruckState = 10;

  // Facing a random direction, its clips loaded and its instances entered in the
  // registry's maps once loaded; a sound object of its own; the hammer in hand.
  CArmor();
  // Takes its own and its hammer's instances out of the registry's maps.
  ~CArmor() override;

  // A suit at (x, y, z), owned by the registry; null when there is no room for it.
  static CArmor* Place(const CVector3& at);

  // Looks for a victim, or turns to it, strikes, flattens and removes it; then plays
  // the clip and puts the hammer in the hand.
  void Update(float frameTime) override;
  void Render() override {}

  // A victim that leaves the world is let go; the strike plays on without it.
  void OnRetireeRemoved(const CRetiree& retiree) override;

  // From its position up by 40, radius 20.
  void GetBody(Capsule& out) const;
  // Strikes the first retiree of the registry that touches it, in a state it does not
  // skip.
  void FindVictim();
  // Eases the suit's rotation towards `target`; false once `duration` has passed.
  bool TurnTowards(float duration, float frameTime, const CMatrix& target);
  void PlayAnimation(std::int32_t action, float blend);

  static bool SkippedState(std::int32_t state);

  CMatrix& World();
  CMatrix& HammerWorld();
  CDecal& Hammer() { return hammer_; }
  CRetiree* Victim() const { return victim_; }
  bool Attacking() const { return attacking_; }
  std::int32_t CurrentAction() const { return currentAction_; }
  double ActionTimer() const { return actionTimer_; }
  float TurnAngle() const { return turnAngle_; }
  float TurnDuration() const { return turnDuration_; }
  float SquashFactor() const { return squash_; }
  bool StrikeSounded() const { return strikeSounded_; }
  const CAnimationController& Controller() const { return controller_; }
  std::int32_t MeshIndex() const { return meshIndex_; }

private:
  void Strike(float frameTime);
  void EndStrike();
  void PlaceHammer();

  CRetiree* victim_ = nullptr;
  CAnimationController controller_;
  CMatrix facingTarget_;
  double actionTimer_ = 0.0;
  float turnAngle_ = 0.0f;
  float turnTimer_ = 0.0f;
  float turnDuration_ = 0.0f;
  float squash_ = 1.0f;
  std::int32_t currentAction_ = kIdleAction;
  bool attacking_ = false;
  bool strikeSounded_ = false;
  CDecal hammer_;
  std::int32_t meshIndex_ = -1;
  std::uint32_t soundObject_ = 0;
  CMatrix fallbackWorld_;
  CMatrix fallbackHammer_;
};
