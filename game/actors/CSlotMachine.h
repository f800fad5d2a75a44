#pragma once

#include "engine/core/IListener.h"
#include "engine/math/CMatrix.h"
#include "game/actors/CDistraction.h"

class CEventSystem;
class IEffect;
class CLevelCollision;

// The slot machine the hero places: a distraction of the highest priority that stands
// 24 units ahead of where the hero stood, turned across its path. It rings for 20
// seconds, then fades out over 5 seconds and takes itself out of the world.
class CSlotMachine final : public CDistraction, public IListener {
public:
  static constexpr float kRingingTime = 20.0f;
  static constexpr float kFadeTime = 5.0f;
  static constexpr std::int32_t kSparkleTemplate = 19;
  static constexpr std::int32_t kRingingEntry = 68;
  static constexpr std::uint32_t kStopEvent = 0xC3AC2E92u;
  static constexpr const char* kMesh = "../resources/Levels/Level1/SM_SlotMachine_0Shape1.meb";

  // The placement matrix, mirrored along its depth, moved 24 units out, turned by 90
  // degrees about its height axis, its base 8 units up; the sparkle 6 units in front;
  // the mesh loaded before the instance enters the render map.
  explicit CSlotMachine(const CMatrix& placement);
  // Its ringing stops; its coins go with it.
  ~CSlotMachine() override;

  // Rings, then fades; once faded it destroys itself through the registry and the
  // call returns at once.
  void Update(float frameTime) override;
  void HandleEvent(const GameEvent& /*event*/) override {}

  bool IsActive() const override { return active_; }
  // A retiree that reached it dances for as long as it still rings.
  float Duration() const override { return ringingTime_ > 0.0f ? ringingTime_ : 0.0f; }

  CMatrix& World();
  float RingingTime() const { return ringingTime_; }
  float FadeTime() const { return fadeTime_; }
  bool SoundPlaying() const { return soundPlaying_; }

private:
  CMatrix fallbackWorld_;
  // The coins it showers (owned by the registry); only compared until the registry
  // vouches for them under their ID.
  IEffect* sparkle_ = nullptr;
  std::uint32_t sparkleId_ = 0;
  CEventSystem* events_ = nullptr;
  CLevelCollision* collision_ = nullptr;
  float ringingTime_ = kRingingTime;
  bool active_ = true;
  float fadeTime_ = kFadeTime;
  bool soundPlaying_ = false;
};
