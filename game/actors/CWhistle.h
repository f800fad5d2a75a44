#pragma once

#include "engine/core/IListener.h"
#include "game/actors/IPowerUp.h"

#include <cstdint>

class CEventSystem;
class CRur;

// The whistle the hero carries: a blast stuns the retirees around its owner. The hero
// asks for a blast by switching it on; the next update blows it.
class CWhistle final : public IPowerUp, public IListener {
public:
  static constexpr float kRadius = 150.0f;
  static constexpr float kStunTime = 8.0f;
  static constexpr float kRechargeTime = 3.0f;
  static constexpr std::int32_t kStunnedState = 21;
  static constexpr const char* kMesh = "../resources/meshes/WhistlePowerUp.meb";

  // Its model in a render instance of its own at the identity, entered in the render
  // map once loaded.
  CWhistle();
  // Takes the model out of the render map.
  ~CWhistle() override;

  bool Init() override;
  void Toggle() override { active_ = !active_; }
  void SetActive(bool on) override { active_ = on; }
  void RemoveFromRenderList() override {}
  // A requested blast is blown and the switch goes off; the recharge runs down; the
  // hand matrix the hero set is turned into the whistle's place.
  void Update(float frameTime) override;
  void Render() override {}
  void HandleEvent(const GameEvent& /*event*/) override {}

  // Strictly within the radius of the owner (false without one).
  bool InRadius(const CVector3& point) const;
  // Stuns the live retirees within the radius of the state on top, except those in the
  // states a blast leaves alone. Nothing without an owner or a hero on top.
  void Blast();

  void SetOwner(CRur* owner) { owner_ = owner; }
  CRur* Owner() const { return owner_; }
  bool IsActive() const { return active_; }
  float RechargeTime() const { return rechargeTime_; }
  float StunTime() const { return stunTime_; }
  float Radius() const { return radius_; }
  // Blasts blown since the whistle was made.
  std::int32_t BlastCount() const { return blasts_; }

  // Whether a blast leaves a retiree in this state alone.
  static bool SparedState(std::int32_t state);

private:
  CEventSystem* events_ = nullptr;
  CRur* owner_ = nullptr;
  float stunTime_ = 0.0f;
  float rechargeTime_ = 0.0f;
  float radius_ = 0.0f;
  bool active_ = false;
  float fixedStunTime_ = kStunTime;
  std::int32_t blasts_ = 0;
};
