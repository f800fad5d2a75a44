#pragma once

#include <cstdint>

class IGameState;

// What the game object and the play state need to know of the front-end states and the
// HUD: which state a pointer is, the states that follow a wave or pause it, the menu
// and HUD calls around pushing and popping overlays, and the HUD's part in a wave. The
// front end provides it; without one every state is an ordinary one, no state follows
// a wave and there is no HUD.
class IGameFlow {
public:
  enum class Role {
    Other,
    Video,
    MainMenu,
    Pause,
    Options,
    Controls,
    ItemShop,
    Tutorial,
    WaveFail,
    WavePass,
    Win
  };

  virtual Role RoleOf(const IGameState* state) const = 0;
  // The state of the role (the play state pushes the pause state and the three that
  // follow a wave); null when the front end has none.
  virtual IGameState* StateOf(Role role) = 0;
  // The intro video is playing: the renderer draws no frame.
  virtual bool IsVideoPlaying() const = 0;
  virtual void HideMainMenu() = 0;
  // Shows the main menu's texts again and rebuilds its layout.
  virtual void ShowMainMenu() = 0;
  virtual void HidePauseMenu() = 0;
  // Restores the pause menu's texts from their kept visibility and rebuilds the layout.
  virtual void RestorePauseMenu() = 0;
  // Mode 1 under the item shop, 2 under options or controls over the pause menu.
  virtual void HideHud(int mode) = 0;
  virtual void RestoreHud() = 0;

  // The HUD through the play state: built when it is entered, taken down when it is
  // left, updated every frame after the world (its countdown turns the game's controls
  // off and on again).
  virtual void InitHud() = 0;
  virtual void ShutdownHud() = 0;
  virtual void UpdateHud(float frameTime) = 0;
  // A wave is over: the in-play elements go before the state that follows is pushed.
  virtual void HideWaveElements() = 0;
  // The banner at every wave start; level and wave counted from 1.
  virtual void ShowWaveIntro(std::int32_t level, std::int32_t wave) = 0;
  // A group's points: the amount, the combo level (0 to 4), the kind all of the group
  // were (0 for mixed, else 1 to 3), the multiplier and whether the wave's required
  // count was exceeded.
  virtual void ShowScore(std::uint32_t amount, std::int32_t combo, std::int32_t sameKind,
                         std::uint32_t multiplier, bool aboveRequired) = 0;

protected:
  ~IGameFlow() = default;
};
