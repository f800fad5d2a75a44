#pragma once

#include "engine/core/IListener.h"
#include "engine/math/CMatrix.h"
#include "engine/objects/IGameObject.h"
#include "game/actors/IRetireeFood.h"
#include "game/actors/IRetireeRemovalListener.h"
#include "game/level/Capsule.h"

#include <array>
#include <cstdint>

class CGun;
class CRetiree;
class IEffect;

// A cup of tapioca pudding: it replays the path the gun showed, splashes where it lands
// and lies there as food for 5 s before it fades out over 1 s and is gone. Retirees
// smell it, claim it and eat it; the retiree eating it and the cup know each other
// until either leaves the world.
class CTapiocaBullet final : public IGameObject,
                             public IListener,
                             public IRetireeFood,
                             public IRetireeRemovalListener {
public:
  static constexpr std::int32_t kPathLength = 70;
  static constexpr float kStepTime = 1.0f / 70.0f;
  static constexpr float kLife = 5.0f;
  static constexpr float kFade = 0.5f;
  static constexpr float kSplashTime = 5.5f;
  static constexpr float kEatingRadius = 5.0f;
  static constexpr float kSensingRadius = 100.0f;
  static constexpr std::int32_t kSplashTemplate = 2;
  static constexpr std::int32_t kSplatterTemplate = 3;
  static constexpr std::int32_t kStainTemplate = 4;
  static constexpr const char* kMesh = "../resources/meshes/PuddingCup.meb";

  // At the gun's matrix, with the path of its dots and its landing index.
  explicit CTapiocaBullet(const CGun& gun);
  // Leaves the render map and the sound engine; every retiree that seeks or eats it
  // forgets it.
  ~CTapiocaBullet() override;

  void Update(float dt) override;
  void Render() override {}
  void HandleEvent(const GameEvent& /*event*/) override {}

  // What the retirees read of it.
  bool HasLanded() const override { return landed_; }
  bool IsTaken() const override { return taken_; }
  void GetEatingCapsule(Capsule& out) const override;
  void GetSensingCapsule(Capsule& out) const override;
  // The retiree that eats it (null: none), which claims it. The cup clears its side
  // when that retiree leaves the world.
  void SetEater(CRetiree* eater) override;
  CRetiree* Eater() const override { return eater_; }
  // A retiree starts eating it: within the splash's time the splash turns into a stain.
  void OnEaten() override;
  void OnRetireeRemoved(const CRetiree& retiree) override;

  bool Landed() const { return landed_; }
  float Life() const { return life_; }
  float FadeLeft() const { return fade_; }
  float SplashTimer() const { return splashTimer_; }
  std::int32_t PathIndex() const { return pathIndex_; }
  std::int32_t LandingIndex() const { return landingIndex_; }
  const CMatrix& PathMatrix(std::int32_t i) const { return path_[static_cast<std::size_t>(i)]; }
  // The splash (or the stain that took its place); null when there is none, when the
  // splash time is over, or once the effect has ended itself.
  IEffect* SplashEffect() const;
  CMatrix& World();
  const CMatrix& World() const;

private:
  void Land();

  float life_ = kLife;
  float fade_ = kFade;
  bool landed_ = false;
  bool taken_ = false;
  std::array<CMatrix, kPathLength> path_;
  std::int32_t pathIndex_ = 0;
  float stepTime_ = 0.0f;
  float splashTimer_ = kSplashTime;
  CRetiree* eater_ = nullptr;
  IEffect* splash_ = nullptr;
  std::uint32_t splashId_ = 0;
  std::int32_t landingIndex_ = 0;
  std::uint32_t soundObject_ = 0;
  CMatrix fallbackWorld_;
};
