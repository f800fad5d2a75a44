#pragma once

class IGameState;

// What the game object needs to know of the front-end states and the HUD: which state
// a pointer is, and the menu and HUD calls around pushing and popping overlays. The
// front end provides it; without one every state is an ordinary one.
class IGameFlow {
public:
  enum class Role { Other, Video, MainMenu, Pause, Options, Controls, ItemShop, Tutorial };

  virtual Role RoleOf(const IGameState* state) const = 0;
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

protected:
  ~IGameFlow() = default;
};
