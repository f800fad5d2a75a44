/*
 * Shows the screen over the play state after a failed wave and lets the player restart the level,
 * restart the wave or quit. Enter builds the rows and pictures and starts a countdown, during
 * which Update moves the cursor and the hero. Once it runs out, Update reveals the menu and Input
 * starts to steer the selection, which Tint colours and Activate carries out. Each choice pops or
 * replaces the state, and that runs Exit, which frees the objects and deletes the state itself.
 */
#include "flow/states/CWaveFailState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/BetweenWaves.h"
#include "flow/states/CMainMenuState.h"
#include "game/actors/CRur.h"
#include "game/actors/RemoveAllRetirees.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"
#include "platform/input/InputRecord.h"
#include "platform/input/KeyCodes.h"

namespace {

// Owns the one instance from the first GetInstance until Exit deletes it, so a pointer to the
// state must not be kept past Exit.
CWaveFailState* g_slot = nullptr;

struct RowLook {
  const char* text;
  // As the layout gives them; the hit rectangles are worked out from these exactly.
  double x;
  double y;
};
// The index here is also the row number in rows_, RowRect, hover_.selected and the switch in
// Activate, so a reordering has to reach all of them.
constexpr RowLook kRows[CWaveFailState::kRowCount] = {
    {"Restart Level", 0.33f, 0.5f}, {"Restart Wave", 0.33f, 0.57f}, {"Quit", 0.45f, 0.64f}};

void SetVisible(C2DObject* picture, bool visible) {
  if (picture != nullptr && picture->record != nullptr) {
    picture->record->visible = visible ? 1 : 0;
  }
}

void SetVisible(CPauseMenuText* row, bool visible) {
  if (row != nullptr && row->record != nullptr) {
    row->record->visible = visible ? 1 : 0;
  }
}

} // namespace

CWaveFailState* CWaveFailState::GetInstance() {
  if (g_slot == nullptr) {
    g_slot = new CWaveFailState();
  }
  return g_slot;
}

// Unlike GetInstance this creates nothing: null means that no such state exists now.
CWaveFailState* CWaveFailState::Current() {
  return g_slot;
}

// The height comes from the row number and not from the row's y, so the bands adjoin without gaps.
// Row 1 on a 1024 by 768 screen gives 133, 399, 773 and 453, with fractions cut off.
MenuRect CWaveFailState::RowRect(std::int32_t row, std::uint32_t width, std::uint32_t height) {
  const double w = width;
  const double h = height;
  const double x = kRows[row].x;
  const double top = 0.45 + 0.07 * row;
  return {static_cast<std::int32_t>((x - 0.2) * w), static_cast<std::int32_t>(top * h),
          static_cast<std::int32_t>((x + 0.425) * w), static_cast<std::int32_t>((top + 0.07) * h)};
}

void CWaveFailState::Enter() {
  if (CDIMouse* const mouse = MenuMouse()) {
    mouse->SetCursor(0, 0);
  }
  // Enter appends to both lists and so relies on them being empty, as Exit leaves them.
  for (std::int32_t row = 0; row < kRowCount; ++row) {
    rows_.push_back(PoolNew<CPauseMenuText>(kRows[row].text, static_cast<float>(kRows[row].x),
                                            static_cast<float>(kRows[row].y), 0.0f, 0.0f,
                                            static_cast<std::uint32_t>(row)));
  }
  pictures_.push_back(PoolNew<C2DObject>("#ZV_2D_WaveFail.png", 0.5f, -0.5f, 1024.0f, 1024.0f));
  pictures_.push_back(PoolNew<C2DObject>("waveFail.png", 0.5f, -0.55f, 512.0f, 512.0f));
  for (CPauseMenuText* const row : rows_) {
    SetVisible(row, false);
  }
  SetVisible(pictures_[kFailurePicture], false);
  Tint();
  cursor_.SetVisible(true);
  PlayMenuSound(kEnterSound);
  StartScreenMusic(kMusicCode, kMusicIndex);

  const CGame* const game = CGame::GetInstance();
  const float sx = game->Scale2DX();
  const float sy = game->Scale2DY();
  for (CPauseMenuText* const row : rows_) {
    FitMenuText(row);
  }
  // The sizes above are for a scale of 1: a factor of 1.25 makes the 1024 wide picture 1280 wide.
  for (C2DObject* const picture : pictures_) {
    if (picture != nullptr && picture->record != nullptr) {
      picture->record->width *= sx;
      picture->record->height *= sy;
    }
  }
  cursor_.SetSize(cursor_.Width() * sx, cursor_.Height() * sy);

  mouseIdle_ = true;
  timer_ = kDelay;
  hover_.previous = hover_.selected;
  hover_.latch = true;
  hero_ = PlayStateHero();
  StartHeroAction(hero_, CRur::kDefeated);
}

void CWaveFailState::Tint() {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    // A missing row is skipped but keeps its place in the list, so the indices still match the
    // selection.
    if (rows_[row] == nullptr) {
      continue;
    }
    if (row == hover_.selected) {
      rows_[row]->SetColour(1.0f, 0.0f, 0.0f, 1.0f);
    } else {
      rows_[row]->SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    }
  }
}

void CWaveFailState::ShowMenu() {
  for (CPauseMenuText* const row : rows_) {
    SetVisible(row, true);
  }
  SetVisible(pictures_[kFailurePicture], true);
}

void CWaveFailState::Update(float frameTime) {
  cursor_.Update(frameTime);
  timer_ -= frameTime;
  // The timer is not restarted, so this branch runs on every later frame. Showing the menu again
  // changes nothing, and the hero gets no more updates from here.
  if (timer_ <= 0.0f) {
    ShowMenu();
    return;
  }
  if (hero_ != nullptr) {
    // The play state stands still beneath: this is what moves the hero.
    hero_->Update(frameTime);
  }
}

void CWaveFailState::Render() {
  cursor_.Render();
}

void CWaveFailState::Move(bool up) {
  const std::uint32_t last = kRowCount - 1;
  if (up) {
    // The selection wraps at both ends: up from row 0 goes to row 2, and down from row 2 goes to
    // row 0.
    hover_.selected = hover_.selected == 0 ? last : hover_.selected - 1;
  } else {
    hover_.selected = hover_.selected >= last ? 0 : hover_.selected + 1;
  }
  Tint();
  PlayMenuSound(kMenuMoveSound);
}

void CWaveFailState::Input() {
  // The same limit as in Update, so no key or click can pick a row while the menu is still hidden.
  if (timer_ > 0.0f) {
    return;
  }
  CDIMouse* const mouse = MenuMouse();
  CDIKeyboard* const keyboard = MenuKeyboard();
  const BackBufferSize screen = CurrentBackBuffer();
  const MenuPointer pointer = ReadMenuPointer(mouse, cursor_, screen);
  mouseIdle_ = pointer.idle;
  // A resting pointer must not choose, or it would take the selection back from the keyboard on
  // every frame. Keys and wheel come after it, so they win within a frame.
  if (!mouseIdle_) {
    hover_.Track(pointer.probe, kRowCount, [&](std::uint32_t row) {
      return RowRect(static_cast<std::int32_t>(row), screen.width, screen.height);
    });
    Tint();
  }
  const std::int32_t wheel = mouse != nullptr ? mouse->Current().wheel : 0;
  if ((keyboard != nullptr && keyboard->WasPressed(plat::keys::Up)) || wheel > 0) {
    Move(true);
  }
  if ((keyboard != nullptr && keyboard->WasPressed(plat::keys::Down)) || wheel < 0) {
    Move(false);
  }
  const bool take = (keyboard != nullptr && keyboard->WasPressed(plat::keys::Enter)) ||
                    (mouse != nullptr && mouse->WasPressed(plat::MouseButtonOffset(0)));
  if (take) {
    // The pop or the change runs Exit, which deletes this state: it is the last step.
    Activate();
  }
}

void CWaveFailState::Activate() {
  CGame* const game = CGame::GetInstance();
  CTestingState& play = CTestingState::GetInstance();
  const CSpawnManager& spawn = CSpawnManager::GetInstance();
  switch (hover_.selected) {
  case kRestartLevel:
    RemoveAllRetirees();
    play.LoadLevel(spawn.CurrentLevel(), true);
    // A level load starts no music of its own: the failure music played on through the
    // restarted level, with no code left to stop it by.
    play.StartWaveMusic();
    // Popping comes last because it deletes this object; the level and its music are already set
    // up by then.
    game->PopState(this);
    break;
  case kRestartWave:
    RemoveAllRetirees();
    play.LoadWave(spawn.CurrentWave(), false, true);
    game->PopState(this);
    break;
  default:
    game->ChangeState(&CMainMenuState::GetInstance());
    break;
  }
}

void CWaveFailState::Exit() {
  PostScreenSound(kScreenLeaveEventId);
  CGame* const game = CGame::GetInstance();
  game->SetMusicCode(kLeftMusicCode);
  for (CPauseMenuText* const row : rows_) {
    // Its destructor takes it out of the text map and stops its listening.
    PoolDelete(row);
  }
  for (C2DObject* const picture : pictures_) {
    DisposeMenuObject(picture);
  }
  const float sx = game->Scale2DX();
  const float sy = game->Scale2DY();
  // Undoes the scaling Enter gave the cursor; a zero factor would divide by zero.
  if (sx != 0.0f && sy != 0.0f) {
    cursor_.SetSize(cursor_.Width() / sx, cursor_.Height() / sy);
  }
  cursor_.SetVisible(false);
  rows_.clear();
  pictures_.clear();
  // Emptied before the delete, so that Current gives null and the next GetInstance builds a fresh
  // state.
  if (g_slot == this) {
    g_slot = nullptr;
  }
  // The cursor takes its record out of the sprite map as it goes.
  delete this;
}
