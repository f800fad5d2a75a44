#pragma once

#include "engine/core/IGameState.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/menus/MenuPointer.h"

#include <cstdint>
#include <vector>

class CPauseMenuText;
class IMenuObject;

// The pause menu, pushed over the play state or the tutorial: "Resume", "Controls",
// "Options" and "Exit" on a board, and for "Exit" the question "Leave Game?" with "Yes"
// (back to the main menu) and "No". The game beneath is drawn but not updated. Escape
// resumes at once, also while the question shows. The controls and options screens are
// pushed over it; meanwhile it is hidden with its visibility kept, and it re-fits
// itself, the HUD and the tutorial to the screen size when they close.
class CPauseMenuState final : public IGameState {
public:
  enum Row : std::uint32_t { kResume, kControls, kOptions, kExit, kYes, kNo, kQuestion, kRowCount };
  // Posted on the default game object as the menu opens and closes.
  static constexpr std::uint32_t kOpenEventId = 0xE6517101u;
  static constexpr std::uint32_t kCloseEventId = 0xDB54B788u;
  static constexpr std::int32_t kChooseSound = 0;
  static constexpr std::int32_t kOpenSound = 4;
  static constexpr std::int32_t kResumeSound = 5;
  static constexpr std::uint8_t kBackgroundLayer = 5;
  static constexpr std::uint8_t kRowLayer = 6;
  static constexpr std::uint8_t kCursorLayer = 7;

  static CPauseMenuState& GetInstance();

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override;
  void Exit() override;

  // Shows "Leave Game?" with "Yes" and "No" ("No" selected), or the four rows again
  // ("Exit" selected).
  void SetConfirm(bool show);
  // Keeps each row's and picture's visibility and hides them, and the pointer.
  void HideMenu();
  // Gives back the kept visibility and shows the pointer.
  void RestoreMenu();
  // Fits the sizes to the 2D scale now in effect, and has the HUD and the tutorial do
  // the same from the scale the menu was last fitted to.
  void RebuildMenu();

  std::uint32_t SelectedRow() const { return hover_.selected; }
  std::uint32_t PreviousRow() const { return hover_.previous; }
  bool Confirming() const { return confirming_; }
  bool MouseIdle() const { return mouseIdle_; }
  // Null entries stand for what the pool had no room for.
  const std::vector<CPauseMenuText*>& Rows() const { return rows_; }
  const std::vector<IMenuObject*>& Sprites() const { return sprites_; }
  const CMouseCursor& Cursor() const { return cursor_; }
  float LayoutScaleX() const { return layoutScaleX_; }
  float LayoutScaleY() const { return layoutScaleY_; }

private:
  // Names its selected row to its rows.
  CPauseMenuState();

  void Activate();
  void Answer();
  void TrackConfirmRows(const MenuRect& probe);
  // Rows, pictures and pointer, multiplied or divided by the scale.
  void ScaleLayout(float x, float y, bool divide);
  MenuRect RowRect(std::uint32_t row) const;
  MenuRect AnswerRect(std::uint32_t row) const;
  bool RowShown(std::uint32_t row) const;
  void ShowRow(std::uint32_t row, bool shown);

  std::vector<CPauseMenuText*> rows_;
  std::vector<IMenuObject*> sprites_;
  std::vector<bool> keptRowVisibility_;
  std::vector<bool> keptSpriteVisibility_;
  MenuHover hover_;
  CMouseCursor cursor_;
  float layoutScaleX_ = 1.0f;
  float layoutScaleY_ = 1.0f;
  bool mouseIdle_ = true;
  bool confirming_ = false;
};
