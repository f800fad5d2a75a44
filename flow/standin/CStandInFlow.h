#pragma once

#include "engine/core/IGameFlow.h"
#include "flow/standin/CStandInLevelStart.h"
#include "flow/standin/CStandInWaveEnd.h"

// Until the front end is there, the game's flow: a first state that starts the play
// state, and the three states that follow a wave. There is no pause state, no menu and
// nothing drawn; the HUD only turns the game's controls off while the wave's countdown
// is above 3 and on again at its "G   O" (1 and below).
class CStandInFlow final : public IGameFlow {
public:
  static constexpr float kControlsOffAbove = 3.0f;
  static constexpr float kControlsOnAt = 1.0f;

  static CStandInFlow& GetInstance();

  IGameState& FirstState() { return levelStart_; }

  Role RoleOf(const IGameState* state) const override;
  IGameState* StateOf(Role role) override;
  bool IsVideoPlaying() const override { return false; }
  void HideMainMenu() override {}
  void ShowMainMenu() override {}
  void HidePauseMenu() override {}
  void RestorePauseMenu() override {}
  void HideHud(int /*mode*/) override {}
  void RestoreHud() override {}
  void InitHud() override {}
  void ShutdownHud() override {}
  void UpdateHud(float frameTime) override;
  void HideWaveElements() override {}
  void ShowWaveIntro(std::int32_t /*level*/, std::int32_t /*wave*/) override {}
  void ShowScore(std::uint32_t /*amount*/, std::int32_t /*combo*/, std::int32_t /*sameKind*/,
                 std::uint32_t /*multiplier*/, bool /*aboveRequired*/) override {}

private:
  CStandInLevelStart levelStart_;
  CStandInWaveEnd fail_{CStandInWaveEnd::Outcome::Fail};
  CStandInWaveEnd pass_{CStandInWaveEnd::Outcome::Pass};
  CStandInWaveEnd win_{CStandInWaveEnd::Outcome::Win};
};
