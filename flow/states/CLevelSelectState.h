#pragma once

#include "engine/core/IGameState.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/menus/MenuPointer.h"

#include <cstdint>
#include <vector>

class C2DObject;
class CLevelSelectMenuText;

// The list the main menu pushes for "Start Game": the tutorial, every wave of the first
// two levels of the spawn table (at most eight each), playable or locked by the
// level-unlock file, and "Back". A wave row starts the play state at its level and
// wave, "Tutorial" the tutorial, "Back" returns to the menu, whose backdrop keeps moving
// beneath. The unlock file and the spawn table are read afresh on every entry; the
// selection survives leaving and coming back.
class CLevelSelectState final : public IGameState {
public:
  static constexpr std::uint32_t kMaxLevels = 2;
  static constexpr std::uint32_t kMaxWaves = 8;
  static constexpr char kLockedRow[] = "??????? - ??????";

  static CLevelSelectState& GetInstance();

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override {}
  void Exit() override;

  std::uint32_t SelectedRow() const { return hover_.selected; }
  // Where a test starts the selection from.
  void SetSelectedRow(std::uint32_t row) { hover_.selected = row; }
  std::uint32_t RowCount() const { return rowCount_; }
  std::uint32_t UnlockMask() const { return unlockMask_; }

  // Null entries stand for what the pool had no room for.
  const std::vector<CLevelSelectMenuText*>& Rows() const { return rows_; }
  const std::vector<C2DObject*>& Sprites() const { return sprites_; }

private:
  // Names its selected row to its rows.
  CLevelSelectState();

  void CreateRows(const std::vector<std::uint32_t>& waves);
  void Activate();
  MenuRect RowRect(std::uint32_t row, const BackBufferSize& screen) const;

  std::vector<CLevelSelectMenuText*> rows_;
  std::vector<C2DObject*> sprites_;
  bool mouseIdle_ = true;
  MenuHover hover_;
  std::uint32_t rowCount_ = 0;
  CMouseCursor cursor_;
  std::uint32_t unlockMask_ = 0;
};
