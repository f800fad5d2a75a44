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

// The front end as the game object sees it: which of its states a pointer is, and the
// menu calls around the overlays pushed over the main menu. It also holds what the
// screens reach of the gameplay. The screens of the pause menu, the options, the item
// shop, the tutorial, the intro video and the HUD are not built yet: no pointer is one
// of them, and their calls do nothing.
class CFrontEndFlow final : public IGameFlow {
public:
  static CFrontEndFlow& GetInstance();

  void SetWorld(const FrontEndWorld& world) { world_ = world; }
  const FrontEndWorld& World() const { return world_; }

  Role RoleOf(const IGameState* state) const override;
  bool IsVideoPlaying() const override { return false; }
  void HideMainMenu() override;
  void ShowMainMenu() override;
  void HidePauseMenu() override {}
  void RestorePauseMenu() override {}
  void HideHud(int) override {}
  void RestoreHud() override {}

private:
  FrontEndWorld world_;
};
