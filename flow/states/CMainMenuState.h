#pragma once

#include "engine/core/IGameState.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/menus/MenuPointer.h"

#include <cstdint>
#include <vector>

class C2DObject;
class CMainMenuText;

// The main menu: six rows on a paper board over the first level, where retirees wander
// and a camera sways between four corners, with the game's logo, flickering screen
// frames over a faded picture, and the mouse pointer. Rows are chosen with the mouse,
// its wheel, the arrow keys, Enter and Escape; each pushes another screen over the menu
// or quits. The selection survives leaving and coming back.
class CMainMenuState final : public IGameState {
public:
  enum Row : std::uint32_t { kStartGame, kOptions, kControls, kHighScores, kCredits, kExit, kRowCount };
  enum Sprite : std::size_t { kLogo, kBoard };
  static constexpr std::size_t kScreenEffectCount = 4;
  // Every minute the camera moves to the next corner and another retiree comes in.
  static constexpr float kCornerTime = 60.0f;
  static constexpr float kFlickerTime = 0.08f;

  static CMainMenuState& GetInstance();

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override;
  void Exit() override;

  // Keeps each row's and picture's visibility and hides them, and the pointer: a screen
  // is pushed over the menu.
  void HideMenu();
  // Shows every row and picture and the pointer again.
  void ShowMenu();
  // Fits the sizes to the 2D scale now in effect (the screen size may have changed).
  void RebuildMenu();

  std::uint32_t SelectedRow() const { return hover_.selected; }
  // Where a test starts the selection from.
  void SetSelectedRow(std::uint32_t row) { hover_.selected = row; }

  // Null entries stand for what the pool had no room for.
  const std::vector<CMainMenuText*>& Rows() const { return rows_; }
  const std::vector<C2DObject*>& Sprites() const { return sprites_; }
  const std::vector<C2DObject*>& ScreenEffects() const { return screenEffects_; }
  const CMouseCursor& Cursor() const { return cursor_; }
  std::uint32_t CornerIndex() const { return cornerIndex_; }
  float LayoutScaleX() const { return layoutScaleX_; }
  float LayoutScaleY() const { return layoutScaleY_; }

private:
  // Names its selected row to its rows.
  CMainMenuState();

  void CreateRows();
  void CreateScreenEffects();
  void Activate();
  void HideRowsAndBoard();
  // Rows, pictures and pointer, multiplied or divided by the scale.
  void ScaleLayout(float x, float y, bool divide);
  void MoveCamera(float frameTime);
  void Flicker(float frameTime);
  MenuRect RowRect(std::uint32_t row, const BackBufferSize& screen) const;

  std::vector<CMainMenuText*> rows_;
  std::vector<C2DObject*> sprites_;
  std::vector<bool> keptRowVisibility_;
  std::vector<bool> keptSpriteVisibility_;
  bool mouseIdle_ = true;
  MenuHover hover_;
  float layoutScaleX_ = 1.0f;
  float layoutScaleY_ = 1.0f;
  CMouseCursor cursor_;
  float orbitTime_ = 0.0f;
  std::uint32_t cornerIndex_ = 0;
  float cornerCountdown_ = kCornerTime;
  // In slot order ScreenEffect_0, _1, _3, _2; the last is never shown.
  std::vector<C2DObject*> screenEffects_;
};
