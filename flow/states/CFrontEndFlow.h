#pragma once

#include "engine/core/IGameFlow.h"

class IMenuBackdrop;
class IPlayStates;
class ISpawnTable;

// What the front end reaches of the gameplay beneath it; each null when it is not there.
struct FrontEndWorld {
  IMenuBackdrop* backdrop = nullptr;
  ISpawnTable* spawnTable = nullptr;
  IPlayStates* play = nullptr;
};

// The front end as the game object and the play state see it: which of its states a
// pointer is, the states that follow a wave, the menu calls around the overlays pushed
// over the main menu, and the HUD's part in a wave. It also holds what the screens reach
// of the gameplay. The HUD calls reach the HUD (CHUD), whose countdown turns the game's
// controls off while it is above 3 and on again at its "G   O" (1 and below). A passed
// wave shows its interlude, a failed one its menu and a won level its screen, and the
// item shop follows. The pause menu and the tutorial are its own too.
class CFrontEndFlow final : public IGameFlow {
public:
  static constexpr float kControlsOffAbove = 3.0f;
  static constexpr float kControlsOnAt = 1.0f;

  static CFrontEndFlow& GetInstance();

  void SetWorld(const FrontEndWorld& world) { world_ = world; }
  const FrontEndWorld& World() const { return world_; }

  Role RoleOf(const IGameState* state) const override;
  IGameState* StateOf(Role role) override;
  // The intro video's playing flag.
  bool IsVideoPlaying() const override;
  void HideMainMenu() override;
  void ShowMainMenu() override;
  void HidePauseMenu() override;
  void RestorePauseMenu() override;
  void HideHud(int mode) override;
  void RestoreHud() override;
  void InitHud() override;
  void ShutdownHud() override;
  void UpdateHud(float frameTime) override;
  void HideWaveElements() override;
  void ShowWaveIntro(std::int32_t level, std::int32_t wave) override;
  void ShowScore(std::uint32_t amount, std::int32_t combo, std::int32_t sameKind, std::uint32_t multiplier,
                 bool aboveRequired) override;

private:
  FrontEndWorld world_;
};
