/*
 * Runs a menu over a moving 3D backdrop: Input changes hover_.selected, and Activate turns it into
 * a pushed state or a quit message. Enter makes the texts and pictures, multiplies them by the
 * game's 2D scale and sets up backdrop, lights and saturation; Exit disposes of the texts and
 * pictures. Update carries the camera, the flicker, the object registry and the cursor, and
 * CLevelSelectState calls it too while its own list is on top. The applied scale is remembered, so
 * that RebuildMenu can take it out before putting in a new one.
 */
#include "flow/states/CMainMenuState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/LuaHost.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/math/CMatrix.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CDeferredRenderer.h"
#include "engine/render/CRenderer.h"
#include "engine/render/IGameRenderer.h"
#include "engine/sound/CSoundManager.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/MenuSelection.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CControlsState.h"
#include "flow/states/CCreditsState.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CLevelSelectState.h"
#include "flow/states/COptionsMenuState.h"
#include "flow/states/IMenuBackdrop.h"
#include "flow/states/IPlayStates.h"
#include "platform/input/InputRecord.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/Random.h"
#include "platform/window/Window.h"

#include <cmath>

namespace {

constexpr std::int32_t kRowsEvent = CMainMenuText::kSelectionEvent;
constexpr std::int32_t kChooseSound = 0;
constexpr std::int32_t kQuitSound = 2;
constexpr float kRowAngle = -0.0436332f;
constexpr float kMenuSaturation = 0.25f;
constexpr float kLightBoost = 1.5f;
constexpr float kOrbitReach = 35.0f;
// The angle is this rate times orbitTime_, so a full swing there and back takes 2 pi / 0.15, about
// 41.9 units of frame time.
constexpr float kOrbitRate = 0.15f;
constexpr char kBackdropLevel[] = "Level1/Level.meb";

struct RowLook {
  const char* text;
  float y;
};
constexpr RowLook kRows[CMainMenuState::kRowCount] = {
    {"Start Game", 0.45f},  {"Options", 0.52f}, {"Controls", 0.59f},
    {"High Scores", 0.66f}, {"Credits", 0.73f}, {"Exit", 0.80f},
};
constexpr float kRowX = 0.6f;

// The camera's corners, in world units.
constexpr plat::gfx::Vec3 kCorners[4] = {
    {250.0f, 40.0f, 100.0f}, {-250.0f, 40.0f, 100.0f}, {-250.0f, 40.0f, -100.0f}, {250.0f, 40.0f, -100.0f}};
// A little outside the first corner. It holds until the first MoveCamera after Enter, which puts
// the eye on the corner itself because the swing is still zero.
constexpr plat::gfx::Vec3 kFirstEye{280.0f, 40.0f, 110.0f};

// In slot order: the third slot holds the fourth picture and the fourth the third.
constexpr const char* kScreenEffectFiles[CMainMenuState::kScreenEffectCount] = {
    "../../resources/textures/ScreenEffect_0.png", "../../resources/textures/ScreenEffect_1.png",
    "../../resources/textures/ScreenEffect_3.png", "../../resources/textures/ScreenEffect_2.png"};

// Shared by every visit.
float g_flickerCountdown = CMainMenuState::kFlickerTime;
int g_flickerCounter = 0;

// Looked up anew on each call and may be null; the callers then carry on without a level or a
// camera.
IMenuBackdrop* Backdrop() {
  return CFrontEndFlow::GetInstance().World().backdrop;
}

// The camera looks at the world's origin from wherever the eye is, with y up, in a left-handed
// view.
CMatrix LookAt(const plat::gfx::Vec3& eye) {
  CMatrix view;
  plat::gfx::MatrixLookAtLH(&view, eye, plat::gfx::Vec3{0.0f, 0.0f, 0.0f}, plat::gfx::Vec3{0.0f, 1.0f, 0.0f});
  return view;
}

void SetVisible(C2DObject* sprite, bool visible) {
  if (sprite != nullptr && sprite->record != nullptr) {
    sprite->record->visible = visible;
  }
}

void SetVisible(CMainMenuText* row, bool visible) {
  if (row != nullptr && row->record != nullptr) {
    row->record->visible = visible ? 1 : 0;
  }
}

// Multiplies (or divides) the sizes of a layout by a scale.
enum class Fit { Multiply, Divide };

float Apply(float value, float scale, Fit fit) {
  return fit == Fit::Multiply ? value * scale : value / scale;
}

void ScaleSprite(C2DObject* sprite, float x, float y, Fit fit) {
  if (sprite != nullptr && sprite->record != nullptr) {
    sprite->record->width = Apply(sprite->record->width, x, fit);
    sprite->record->height = Apply(sprite->record->height, y, fit);
  }
}

void ScaleRow(CMainMenuText* row, float x, float y, Fit fit) {
  if (row != nullptr && row->record != nullptr) {
    row->record->size = Apply(row->record->size, x, fit);
    row->record->spacing = Apply(row->record->spacing, y, fit);
  }
}

void ScaleCursor(CMouseCursor& cursor, float x, float y, Fit fit) {
  cursor.SetSize(Apply(cursor.Width(), x, fit), Apply(cursor.Height(), y, fit));
}

// Multiplies in place the lights the renderer holds at the moment of the call: a second call on
// the same lights would give 1.5 * 1.5 = 2.25 times the intensity. A null renderer, or one that is
// not a CRenderer, leaves everything as it is.
void BrightenLights() {
  auto* const renderer = dynamic_cast<CRenderer*>(GameServices::Installed().renderer);
  if (renderer == nullptr) {
    return;
  }
  for (const auto& light : renderer->Deferred().Lights()) {
    light->intensity *= kLightBoost;
  }
}

void SetSaturation(float saturation) {
  if (IGameRenderer* const renderer = GameServices::Installed().renderer) {
    renderer->SetSaturation(saturation);
  }
}

// The script's way into the tutorial.
int EnterTutorial(lua_State*) {
  if (IPlayStates* const play = CFrontEndFlow::GetInstance().World().play) {
    if (IGameState* const tutorial = play->TutorialState()) {
      CGame::GetInstance()->ChangeState(tutorial);
    }
  }
  // Zero tells Lua that the function returns no values.
  return 0;
}

} // namespace

CMainMenuState::CMainMenuState() {
  // The address of the selection is handed out, not its value, so the object has to stay where it
  // is; it is the static in GetInstance.
  SetMenuSelection(CMainMenuText::kSelectionEvent, &hover_.selected);
}

CMainMenuState& CMainMenuState::GetInstance() {
  static CMainMenuState state;
  return state;
}

// A text that could not be made is still pushed as null, so that rows_ keeps the same index as
// kRows and the selection.
void CMainMenuState::CreateRows() {
  for (std::uint32_t row = 0; row < kRowCount; ++row) {
    CMainMenuText* const text = PoolNew<CMainMenuText>(kRows[row].text, kRowX, kRows[row].y, 0.0f, 0.0f, row);
    if (text != nullptr && text->record != nullptr) {
      text->record->angle = kRowAngle;
      text->record->layer = 1;
    }
    rows_.push_back(text);
  }
}

// These overlays get their scale here and not from ScaleLayout, which covers only rows, sprites
// and cursor; RebuildMenu therefore rescales them on its own. They start hidden and wait for
// Flicker to show one.
void CMainMenuState::CreateScreenEffects() {
  CGame* const game = CGame::GetInstance();
  for (const char* file : kScreenEffectFiles) {
    C2DObject* const effect = PoolNew<C2DObject>(file, 0.5f, -0.35f, 1024.0f, 1100.0f);
    if (effect != nullptr && effect->record != nullptr) {
      C2DRenderInstance& r = *effect->record;
      r.visible = false;
      r.brightness = 1.5f;
      r.multiply = true;
      r.layer = 0;
      r.width *= game->Scale2DX();
      r.height *= game->Scale2DY();
    }
    screenEffects_.push_back(effect);
  }
}

void CMainMenuState::Enter() {
  CGame* const game = CGame::GetInstance();
  IMenuBackdrop* const backdrop = Backdrop();
  CreateRows();
  // The logo must be pushed before the board: other methods find the two in sprites_ by kLogo and
  // kBoard. A null is pushed as well, which keeps these places.
  sprites_.push_back(
      PoolNew<C2DObject>("../../resources/textures/QMR_logo.png", 0.25f, -0.65f, 512.0f, 512.0f));
  if (backdrop != nullptr) {
    backdrop->SpawnRetiree(3);
    backdrop->PlaceCamera(LookAt(kFirstEye));
    backdrop->LoadLevel(kBackdropLevel);
  }
  StartMenuMusic();
  cursor_.SetVisible(true);
  if (backdrop != nullptr) {
    backdrop->EndCameraBlend();
  }
  RegisterLuaNative<EnterTutorial>("CEnter");
  C2DObject* const board =
      PoolNew<C2DObject>("../../resources/textures/genericBoardPaper.png", 0.72f, -0.425f, 450.0f, 512.0f);
  if (board != nullptr && board->record != nullptr) {
    board->record->layer = 0;
  }
  sprites_.push_back(board);
  CreateScreenEffects();

  // RebuildMenu divides by these kept values, because by then the game's own scale may already be
  // a different one.
  layoutScaleX_ = game->Scale2DX();
  layoutScaleY_ = game->Scale2DY();
  ScaleLayout(layoutScaleX_, layoutScaleY_, false);
  SetSaturation(kMenuSaturation);
  cornerCountdown_ = kCornerTime;
  BrightenLights();
  orbitTime_ = 0.0f;
  cornerIndex_ = 0;
  // The selection itself is not reset, so a return to the menu starts from the row it last held.
  hover_.previous = hover_.selected;
  hover_.latch = true;
  mouseIdle_ = true;
}

// Dividing by the pair that was multiplied in restores the sizes, apart from rounding. Each
// multiplication needs its division before the next, or the scales pile up.
void CMainMenuState::ScaleLayout(float x, float y, bool divide) {
  const Fit fit = divide ? Fit::Divide : Fit::Multiply;
  for (CMainMenuText* const row : rows_) {
    ScaleRow(row, x, y, fit);
  }
  for (C2DObject* const sprite : sprites_) {
    ScaleSprite(sprite, x, y, fit);
  }
  ScaleCursor(cursor_, x, y, fit);
}

MenuRect CMainMenuState::RowRect(std::uint32_t row, const BackBufferSize& screen) const {
  const CMainMenuText* const text = row < rows_.size() ? rows_[row] : nullptr;
  if (text == nullptr || text->record == nullptr) {
    return {}; // a row that was not built has no place to hover over
  }
  const float w = static_cast<float>(screen.width);
  const float h = static_cast<float>(screen.height);
  const float x = text->record->x;
  const float xOffset = text->record->xOffset;
  const float i = static_cast<float>(row);
  return {static_cast<std::int32_t>(w * (x - 0.2f) + xOffset),
          static_cast<std::int32_t>(h * (0.40f + 0.07f * i)),
          static_cast<std::int32_t>(w * (x + 0.425f) + xOffset),
          static_cast<std::int32_t>(h * (0.47f + 0.07f * i))};
}

// Pointer, wheel and Escape act on the selection before Enter or the left button is looked at, so
// an activation takes the row as they left it. The arrow keys come last, with Up winning when both
// are pressed.
void CMainMenuState::Input() {
  CDIMouse* const mouse = MenuMouse();
  CDIKeyboard* const keyboard = MenuKeyboard();
  const BackBufferSize screen = CurrentBackBuffer();
  const MenuPointer pointer = ReadMenuPointer(mouse, cursor_, screen);
  mouseIdle_ = pointer.idle;
  if (!mouseIdle_) {
    hover_.Track(pointer.probe, kRowCount, [&](std::uint32_t row) { return RowRect(row, screen); });
  }

  const std::int32_t wheel = mouse != nullptr ? mouse->Current().wheel : 0;
  if (wheel < 0) {
    hover_.selected = hover_.selected >= kExit ? 0 : hover_.selected + 1;
    PlayMenuSound(kMenuMoveSound);
  } else if (wheel > 0) {
    // From the first row, or from a value beyond kExit, the selection goes to kExit.
    hover_.selected = hover_.selected >= 1 && hover_.selected <= kExit ? hover_.selected - 1 : kExit;
    PlayMenuSound(kMenuMoveSound);
  }

  const bool escape = keyboard != nullptr && keyboard->WasPressed(plat::keys::Escape);
  // Escape works in two steps: the first press only moves the selection to the exit row, and a
  // press with that row already selected quits. An Enter in the same frame as the first press
  // therefore quits too.
  if (escape) {
    if (hover_.selected == kExit) {
      PlayMenuSound(kQuitSound);
      plat::PostQuit(0);
    } else {
      hover_.selected = kExit;
    }
  }

  const bool enter = (keyboard != nullptr && keyboard->WasPressed(plat::keys::Enter)) ||
                     (mouse != nullptr && mouse->WasPressed(plat::MouseButtonOffset(0)));
  if (enter) {
    Activate();
    // Keeps the arrow keys from moving the selection once a row has been acted on.
    return;
  }
  if (keyboard != nullptr && keyboard->WasPressed(plat::keys::Up)) {
    CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
    hover_.selected = hover_.selected >= 1 && hover_.selected <= kExit ? hover_.selected - 1 : kExit;
    PlayMenuSound(kMenuMoveSound);
  } else if (keyboard != nullptr && keyboard->WasPressed(plat::keys::Down)) {
    CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
    hover_.selected = hover_.selected < kExit ? hover_.selected + 1 : 0;
    PlayMenuSound(kMenuMoveSound);
  }
}

// Leaves the logo and the cursor showing, unlike HideMenu. ShowMenu brings the rows and the board
// back.
void CMainMenuState::HideRowsAndBoard() {
  for (CMainMenuText* const row : rows_) {
    SetVisible(row, false);
  }
  if (sprites_.size() > kBoard) {
    SetVisible(sprites_[kBoard], false);
  }
}

// The screens differ in what stays visible beneath them: the level list keeps the logo, the high
// scores have the whole menu hidden, and the others leave it as it is. Hiding comes before the
// push. A selection outside the known rows does nothing.
void CMainMenuState::Activate() {
  CGame* const game = CGame::GetInstance();
  switch (hover_.selected) {
  case kStartGame:
    PlayMenuSound(kChooseSound);
    HideRowsAndBoard();
    game->PushState(&CLevelSelectState::GetInstance());
    break;
  case kOptions:
    PlayMenuSound(kChooseSound);
    game->PushState(&COptionsMenuState::GetInstance());
    break;
  case kControls:
    PlayMenuSound(kChooseSound);
    game->PushState(&CControlsState::GetInstance());
    break;
  case kHighScores:
    PlayMenuSound(kChooseSound);
    HideMenu();
    game->PushState(&CHighScoresState::GetInstance());
    break;
  case kCredits:
    PlayMenuSound(kChooseSound);
    game->PushState(CCreditsState::GetInstance());
    break;
  case kExit:
    PlayMenuSound(kQuitSound);
    plat::PostQuit(0);
    break;
  default:
    break;
  }
}

// Places the eye at the current corner, shifted along the first row of the view matrix from the
// last placement, and turns it back to the origin. cornerIndex_ must stay within 0 to 3; Update
// wraps it.
void CMainMenuState::MoveCamera(float frameTime) {
  IMenuBackdrop* const backdrop = Backdrop();
  if (backdrop == nullptr) {
    orbitTime_ += frameTime;
    return;
  }
  const CMatrix current = backdrop->CameraView();
  // The sine keeps the swing within 35 units either way: at orbitTime_ 10 the angle is 1.5 and the
  // swing about 34.9.
  const float swing = kOrbitReach * std::sin(kOrbitRate * orbitTime_);
  const plat::gfx::Vec3& corner = kCorners[cornerIndex_];
  const plat::gfx::Vec3 eye{corner.x + current.m[0][0] * swing, corner.y + current.m[0][1] * swing,
                            corner.z + current.m[0][2] * swing};
  // Added after use, so the first frame after Enter has no swing.
  orbitTime_ += frameTime;
  backdrop->PlaceCamera(LookAt(eye));
}

// Takes at most one step per call and restarts the full countdown, dropping any time left over
// from a long frame. The counter runs 0, 1, 2, 0, and of the first three overlays only the one
// with its number is visible.
void CMainMenuState::Flicker(float frameTime) {
  g_flickerCountdown -= frameTime;
  if (g_flickerCountdown > 0.0f) {
    return;
  }
  g_flickerCounter = g_flickerCounter >= 2 ? 0 : g_flickerCounter + 1;
  for (std::size_t slot = 0; slot < 3 && slot < screenEffects_.size(); ++slot) {
    SetVisible(screenEffects_[slot], static_cast<int>(slot) == g_flickerCounter);
  }
  g_flickerCountdown = kFlickerTime;
}

// The camera moves before the corner may change, so a new corner shows from the next frame on. The
// logo is checked for null at each use because its slot may be empty.
void CMainMenuState::Update(float frameTime) {
  C2DObject* const logo = sprites_.size() > kLogo ? sprites_[kLogo] : nullptr;
  if (logo != nullptr && logo->record != nullptr) {
    logo->record->layer = 2;
  }
  MoveCamera(frameTime);
  cornerCountdown_ -= frameTime;
  if (cornerCountdown_ < 0.0f) {
    cornerCountdown_ = kCornerTime;
    cornerIndex_ = cornerIndex_ >= 3 ? 0 : cornerIndex_ + 1;
    // Gives 1, 2 or 3. It is drawn before the backdrop is checked, so the random sequence advances
    // even when there is none.
    const std::int32_t kind = plat::Rand() % 3 + 1;
    if (IMenuBackdrop* const backdrop = Backdrop()) {
      backdrop->SpawnRetiree(kind);
    }
  }
  if (logo != nullptr && logo->record != nullptr) {
    // Replaces whatever size ScaleLayout gave the logo with a square a third of the back buffer
    // wide: 640 at a width of 1920.
    const float width = static_cast<float>(CurrentBackBuffer().width) / 3.0f;
    logo->record->width = width;
    logo->record->height = width;
  }
  Flicker(frameTime);
  CGame::GetInstance()->Registry().UpdateObjects(frameTime);
  cursor_.Update(frameTime);
  CEventSystem::GetInstance()->PostEvent(kRowsEvent, 0);
}

void CMainMenuState::Render() {
  cursor_.Render();
}

void CMainMenuState::Exit() {
  SetSaturation(1.0f);
  IMenuBackdrop* const backdrop = Backdrop();
  if (backdrop != nullptr) {
    backdrop->ShutdownEndline();
  }
  for (CMainMenuText* const row : rows_) {
    PoolDelete(row);
  }
  for (C2DObject* const effect : screenEffects_) {
    DisposeMenuObject(effect);
  }
  for (C2DObject* const sprite : sprites_) {
    DisposeMenuObject(sprite);
  }
  if (backdrop != nullptr) {
    backdrop->ClearLevelTables();
  }
  cursor_.SetVisible(false);
  CGame* const game = CGame::GetInstance();
  // The cursor outlives the visit while rows and sprites are destroyed, so its scale has to be
  // taken out here. Otherwise the next Enter would multiply again, and a scale of 1.5 would become
  // 2.25. The divisor is the game's present scale, so after a scale change RebuildMenu must have
  // run before this.
  ScaleCursor(cursor_, game->Scale2DX(), game->Scale2DY(), Fit::Divide);
  rows_.clear();
  screenEffects_.clear();
  sprites_.clear();
}

// Notes each item's visibility before hiding it; a null item is noted as hidden, which keeps the
// lists in step with rows_ and sprites_. The screen effects are not touched.
void CMainMenuState::HideMenu() {
  for (CMainMenuText* const row : rows_) {
    keptRowVisibility_.push_back(row != nullptr && row->record != nullptr && row->record->visible != 0);
    SetVisible(row, false);
  }
  for (C2DObject* const sprite : sprites_) {
    keptSpriteVisibility_.push_back(sprite != nullptr && sprite->record != nullptr &&
                                    sprite->record->visible);
    SetVisible(sprite, false);
  }
  cursor_.SetVisible(false);
}

// Makes all rows and sprites visible, whatever they were before, so it also undoes
// HideRowsAndBoard. Clearing the kept lists lets the next HideMenu start from empty ones.
void CMainMenuState::ShowMenu() {
  for (CMainMenuText* const row : rows_) {
    SetVisible(row, true);
  }
  for (C2DObject* const sprite : sprites_) {
    SetVisible(sprite, true);
  }
  cursor_.SetVisible(true);
  keptRowVisibility_.clear();
  keptSpriteVisibility_.clear();
}

// Changes the layout from the old scale to the game's present one without making anything anew. A
// width of 1024 made at scale 1.0 becomes 1536 at 1.5.
void CMainMenuState::RebuildMenu() {
  CGame* const game = CGame::GetInstance();
  const float x = game->Scale2DX();
  const float y = game->Scale2DY();
  for (C2DObject* const effect : screenEffects_) {
    if (effect != nullptr && effect->record != nullptr) {
      effect->record->width = effect->record->width / layoutScaleX_ * x;
      effect->record->height = effect->record->height / layoutScaleY_ * y;
    }
  }
  // The old scale must be divided out, here and in the loop above, before the fields below are
  // overwritten; afterwards it is no longer known.
  ScaleLayout(layoutScaleX_, layoutScaleY_, true);
  layoutScaleX_ = x;
  layoutScaleY_ = y;
  ScaleLayout(x, y, false);
}
