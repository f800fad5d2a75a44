/*
 * Builds a list of waves, turns keyboard, wheel and pointer input into a selected row, and starts
 * the play state that row stands for. Enter reads the unlock mask, has CreateRows make the texts
 * and then sizes the backing board from the row count; Input moves hover_.selected and hands over
 * to Activate. A row's number is at once its index in rows_, its place down the screen and the
 * value of the selection, so the three must stay in step. Update also drives the main menu, which
 * lies beneath this state.
 */
#include "flow/states/CLevelSelectState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CLevelSelectMenuText.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/MenuSelection.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/IPlayStates.h"
#include "flow/states/ISpawnTable.h"
#include "flow/states/LevelUnlockFile.h"
#include "platform/input/InputRecord.h"
#include "platform/input/KeyCodes.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::int32_t kRowsEvent = CLevelSelectMenuText::kSelectionEvent;
constexpr std::int32_t kBackSound = 2;
constexpr float kRowX = 0.5f;
constexpr float kRowStep = 0.07f;
constexpr float kRowAngle = -0.04363323f;

// The waves of the levels the screen lists, level by level.
std::vector<std::uint32_t> ListedWaves() {
  std::vector<std::uint32_t> waves;
  ISpawnTable* const table = CFrontEndFlow::GetInstance().World().spawnTable;
  // With no spawn table the list comes back empty, and the screen then holds just "Tutorial" and
  // "Back".
  if (table == nullptr) {
    return waves;
  }
  table->Init();
  const std::uint32_t levels = std::min(CLevelSelectState::kMaxLevels, table->LevelCount());
  for (std::uint32_t level = 0; level < levels; ++level) {
    waves.push_back(std::min(CLevelSelectState::kMaxWaves, table->WaveCount(level)));
  }
  return waves;
}

} // namespace

CLevelSelectState::CLevelSelectState() {
  // Hands out the address of the selection, so this object must stay in place; GetInstance keeps
  // it as a static.
  SetMenuSelection(CLevelSelectMenuText::kSelectionEvent, &hover_.selected);
}

CLevelSelectState& CLevelSelectState::GetInstance() {
  static CLevelSelectState state;
  return state;
}

// Appends to rows_, which must be empty beforehand so that index and row number agree. A row the
// pool has no room for still takes its place as a null entry and still counts.
void CLevelSelectState::CreateRows(const std::vector<std::uint32_t>& waves) {
  std::int32_t waveRows = 0;
  for (const std::uint32_t count : waves) {
    waveRows += static_cast<std::int32_t>(count);
  }
  // Each wave row beyond five lifts the first row by half a row step, which keeps the middle of
  // the list at 0.61. Five waves make seven rows from 0.40 to 0.82; seven waves make nine from
  // 0.33 to 0.89.
  const float firstY = 0.4f - static_cast<float>(waveRows - 5) * 0.035f;
  std::uint32_t row = 0;
  const auto add = [&](const char* text) {
    CLevelSelectMenuText* const made = PoolNew<CLevelSelectMenuText>(
        text, kRowX, firstY + kRowStep * static_cast<float>(row), 0.0f, 0.0f, row);
    rows_.push_back(made);
    ++row;
    return made;
  };
  add("Tutorial");
  for (std::uint32_t level = 0; level < waves.size(); ++level) {
    // Each level owns one byte of the mask, lowest byte first, with one bit per wave: the third
    // wave of the second level is bit 10. Raising kMaxWaves above 8 would need another layout.
    const std::uint32_t levelBits = (unlockMask_ >> (8 * level)) & 0xFFu;
    for (std::uint32_t wave = 0; wave < waves[level]; ++wave) {
      if ((levelBits & (1u << wave)) == 0) {
        add(kLockedRow);
        continue;
      }
      const std::string text = "Level " + std::to_string(level + 1) + " - Wave " + std::to_string(wave + 1);
      // Only an unlocked row is given a level and a wave here; Activate takes a -1 in either as
      // the sign of a locked row.
      if (CLevelSelectMenuText* const made = add(text.c_str())) {
        made->level = static_cast<std::int32_t>(level);
        made->wave = static_cast<std::int32_t>(wave);
      }
    }
  }
  add("Back");
  // Counts "Tutorial" and "Back" too, so it is at least 2 and rowCount_ - 1 cannot wrap round
  // below zero.
  rowCount_ = row;
}

void CLevelSelectState::Enter() {
  // The mask has to be read first, since CreateRows decides from it which rows are locked.
  ReadLevelUnlockFile(unlockMask_);
  CreateRows(ListedWaves());
  for (CLevelSelectMenuText* const text : rows_) {
    if (text != nullptr && text->record != nullptr) {
      text->record->angle = kRowAngle;
      text->record->layer = 1;
    }
  }
  // The height follows rowCount_, so the board can be made only after the rows: seven rows give
  // 577.5 before scaling.
  C2DObject* const board = PoolNew<C2DObject>("../../Resources/textures/genericBoardPaper.png", 0.675f,
                                              -0.435f, 650.0f, 82.5f * static_cast<float>(rowCount_));
  if (board != nullptr && board->record != nullptr) {
    board->record->layer = 0;
  }
  sprites_.push_back(board);

  const CGame* const game = CGame::GetInstance();
  for (CLevelSelectMenuText* const text : rows_) {
    if (text != nullptr && text->record != nullptr) {
      text->record->size *= game->Scale2DX();
      text->record->spacing *= game->Scale2DY();
    }
  }
  for (C2DObject* const sprite : sprites_) {
    if (sprite != nullptr && sprite->record != nullptr) {
      sprite->record->width *= game->Scale2DX();
      sprite->record->height *= game->Scale2DY();
    }
  }
  StartMenuMusic();
  mouseIdle_ = true;
  hover_.latch = true;
  // A selection kept from a longer list comes back into this one, so that the moves
  // wrap and the activation acts on a row that is there.
  hover_.selected = std::min(hover_.selected, rowCount_ - 1);
  hover_.previous = hover_.selected;
}

// Works out the pointer's area for a row on a 1024 by 768 layout, then stretches it to the back
// buffer. Each row beyond four moves the list 4 units left and 12 up. With seven rows, row 0 runs
// from (488, 264) to (1488, 312); on a 2048 by 1536 buffer all four values double.
MenuRect CLevelSelectState::RowRect(std::uint32_t row, const BackBufferSize& screen) const {
  // Signed, because n - 4 is negative for a list of fewer than four rows.
  const auto n = static_cast<std::int32_t>(rowCount_);
  const std::int32_t left = 500 - 4 * (n - 4);
  const std::int32_t top = 300 - 12 * (n - 4) + 48 * static_cast<std::int32_t>(row);
  const float sx = static_cast<float>(screen.width) / 1024.0f;
  const float sy = static_cast<float>(screen.height) / 768.0f;
  return {static_cast<std::int32_t>(static_cast<float>(left) * sx),
          static_cast<std::int32_t>(static_cast<float>(top) * sy),
          static_cast<std::int32_t>(static_cast<float>(left + 1000) * sx),
          static_cast<std::int32_t>(static_cast<float>(top + 48) * sy)};
}

// The pointer is read first, then the wheel, then Enter or the left button, so an activation takes
// the row chosen in the same frame.
void CLevelSelectState::Input() {
  CDIMouse* const mouse = MenuMouse();
  CDIKeyboard* const keyboard = MenuKeyboard();
  const BackBufferSize screen = CurrentBackBuffer();
  const MenuPointer pointer = ReadMenuPointer(mouse, cursor_, screen);
  mouseIdle_ = pointer.idle;
  if (!mouseIdle_) {
    hover_.Track(pointer.probe, rowCount_, [&](std::uint32_t row) { return RowRect(row, screen); });
  }
  // With seven rows last is 6: next goes from 6 to 0, previous from 0 to 6.
  const std::uint32_t last = rowCount_ - 1;
  const auto next = [&] { hover_.selected = hover_.selected >= last ? 0 : hover_.selected + 1; };
  const auto previous = [&] { hover_.selected = hover_.selected == 0 ? last : hover_.selected - 1; };

  const std::int32_t wheel = mouse != nullptr ? mouse->Current().wheel : 0;
  if (wheel < 0) {
    next();
    PlayMenuSound(kMenuMoveSound);
  } else if (wheel > 0) {
    previous();
    PlayMenuSound(kMenuMoveSound);
  }

  const bool enter = (keyboard != nullptr && keyboard->WasPressed(plat::keys::Enter)) ||
                     (mouse != nullptr && mouse->WasPressed(plat::MouseButtonOffset(0)));
  if (enter) {
    Activate();
    // Activate may already have popped or replaced this state, so the arrow keys are left alone.
    return;
  }
  bool moved = false;
  if (keyboard != nullptr && keyboard->WasPressed(plat::keys::Up)) {
    CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
    previous();
    moved = true;
  } else if (keyboard != nullptr && keyboard->WasPressed(plat::keys::Down)) {
    CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
    next();
    moved = true;
  }
  if (moved) {
    PlayMenuSound(kMenuMoveSound);
  }
}

void CLevelSelectState::Activate() {
  CGame* const game = CGame::GetInstance();
  IPlayStates* const play = CFrontEndFlow::GetInstance().World().play;
  const std::uint32_t selected = hover_.selected;
  // The last row is "Back", whatever its number; the comparison also catches a selection beyond
  // the end.
  if (selected >= rowCount_ - 1) {
    PlayMenuSound(kBackSound);
    // The main menu hid its rows and board before pushing this state; this shows them again.
    CMainMenuState::GetInstance().ShowMenu();
    game->PopState(this);
    return;
  }
  if (selected == 0) {
    // Without play states, or without a tutorial among them, the press does nothing and the list
    // stays.
    if (IGameState* const tutorial = play != nullptr ? play->TutorialState() : nullptr) {
      game->ChangeState(tutorial);
    }
    return;
  }
  const CLevelSelectMenuText* const text = selected < rows_.size() ? rows_[selected] : nullptr;
  if (text == nullptr || text->level == -1 || text->wave == -1) {
    return; // locked
  }
  if (IGameState* const playState = play != nullptr ? play->PlayStateAt(text->level, text->wave) : nullptr) {
    game->ChangeState(playState);
  }
}

void CLevelSelectState::Update(float frameTime) {
  CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
  // This call moves the camera and updates the object registry. Updating the registry here as well
  // would advance its objects twice in a frame.
  CMainMenuState::GetInstance().Update(frameTime);
}

void CLevelSelectState::Exit() {
  for (CLevelSelectMenuText* const text : rows_) {
    PoolDelete(text);
  }
  for (C2DObject* const sprite : sprites_) {
    DisposeMenuObject(sprite);
  }
  // Enter appends to both lists, so they have to be empty before the next visit.
  rows_.clear();
  sprites_.clear();
}
