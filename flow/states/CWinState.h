#pragma once

#include "engine/core/IGameState.h"

#include <cstdint>

class C2DObject;
class CRur;
class IEffect;
class IHudTransitions;

// The screen of a won level: for ten seconds a picture spins into view over the frozen
// world to the win music, a sound at 1.6 s, confetti and smoke over the celebrating hero
// from 3.46 s. After the first level a cut-scene follows: a picture slides in, then the
// HUD's logo transition and its rotating layers. Then it pops itself and leads on: to
// the item shop when a level follows, else to the main menu with name entry over it.
//
// Made on the heap when the play state asks for it; its Exit deletes it and empties the
// slot. Only its own pop leads on: taken down by a change of state or the game's
// shutdown it only lets go of what it holds.
class CWinState final : public IGameState {
public:
  static constexpr float kTime = 10.0f;
  static constexpr float kCutSceneTime = 14.5f;
  static constexpr float kSoundBelow = 8.4f;
  static constexpr float kEffectsAt = 6.54f;
  // Radians a second while the picture zooms in.
  static constexpr float kSpinRate = 75.0f;
  static constexpr std::uint32_t kMusicCode = 3;
  static constexpr std::int32_t kMusicIndex = 69;
  static constexpr std::int32_t kSoundIndex = 19;
  static constexpr std::uint32_t kWaveMusicCode = 2;
  // The effect library's templates.
  static constexpr std::int32_t kGunSmoke = 14;
  static constexpr std::int32_t kConfetti = 15;
  // How far above the hero the effects start.
  static constexpr float kEffectsAbove = 100.0f;
  static constexpr const char* kPicture = "#ZV_2D_WinScreen_PH.png";
  static constexpr const char* kCutScenePicture = "DovrendaleMobile.jpg";

  static CWinState* GetInstance();
  // The state in the slot; null when there is none.
  static CWinState* Current();
  // The HUD's cut-scene pieces; null (the default) leaves them out.
  static void SetHudTransitions(IHudTransitions* hud);

  CWinState(const CWinState&) = delete;
  CWinState& operator=(const CWinState&) = delete;

  void Enter() override;
  void Input() override {}
  void Update(float frameTime) override;
  void Render() override {}
  // Deletes the state.
  void Exit() override;

  float MainTime() const { return mainTime_; }
  float CutSceneTime() const { return cutSceneTime_; }
  float Zoom() const { return zoom_; }
  float SpinAngle() const { return spin_; }
  bool SoundPosted() const { return soundPosted_; }
  const C2DObject* Picture() const { return picture_; }
  const C2DObject* CutScenePicture() const { return cutScene_; }
  const IEffect* Confetti() const { return confetti_; }
  const IEffect* Smoke() const { return smoke_; }

private:
  CWinState() = default;
  ~CWinState() = default;

  void Celebrate(float frameTime);
  void CutScene(float frameTime);
  void MakeEffects();
  void Leave();

  C2DObject* picture_ = nullptr;
  C2DObject* cutScene_ = nullptr;
  float mainTime_ = 0.0f;
  float spin_ = 0.0f;
  float zoom_ = 0.0f;
  float fullHeight_ = 0.0f;
  float fullWidth_ = 0.0f;
  float cutSceneTime_ = 0.0f;
  CRur* hero_ = nullptr;
  IEffect* confetti_ = nullptr;
  IEffect* smoke_ = nullptr;
  bool soundPosted_ = false;
  bool effectsMade_ = false;
  // Set just before its own pop: only then does its Exit lead on.
  bool leaving_ = false;
};
