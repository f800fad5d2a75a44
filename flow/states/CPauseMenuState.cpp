/*
 * Runs the pause menu on the game's state stack: Enter builds the text rows and background from
 * the pool, Input moves one shared selection by pointer, wheel or keys and acts on it, and Exit
 * gives the objects back. The rows are indexed by the Row values, so they must be built in enum
 * order. While the question shows, keys go to "Yes" and "No" instead of the four main rows. Sizes
 * are kept multiplied by the stored layout scale, which RebuildMenu needs to undo the old fit
 * before making a new one.
 */
#include "flow/states/CPauseMenuState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/sound/CSoundManager.h"
#include "engine/sound/ISoundEngineApi.h"
#include "flow/hud/CHUD.h"
#include "flow/menus/CPauseMenuBG.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/MenuSelection.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CControlsState.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CTutorialState.h"
#include "platform/input/InputRecord.h"
#include "platform/input/KeyCodes.h"

namespace {

constexpr std::int32_t kRowsEvent = CPauseMenuText::kSelectionEvent;

struct RowLook {
  const char* text;
  float x;
  float y;
};
// Indexed by Row, so the order must follow the enum. The main rows are 0.07 apart to match the
// bands of RowRect: "Controls" at 0.56 lies in the band from 0.51 to 0.58.
constexpr RowLook kRows[CPauseMenuState::kRowCount] = {
    {"Resume", 0.4f, 0.49f}, {"Controls", 0.38f, 0.56f}, {"Options", 0.4f, 0.63f},     {"Exit", 0.43f, 0.7f},
    {"Yes", 0.4f, 0.6f},     {"No", 0.52f, 0.6f},        {"Leave Game?", 0.36f, 0.5f},
};

// Posts an event by its ID on the sound manager's default game object.
void PostById(std::uint32_t eventId) {
  ISoundEngineApi* const engine = GameServices::Installed().soundEngine;
  const CSoundManager* const sound = MenuSoundManager();
  // Without a sound engine or sound manager the menu still works and nothing is posted.
  if (engine != nullptr && sound != nullptr) {
    engine->PostEvent(eventId, sound->DefaultGameObject());
  }
}

// The options screen, as the front end names it.
IGameState* OptionsScreen() {
  return CFrontEndFlow::GetInstance().StateOf(IGameFlow::Role::Options);
}

enum class Fit { Multiply, Divide };

// Dividing undoes an earlier multiplication by the same scale: 20 at scale 1.5 becomes 30, and 30
// / 1.5 is 20 again. The scale must not be zero.
float Apply(float value, float scale, Fit fit) {
  return fit == Fit::Multiply ? value * scale : value / scale;
}

// A null sprite or record counts as hidden, so HideMenu can keep one entry for each sprite.
bool Visible(const IMenuObject* sprite) {
  return sprite != nullptr && sprite->record != nullptr && sprite->record->visible;
}

void SetVisible(IMenuObject* sprite, bool visible) {
  if (sprite != nullptr && sprite->record != nullptr) {
    sprite->record->visible = visible;
  }
}

} // namespace

// Hands out the address of the selected row, which stays valid because the one instance is a
// function-local static.
CPauseMenuState::CPauseMenuState() {
  SetMenuSelection(CPauseMenuText::kSelectionEvent, &hover_.selected);
}

CPauseMenuState& CPauseMenuState::GetInstance() {
  static CPauseMenuState state;
  return state;
}

// RowRect and AnswerRect rely on this check for the range and null tests before they dereference
// the row's record.
bool CPauseMenuState::RowShown(std::uint32_t row) const {
  const CPauseMenuText* const text = row < rows_.size() ? rows_[row] : nullptr;
  return text != nullptr && text->record != nullptr && text->record->visible != 0;
}

void CPauseMenuState::ShowRow(std::uint32_t row, bool shown) {
  CPauseMenuText* const text = row < rows_.size() ? rows_[row] : nullptr;
  if (text != nullptr && text->record != nullptr) {
    text->record->visible = shown ? 1 : 0;
  }
}

void CPauseMenuState::Enter() {
  CGame* const game = CGame::GetInstance();
  rows_.clear();
  sprites_.clear();
  keptRowVisibility_.clear();
  keptSpriteVisibility_.clear();
  for (std::uint32_t row = kResume; row <= kExit; ++row) {
    // The result is stored even when it is null, because skipping it would shift the later rows
    // away from their Row index.
    rows_.push_back(PoolNew<CPauseMenuText>(kRows[row].text, kRows[row].x, kRows[row].y, 0.0f, 0.0f, row));
  }
  sprites_.push_back(PoolNew<CPauseMenuBG>());
  hover_.selected = kResume;
  cursor_.SetVisible(true);
  // The question's rows are built now but hidden, so that SetConfirm has only to switch
  // visibility.
  for (std::uint32_t row = kYes; row < kRowCount; ++row) {
    rows_.push_back(PoolNew<CPauseMenuText>(kRows[row].text, kRows[row].x, kRows[row].y, 0.0f, 0.0f, row));
    ShowRow(row, false);
  }
  PostById(kOpenEventId);
  PlayMenuSound(kOpenSound);

  // The scale is remembered because the game's own may change while another screen is on top, and
  // the fit can be undone only with the value it was made with.
  layoutScaleX_ = game->Scale2DX();
  layoutScaleY_ = game->Scale2DY();
  ScaleLayout(layoutScaleX_, layoutScaleY_, false);
  if (cursor_.record != nullptr) {
    cursor_.record->layer = kCursorLayer;
  }
  hover_.previous = hover_.selected;
  mouseIdle_ = true;
  confirming_ = false;
  hover_.latch = true;
  CTutorialState& tutorial = CTutorialState::GetInstance();
  // Exit brings the display back if the tutorial is still running by then.
  if (tutorial.IsRunning()) {
    tutorial.HideDisplay();
  }
  for (IMenuObject* const sprite : sprites_) {
    if (sprite != nullptr && sprite->record != nullptr) {
      sprite->record->layer = kBackgroundLayer;
    }
  }
  for (CPauseMenuText* const row : rows_) {
    if (row != nullptr && row->record != nullptr) {
      row->record->layer = kRowLayer;
    }
  }
}

// Changes sizes only. For text, the x scale applies to the glyph size and the y scale to the
// spacing; positions are left alone, as the hit rectangles treat them as fractions of the screen.
void CPauseMenuState::ScaleLayout(float x, float y, bool divide) {
  const Fit fit = divide ? Fit::Divide : Fit::Multiply;
  for (CPauseMenuText* const row : rows_) {
    if (row != nullptr && row->record != nullptr) {
      row->record->size = Apply(row->record->size, x, fit);
      row->record->spacing = Apply(row->record->spacing, y, fit);
    }
  }
  for (IMenuObject* const sprite : sprites_) {
    if (sprite != nullptr && sprite->record != nullptr) {
      sprite->record->width = Apply(sprite->record->width, x, fit);
      sprite->record->height = Apply(sprite->record->height, y, fit);
    }
  }
  cursor_.SetSize(Apply(cursor_.Width(), x, fit), Apply(cursor_.Height(), y, fit));
}

MenuRect CPauseMenuState::RowRect(std::uint32_t row) const {
  if (!RowShown(row)) {
    return {}; // a hidden row cannot be hovered over
  }
  const BackBufferSize screen = CurrentBackBuffer();
  const float w = static_cast<float>(screen.width);
  const float h = static_cast<float>(screen.height);
  const CBitTextRecord& record = *rows_[row]->record;
  const float i = static_cast<float>(row);
  // The horizontal span follows the text's own x, while the vertical band comes from the row
  // number. On a screen 1000 high, row 1 spans about 510 to 580, and each band starts where the
  // one before ends.
  return {static_cast<std::int32_t>(w * (record.x - 0.2f) + record.xOffset),
          static_cast<std::int32_t>(h * (0.44f + 0.07f * i)),
          static_cast<std::int32_t>(w * (record.x + 0.425f) + record.xOffset),
          static_cast<std::int32_t>(h * (0.51f + 0.07f * i))};
}

MenuRect CPauseMenuState::AnswerRect(std::uint32_t row) const {
  if (!RowShown(row)) {
    return {};
  }
  const BackBufferSize screen = CurrentBackBuffer();
  const float w = static_cast<float>(screen.width);
  const float h = static_cast<float>(screen.height);
  const CBitTextRecord& record = *rows_[row]->record;
  // The answers stand side by side, so both share one vertical band and differ in x: with no
  // offset, "Yes" covers 0.4 to 0.48 of the width and "No" 0.52 to 0.6.
  return {static_cast<std::int32_t>(w * record.x + record.xOffset), static_cast<std::int32_t>(0.55f * h),
          static_cast<std::int32_t>(w * (record.x + 0.08f) + record.xOffset),
          static_cast<std::int32_t>(0.62f * h)};
}

void CPauseMenuState::TrackConfirmRows(const MenuRect& probe) {
  for (std::uint32_t row = kYes; row <= kNo; ++row) {
    // Compared with the previous row, not the selected one: a second frame over the
    // same answer sounds once more.
    if (Intersects(probe, AnswerRect(row)) && hover_.previous != row) {
      hover_.previous = hover_.selected;
      hover_.selected = row;
      PlayMenuSound(kMenuMoveSound);
    }
  }
}

void CPauseMenuState::Input() {
  CDIMouse* const mouse = MenuMouse();
  CDIKeyboard* const keyboard = MenuKeyboard();
  CGame* const game = CGame::GetInstance();
  // Escape comes first and returns, so that no other input of this frame acts on a menu that is
  // closing.
  if (keyboard != nullptr && keyboard->WasPressed(plat::keys::Escape)) {
    game->PopState(this);
    return;
  }
  const MenuPointer pointer = ReadMenuPointer(mouse, cursor_, CurrentBackBuffer());
  mouseIdle_ = pointer.idle;
  // An idle pointer is skipped, so that a mouse resting over a row does not take the selection
  // back from the keys or the wheel.
  if (!mouseIdle_) {
    hover_.Track(pointer.probe, kExit + 1, [&](std::uint32_t row) { return RowRect(row); });
    TrackConfirmRows(pointer.probe);
  }

  // Only the sign of the wheel counts: however far it turned, the selection moves one row a frame.
  const std::int32_t wheel = mouse != nullptr ? mouse->Current().wheel : 0;
  if (wheel < 0) {
    hover_.selected = hover_.selected >= kExit ? kResume : hover_.selected + 1;
    PlayMenuSound(kMenuMoveSound);
  } else if (wheel > 0) {
    // The row number is unsigned, so 0 must be caught before subtracting: "Resume" goes to "Exit"
    // instead of wrapping to a huge value.
    hover_.selected = hover_.selected >= 1 && hover_.selected <= kExit ? hover_.selected - 1 : kExit;
    PlayMenuSound(kMenuMoveSound);
  }

  // A click acts on the selected row, wherever the pointer is.
  const bool enter = (keyboard != nullptr && keyboard->WasPressed(plat::keys::Enter)) ||
                     (mouse != nullptr && mouse->WasPressed(plat::MouseButtonOffset(0)));
  const auto pressed = [&](std::uint8_t key) { return keyboard != nullptr && keyboard->WasPressed(key); };
  // This branch returns even after Activate has opened the question, so the press that chose
  // "Exit" cannot also answer it in the same frame.
  if (!confirming_) {
    if (enter) {
      Activate();
    } else if (pressed(plat::keys::Up)) {
      CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
      hover_.selected = hover_.selected >= 1 && hover_.selected <= kExit ? hover_.selected - 1 : kExit;
      PlayMenuSound(kMenuMoveSound);
    } else if (pressed(plat::keys::Down)) {
      CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
      hover_.selected = hover_.selected < kExit ? hover_.selected + 1 : kResume;
      PlayMenuSound(kMenuMoveSound);
    }
    return;
  }
  if (enter) {
    Answer();
  } else if (pressed(plat::keys::Down) || pressed(plat::keys::Right)) {
    // Wraps within the two answers: from "No" (5) the next would be 6, the question's own text, so
    // it goes back to "Yes" (4).
    hover_.selected = hover_.selected + 1 > kNo ? kYes : hover_.selected + 1;
    PlayMenuSound(kMenuMoveSound);
  } else if (pressed(plat::keys::Up) || pressed(plat::keys::Left)) {
    hover_.selected = hover_.selected < kYes + 1 ? kNo : hover_.selected - 1;
    PlayMenuSound(kMenuMoveSound);
  }
}

// Expects one of the four main rows to be selected; other values do nothing. "Exit" does not leave
// the game yet but opens the question, which Answer then settles.
void CPauseMenuState::Activate() {
  CGame* const game = CGame::GetInstance();
  switch (hover_.selected) {
  case kResume:
    PlayMenuSound(kResumeSound);
    game->PopState(this);
    break;
  case kControls:
    PlayMenuSound(kChooseSound);
    game->PushState(&CControlsState::GetInstance());
    break;
  case kOptions:
    PlayMenuSound(kChooseSound);
    // A front end without an options screen leaves the row to sound only.
    if (IGameState* const options = OptionsScreen()) {
      game->PushState(options);
    }
    break;
  case kExit:
    PlayMenuSound(kResumeSound);
    SetConfirm(true);
    break;
  default:
    break;
  }
}

void CPauseMenuState::Answer() {
  if (hover_.selected == kYes) {
    CGame::GetInstance()->ChangeState(&CMainMenuState::GetInstance());
  } else if (hover_.selected == kNo) {
    SetConfirm(false);
  }
}

// The two groups of rows are never shown together. Starting on "No" means that a second press of
// Enter backs out instead of leaving the game.
void CPauseMenuState::SetConfirm(bool show) {
  for (std::uint32_t row = kResume; row <= kExit; ++row) {
    ShowRow(row, !show);
  }
  for (std::uint32_t row = kYes; row < kRowCount; ++row) {
    ShowRow(row, show);
  }
  hover_.selected = show ? kNo : kExit;
  confirming_ = show;
}

void CPauseMenuState::Update(float frameTime) {
  cursor_.Update(frameTime);
  // Posted on each update because the wheel and the answer keys change the selection without
  // posting it themselves.
  CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
  for (IMenuObject* const sprite : sprites_) {
    if (sprite != nullptr) {
      sprite->Update(frameTime);
    }
  }
}

void CPauseMenuState::Render() {
  cursor_.Render();
  for (IMenuObject* const sprite : sprites_) {
    if (sprite != nullptr) {
      sprite->Render();
    }
  }
}

void CPauseMenuState::Exit() {
  for (CPauseMenuText* const row : rows_) {
    PoolDelete(row);
  }
  for (IMenuObject* const sprite : sprites_) {
    DisposeMenuObject(sprite);
  }
  cursor_.SetVisible(false);
  const CGame* const game = CGame::GetInstance();
  // The cursor is a member that outlives the menu, so its scale must be taken out here: at scale 2
  // a width of 32 becomes 64, and the next Enter would make it 128. This divides by the game's
  // present scale, so the layout must have been fitted to that one beforehand.
  cursor_.SetSize(cursor_.Width() / game->Scale2DX(), cursor_.Height() / game->Scale2DY());
  rows_.clear();
  sprites_.clear();
  keptRowVisibility_.clear();
  keptSpriteVisibility_.clear();
  PostById(kCloseEventId);
  // "Yes" changes the state, which takes the tutorial beneath down first: then there is
  // nothing to bring back.
  CTutorialState& tutorial = CTutorialState::GetInstance();
  if (tutorial.IsRunning()) {
    tutorial.RestoreDisplay();
  }
}

// Must be paired with RestoreMenu: a second call in between would record everything as hidden. The
// states are kept one by one because either the main rows or the question may be showing.
void CPauseMenuState::HideMenu() {
  keptRowVisibility_.clear();
  keptSpriteVisibility_.clear();
  for (std::uint32_t row = 0; row < rows_.size(); ++row) {
    keptRowVisibility_.push_back(RowShown(row));
    ShowRow(row, false);
  }
  for (IMenuObject* const sprite : sprites_) {
    keptSpriteVisibility_.push_back(Visible(sprite));
    SetVisible(sprite, false);
  }
  cursor_.SetVisible(false);
}

void CPauseMenuState::RestoreMenu() {
  // Both sizes bound the loop, so without an earlier HideMenu the rows stay as they are.
  for (std::uint32_t row = 0; row < rows_.size() && row < keptRowVisibility_.size(); ++row) {
    ShowRow(row, keptRowVisibility_[row]);
  }
  for (std::size_t i = 0; i < sprites_.size() && i < keptSpriteVisibility_.size(); ++i) {
    SetVisible(sprites_[i], keptSpriteVisibility_[i]);
  }
  cursor_.SetVisible(true);
  keptRowVisibility_.clear();
  keptSpriteVisibility_.clear();
}

// Call after the 2D scale has changed. The old fit is divided out first: a width of 150 at scale
// 1.5 returns to 100 and becomes 200 at scale 2. The HUD and the tutorial get the old scale too,
// so the stored one is replaced only afterwards.
void CPauseMenuState::RebuildMenu() {
  const CGame* const game = CGame::GetInstance();
  const float oldX = layoutScaleX_;
  const float oldY = layoutScaleY_;
  ScaleLayout(oldX, oldY, true);
  CHUD::GetInstance().Relayout(oldX, oldY);
  CTutorialState& tutorial = CTutorialState::GetInstance();
  if (tutorial.IsRunning()) {
    tutorial.Relayout(oldX, oldY);
  }
  layoutScaleX_ = game->Scale2DX();
  layoutScaleY_ = game->Scale2DY();
  ScaleLayout(layoutScaleX_, layoutScaleY_, false);
}
