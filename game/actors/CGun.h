#pragma once

#include "engine/core/IListener.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/objects/IGameObject.h"
#include "game/actors/CTarget.h"

#include <array>
#include <cstdint>

class CRur;
class IEffect;

// The hero's tapioca gun. A right click draws it; while it is out the mouse's vertical
// movement sets the aim, which sets the launch speed, and the whole flight path is shown
// as 70 dots ending in a floor marker where the cup will land. A second right click
// fires (the hero's firing clip then posts the shot, which makes the bullet), a left
// click puts it away.
//
// The hero owns it and calls its Update; it is not among the registry's updated objects.
class CGun final : public IGameObject, public IListener {
public:
  static constexpr std::int32_t kDotCount = 70;
  static constexpr float kPathStep = 0.003f;
  static constexpr float kGravity = 5.0f;
  static constexpr float kMaxAim = 0.785398185f; // pi / 4
  static constexpr float kCooldown = 0.25f;
  static constexpr float kReload = 5.0f;
  static constexpr float kLandingHeight = 2.0f;
  static constexpr float kPathRadius = 5.0f;
  static constexpr float kQueryHalfSize = 3.5f;
  static constexpr std::int32_t kFireEvent = 25;
  static constexpr std::int32_t kFireSound = 11;
  static constexpr std::int32_t kFloorMarkerTemplate = 5;
  static constexpr const char* kMesh = "../resources/meshes/Gun.meb";

  CGun();
  // Stops listening, leaves the sound engine, and takes its own and its dots'
  // instances out of the render map.
  ~CGun() override;

  void Update(float /*frameTime*/) override {}
  void Render() override {}
  // The shot (event 25 from its owner's firing clip): the owner's gun is no longer
  // drawn and a bullet flies the path shown.
  void HandleEvent(const GameEvent& event) override;

  // Put away where it is, without a clip or a sound: no aim shown, the owner's gun no
  // longer drawn. The timers run on.
  void Holster();

  // The hero's update, with the gun joint's matrix: timers, the mouse, the preview,
  // and the gun placed in the hand.
  void Update(const CMatrix& joint, float dt);

  void SetOwner(CRur* owner) { owner_ = owner; }
  CRur* Owner() const { return owner_; }

  // Moves the path matrix one step of `seconds` along the flight.
  void PathStep(float seconds);
  // Whether `point` lands (against a collision box or the floor); the point is moved
  // to where it lands.
  static bool LandingTest(CVector3& point);
  // Traces the path from the owner's muzzle and places the dots and the marker.
  void PreviewPath();

  float Aim() const { return aim_; }
  void SetAim(float aim);
  float LaunchSpeed() const { return launchSpeed_; }
  float Reload() const { return reload_; }
  // The reload time in place (the HUD reads it every frame).
  float& ReloadTimer() { return reload_; }
  const float& ReloadTimer() const { return reload_; }
  float Cooldown() const { return cooldown_; }
  void SetTimers(float reload, float cooldown) {
    reload_ = reload;
    cooldown_ = cooldown;
  }
  bool Previewing() const { return preview_; }
  std::int32_t LandingIndex() const { return landingIndex_; }
  const CMatrix& PathMatrix() const { return path_; }
  void SetPathMatrix(const CMatrix& path) { path_ = path; }
  CTarget& Dot(std::int32_t i) { return dots_[static_cast<std::size_t>(i)]; }
  const CTarget& Dot(std::int32_t i) const { return dots_[static_cast<std::size_t>(i)]; }
  // Null once the marker has gone (or was never made).
  IEffect* FloorMarker() const;
  CMatrix& World();
  const CMatrix& World() const { return const_cast<CGun*>(this)->World(); }

private:
  void Build();
  void Trigger();
  void Draw();
  void Fire();
  void PutAway();
  void ShowDots(bool visible, std::int32_t from = 0);
  void ShowMarker(bool visible);

  float aim_ = 0.0f;
  float launchSpeed_ = 1000.0f;
  float reload_ = 0.0f;
  float cooldown_ = 0.0f;
  bool preview_ = false;
  CVector3 previous_{0.0f, 0.0f, 0.0f};
  CMatrix path_;
  IEffect* floorMarker_ = nullptr;
  std::uint32_t floorMarkerId_ = 0;
  CRur* owner_ = nullptr;
  std::array<CTarget, kDotCount> dots_;
  std::int32_t landingIndex_ = 0;
  std::uint32_t soundObject_ = 0;
  CMatrix fallbackWorld_;
};
