/*
 * Runs the tutorial level as a chain of numbered steps, with spoken lines, captions, instructions
 * and a condition for moving on. Update advances the clocks, the objects, the HUD and the end
 * line, then calls StepLogic, which lets Present play the speech and decides whether SetStep opens
 * the next step or repeats this one. The steps steer one retiree through current_ and the hero's
 * abilities through switches_. Enter builds the level, HUD and texts before the first step; Exit
 * takes them down again. After the last step a logo transition leads back to the main menu.
 */
#include "flow/states/CTutorialState.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameFlow.h"
#include "engine/core/LuaHost.h"
#include "engine/input/IGameInput.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CCamera.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/CSoundManager.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/hud/CHUD.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/states/CMainMenuState.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/WaveStates.h"
#include "game/level/CDecal.h"
#include "game/level/CHazard.h"
#include "game/level/CLevelCollision.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using Role = IGameFlow::Role;
using Volume = IGameSound::Volume;

struct PictureLook {
  const char* file;
  float x;
  float y;
  float width;
  float height;
};
constexpr PictureLook kBarLook{"Tutorial/tutorialBar.png", 0.5f, -0.9f, 896.0f, 400.0f};
constexpr float kPortraitX = 0.86f;
constexpr float kPortraitY = -0.2f;
constexpr float kPortraitSize = 325.0f;
constexpr float kCaptionX = 0.5f;
constexpr float kCaptionY = -0.16f;
constexpr float kCaptionWidth = 512.0f;
constexpr float kCaptionHeight = 256.0f;
// The order is fixed: a picture's place here is the number the captions in LookOf use, so 3 is the
// first line's picture and 22 the tenth's. A file put in between would shift the captions after
// it.
constexpr const char* kPictureFiles[CTutorialState::kPictureCount] = {
    "Tutorial/tutorialBar.png", "Tutorial/colonel1.png", "Tutorial/colonel2.png", "Tutorial/1stLine.png",
    "Tutorial/2ndLine1.png",    "Tutorial/2ndLine2.png", "Tutorial/2ndLine3.png", "Tutorial/2ndLine4.png",
    "Tutorial/3rdLine1.png",    "Tutorial/3rdLine2.png", "Tutorial/3rdLine3.png", "Tutorial/4thLine.png",
    "Tutorial/5thLine1.png",    "Tutorial/5thLine2.png", "Tutorial/5thLine3.png", "Tutorial/6thLine1.png",
    "Tutorial/6thLine2.png",    "Tutorial/7thLine.png",  "Tutorial/8thLine1.png", "Tutorial/8thLine2.png",
    "Tutorial/9thLine1.png",    "Tutorial/9thLine2.png", "Tutorial/10thLine.png"};

constexpr float kTextX = 0.22f;
constexpr float kTextXOffset = 20.0f;
constexpr float kTextY = 0.12f;
constexpr float kTextSize = 20.0f;
constexpr std::uint32_t kTextRow = 10;
constexpr std::size_t kMaxLine = 99;

// A caption of a step: the picture and the time into the presentation it shows from.
struct Caption {
  std::size_t picture;
  float from;
};
// What a step shows: its captions, listed by rising start time because Present lets the last one
// that has begun win, and the instruction put up after the speech, null for none.
struct StepLook {
  std::vector<Caption> captions;
  const char* instruction;
};
const StepLook& LookOf(std::uint32_t step) {
  static const StepLook kSteps[CTutorialState::kStepCount] = {
      {{{3, 0.0f}}, nullptr},
      {{{4, 0.0f}, {5, 7.5f}, {6, 13.0f}, {7, 18.0f}},
       "Left click to grab a retiree.\nThen Left click to push em!"},
      {{{8, 0.0f}, {9, 7.2f}, {10, 10.2f}}, "Press spacebar to get Retirees\nin line into the bus!"},
      {{{11, 0.0f}}, "Angle and push the Retiree to\n bounce off the wall!"},
      {{{12, 0.0f}, {13, 4.5f}, {14, 11.8f}}, nullptr},
      {{{15, 0.0f}, {16, 11.0f}}, nullptr},
      {{{17, 0.0f}}, nullptr},
      {{{18, 0.0f}, {19, 6.3f}}, "Right click to aim the gun and\nRight click again to shoot!"},
      {{}, nullptr},
      {{{22, 0.0f}}, nullptr},
  };
  static const StepLook kNone{{}, nullptr};
  // A step past the table gets an empty look, so callers need no range check of their own.
  return step < CTutorialState::kStepCount ? kSteps[step] : kNone;
}

constexpr const char* kTableMesh = "../resources/Levels/Level1/SM_Table_02.meb";
constexpr const char* kPuddleMesh = "../resources/Levels/Level1/Sm_Puddle_01Shape.meb";
constexpr const char* kWiringMesh = "../resources/Levels/Level1/SM_ExposedWiring_0Shape1.meb";
constexpr const char* kRecordPlayerMesh = "../resources/Levels/Level1/SM_RecordPlayer_0Shape1.meb";

// The retiree states the steps set and test.
constexpr std::int32_t kWalkingState = 2;
constexpr std::int32_t kWalkAheadState = 3;
constexpr std::int32_t kHeldState = 11;
constexpr std::int32_t kIdleState = 1;
constexpr std::int32_t kSeekingFoodState = 19;

// Null when no sound service is installed and also when the installed one is of another class, so
// each caller tests the result.
CSoundManager* Sound() {
  return dynamic_cast<CSoundManager*>(GameServices::Installed().sound);
}

void PlayTableEvent(std::int32_t index) {
  if (CSoundManager* const sound = Sound()) {
    sound->PlayEvent(index);
  }
}

// Relayout divides by scales, so zero, negative, infinite and not-a-number values are all refused
// here.
bool ValidScale(float scale) {
  return std::isfinite(scale) && scale > 0.0f;
}

CMatrix PlacedAt(float x, float y, float z, float turnDegrees) {
  CMatrix world;
  world.SetIdentity();
  world.RotateYDegrees(turnDegrees);
  // The position is written into the fourth row after the turn, so it stays exactly as given
  // whatever the angle.
  world.m[3][0] = x;
  world.m[3][1] = y;
  world.m[3][2] = z;
  return world;
}

// A fresh render instance from the pool with its own lock; false without room.
bool GiveInstance(IGameObject& object) {
  PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>();
  if (!instance) {
    return false;
  }
  instance->CreateLock();
  // Ownership passes to the object here; the code that places props only borrows the instance back
  // through GetRenderInstance.
  object.ReplaceRenderInstance(std::move(instance));
  return true;
}

// A script number as an integer: truncated, 0 when it is missing, not a number or out
// of the 32-bit range.
std::int32_t ScriptInt(lua_State* L, int index) {
  const double number = lua_isnumber(L, index) ? lua_tonumber(L, index) : 0.0;
  // The limits lie just outside the 32-bit range because the cast truncates: -2147483648.5 still
  // becomes -2147483648, while 2147483648 has no 32-bit value and casting it would be undefined.
  if (!std::isfinite(number) || number <= -2147483649.0 || number >= 2147483648.0) {
    return 0;
  }
  return static_cast<std::int32_t>(number);
}

// A missing or non-numeric argument gives 0, while a string that reads as a number is accepted, as
// lua_isnumber does. Infinities and not-a-number pass through; SpawnRetiree turns them away.
float ScriptFloat(lua_State* L, int index) {
  return lua_isnumber(L, index) ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

// "CTSpawnRetiree"(type, x, y, z): no results.
int LuaTSpawnRetiree(lua_State* L) {
  const std::int32_t kind = ScriptInt(L, 1);
  const float x = ScriptFloat(L, 2);
  const float y = ScriptFloat(L, 3);
  const float z = ScriptFloat(L, 4);
  // This empties the stack the arguments lie on, so they must all have been read before it.
  lua_settop(L, 0);
  CTutorialState::GetInstance().SpawnRetiree(kind, x, y, z);
  return 0;
}

// "CGetRurZ"(): the hero's forward axis on standard output.
int LuaGetRurZ(lua_State* L) {
  lua_settop(L, 0);
  if (const CRur* const hero = CTutorialState::GetInstance().Hero()) {
    const CMatrix& world = hero->World();
    std::printf("%g %g %g\n", static_cast<double>(world.m[2][0]), static_cast<double>(world.m[2][1]),
                static_cast<double>(world.m[2][2]));
    std::fflush(stdout);
  }
  return 0;
}

} // namespace

CTutorialState& CTutorialState::GetInstance() {
  static CTutorialState state;
  return state;
}

// The pointer is handed out once for the life of the single instance, not per visit; only the
// destructor takes it back.
CTutorialState::CTutorialState() {
  SetTutorialWaveState(this);
}

CTutorialState::~CTutorialState() {
  // Exit unsubscribes as well; this covers a program that ends in the middle of a visit.
  UnsubscribeRetireeRemoval(this);
  SetTutorialWaveState(nullptr);
}

// Both raw pointers to a retiree would outlive it: the steps' own and the one the hero holds. The
// steps test current_ for null, so losing the retiree only skips the parts that needed one.
void CTutorialState::OnRetireeRemoved(const CRetiree& retiree) {
  if (current_ == &retiree) {
    current_ = nullptr;
  }
  if (hero_ != nullptr && hero_->HeldRetiree() == &retiree) {
    hero_->SetHeldRetiree(nullptr);
  }
}

// The HUD receives the addresses of the members, not their values, so what it reads through them
// is current without further calls. The hero goes as the address of the pointer, which lets a hero
// that is replaced or gone be noticed.
HudFields CTutorialState::WatchedFields() {
  HudFields fields;
  fields.remaining = &remaining_;
  fields.total = &waveTime_;
  fields.countdown = &countdown_;
  fields.required = &required_;
  fields.saved = &boarded_;
  fields.score = &score_;
  fields.lost = &lost_;
  fields.line = &endline_;
  fields.hero = &hero_;
  return fields;
}

// While the map view mutes effects and voices, the player's real volumes exist only in the saved
// pair. False means nothing is muted, and the two outputs are then left untouched.
bool CTutorialState::MapViewVolumes(std::int32_t& effects, std::int32_t& voices) const {
  if (!mapView_) {
    return false;
  }
  effects = savedEffects_;
  voices = savedVoices_;
  return true;
}

// The counterpart of MapViewVolumes: a volume changed during the map view replaces the saved one,
// so that LeaveMapView brings back the new setting and not the old. Outside the map view nothing
// is stored.
bool CTutorialState::KeepMapViewVolumes(std::int32_t effects, std::int32_t voices) {
  if (!mapView_) {
    return false;
  }
  savedEffects_ = effects;
  savedVoices_ = voices;
  return true;
}

// ---------------------------------------------------------------------------------
// Enter and Exit

void CTutorialState::Enter() {
  running_ = true;
  displayHidden_ = false;
  mapView_ = false;
  BuildPictures();
  started_ = false;
  respawn_ = false;
  current_ = nullptr;
  // Subscribed before LoadLevel destroys the old objects and before a step can spawn a retiree, so
  // that no removal is missed.
  SubscribeRetireeRemoval(this);
  CGame::GetInstance()->SetControlsEnabled(true);
  LoadLevel();

  CHUD& hud = CHUD::GetInstance();
  hud.SetTutorialFields(WatchedFields());
  hud.Init();
  endline_.Init();

  waveTime_ = kStartTime;
  remaining_ = kStartTime;
  countdown_ = 0.0f;
  prompt_ = -1;
  stepTimer_ = -1.0f;
  idleTimer_ = 0.0f;
  mouthTimer_ = 0.0f;
  CCamera& camera = CCamera::GetInstance();
  camera.SetMode(CCamera::kFollow);
  camera.SetInTransition(false);

  // Registered before the steps begin, because steps 1, 4 and 7 spawn their retiree by calling
  // CTSpawnRetiree by its script name.
  RegisterLuaNative<LuaTSpawnRetiree>("CTSpawnRetiree");
  RegisterLuaNative<LuaGetRurZ>("CGetRurZ");
  BuildTexts();
  SetStep(0);
  // Step 0 holds its speech back until this transition is finished; StepLogic moves the transition
  // on frame by frame.
  hud.UseHeroLogo();
  hud.ShowLogoTransition(true);
}

void CTutorialState::LoadLevel() {
  CEventSystem::GetInstance()->PostEvent(kLoadEvent, 0);
  CObjectRegistry& registry = GameServices::Registry();
  {
    // The render lists are emptied under the render lock, in a block of its own so that the lock
    // is released again before the objects are destroyed.
    CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
    registry.ClearAnimatedInstances();
    registry.ClearRenderInstances();
  }
  // Forgotten first: the retirees' removal notices come while the objects go, the hero
  // possibly before them.
  hero_ = nullptr;
  current_ = nullptr;
  registry.DestroyAllObjects();
  PlayTableEvent(kMusicEvent);
  level_.Unload();
  // The registry takes the hero in, and DestroyAllObjects later disposes of him; this class only
  // forgets its pointer. Without room in the pool hero_ stays null and the tutorial runs on
  // without him, which is why its uses are guarded.
  hero_ = PoolNew<CRur>();
  if (hero_ != nullptr) {
    registry.AddObject(hero_);
    hero_->SetHeldRetiree(nullptr);
    hero_->ItemCounts().fill(0);
  }
  SetSwitches({{kSwitch3, true}, {kSwitch4, true}, {kGunOn, true}});
  PlaceHero(-10.0f, 0.0f, 300.0f, 180.0f);
  live_ = 0;
  boarded_ = 0;
  required_ = 0;
  score_ = 0;
  unread_ = 0;
  lost_ = 0;
  level_.Init(kLevelName);
  registry.UpdateObjects(0.0f);
}

void CTutorialState::Exit() {
  // Comes first, since the muted volumes and the top-down camera would otherwise carry over into
  // the next state.
  LeaveMapView();
  ReleasePictures();
  CHUD::GetInstance().Shutdown();
  endline_.ResetLine();
  endline_.Shutdown();
  // The props go before the level and before DestroyAllObjects: their boxes have to leave the
  // collision tree, and the lists must not keep pointers to destroyed objects.
  ClearProps();
  level_.Unload();
  ReleaseTexts();
  CObjectRegistry& registry = GameServices::Registry();
  {
    CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
    registry.ClearAnimatedInstances();
    registry.ClearRenderInstances();
  }
  // Forgotten before the objects go, as in LoadLevel, since OnRetireeRemoved looks into the hero.
  // The subscription ends only after that, so the notices sent during the destruction still
  // arrive.
  hero_ = nullptr;
  current_ = nullptr;
  registry.DestroyAllObjects();
  UnsubscribeRetireeRemoval(this);
  if (CSoundManager* const sound = Sound()) {
    sound->PlayTutorialPrompt(sound->DefaultGameObject());
  }
  running_ = false;
  displayHidden_ = false;
}

// ---------------------------------------------------------------------------------
// Pictures and texts

void CTutorialState::BuildPictures() {
  // Pictures from an earlier build go first, or their pointers would be overwritten below and
  // lost.
  ReleasePictures();
  const CGame* const game = CGame::GetInstance();
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    // Each picture starts with the caption's place and size; the bar and the two portraits then
    // replace it. Places are fractions of the screen, while sizes are pixels that still need the
    // 2D scale.
    PictureLook look{kPictureFiles[i], kCaptionX, kCaptionY, kCaptionWidth, kCaptionHeight};
    if (i == kBar) {
      look = kBarLook;
    } else if (i == kPortrait1 || i == kPortrait2) {
      look = {kPictureFiles[i], kPortraitX, kPortraitY, kPortraitSize, kPortraitSize};
    }
    C2DObject* const picture = PoolNew<C2DObject>(look.file, look.x, look.y, look.width * game->Scale2DX(),
                                                  look.height * game->Scale2DY());
    if (picture != nullptr && picture->record != nullptr) {
      picture->record->visible = false;
      if (i == kBar) {
        picture->record->brightness = 1.0f;
      }
    }
    // A null is stored too, so that an index keeps meaning the same picture when the pool had no
    // room for one.
    pictures_[i] = picture;
  }
}

void CTutorialState::ReleasePictures() {
  for (C2DObject*& picture : pictures_) {
    DisposeMenuObject(picture);
    picture = nullptr;
  }
}

void CTutorialState::BuildTexts() {
  ReleaseTexts();
  const CGame* const game = CGame::GetInstance();
  for (std::size_t i = 0; i < kTextCount; ++i) {
    // Lines lie 30 pixels of 768 apart, so the four start at about 0.120, 0.159, 0.198 and 0.237.
    const float y = kTextY + static_cast<float>(i) * 30.0f / 768.0f;
    CPauseMenuText* const text = PoolNew<CPauseMenuText>("", kTextX, y, kTextXOffset, 0.0f, kTextRow);
    if (text != nullptr && text->record != nullptr) {
      // The size follows the horizontal scale and the spacing the vertical one; Relayout has to
      // divide by the same two.
      text->record->size = kTextSize * game->Scale2DX();
      text->record->spacing *= game->Scale2DY();
      text->record->visible = 0;
    }
    texts_[i] = text;
  }
}

void CTutorialState::ReleaseTexts() {
  for (CPauseMenuText*& text : texts_) {
    PoolDelete(text);
    text = nullptr;
  }
}

void CTutorialState::ShowPicture(std::size_t index, bool shown) {
  C2DObject* const picture = PictureObject(index);
  if (picture != nullptr && picture->record != nullptr) {
    picture->record->visible = shown;
  }
}

bool CTutorialState::PictureShown(std::size_t index) const {
  const C2DObject* const picture = PictureObject(index);
  return picture != nullptr && picture->record != nullptr && picture->record->visible;
}

bool CTutorialState::TextShown(std::size_t index) const {
  const CPauseMenuText* const text = TextObject(index);
  return text != nullptr && text->record != nullptr && text->record->visible != 0;
}

std::string CTutorialState::TextLine(std::size_t index) const {
  const CPauseMenuText* const text = TextObject(index);
  return text != nullptr && text->record != nullptr ? std::string(text->record->text) : std::string();
}

void CTutorialState::ClearDisplay() {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    if (CPauseMenuText* const text = texts_[i]; text != nullptr && text->record != nullptr) {
      text->record->visible = 0;
    }
  }
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    // The caption still on screen is remembered before it is hidden; the bar and the portraits do
    // not count as captions. When none is showing, lastCaption_ keeps its earlier value.
    if (i >= kFirstCaption && PictureShown(i)) {
      lastCaption_ = static_cast<std::int32_t>(i);
    }
    ShowPicture(i, false);
  }
}

void CTutorialState::SetInstruction(const char* instruction) {
  // The text is cut at its line breaks into the fixed rows. The instruction of step 1 fills rows 0
  // and 1 and leaves 2 and 3 empty, and those are written too, which wipes what an earlier
  // instruction left there. The pointer must not be null.
  std::array<std::string, kTextCount> lines;
  std::size_t line = 0;
  for (const char* c = instruction; *c != '\0'; ++c) {
    if (*c == '\n') {
      // A fifth line and those after it overwrite the fourth.
      line = std::min(line + 1, kTextCount - 1);
      if (line == kTextCount - 1) {
        lines[line].clear();
      }
      continue;
    }
    // A row takes at most 99 characters; the rest up to the next line break is dropped.
    if (lines[line].size() < kMaxLine) {
      lines[line] += *c;
    }
  }
  for (std::size_t i = 0; i < kTextCount; ++i) {
    if (CPauseMenuText* const text = texts_[i]) {
      if (text->record != nullptr) {
        text->record->visible = 1;
      }
      text->SetText(lines[i].c_str());
    }
  }
  ShowPicture(kBar, true);
}

// Hides texts and pictures and remembers which were showing. HidePictures sets the flag, so it has
// to run last: set earlier, the flag would make it return at once. While the flag is set a second
// call does nothing, or it would remember everything as hidden.
void CTutorialState::HideDisplay() {
  if (displayHidden_) {
    return;
  }
  keptTexts_.reset();
  for (std::size_t i = 0; i < kTextCount; ++i) {
    keptTexts_[i] = TextShown(i);
    if (CPauseMenuText* const text = texts_[i]; text != nullptr && text->record != nullptr) {
      text->record->visible = 0;
    }
  }
  HidePictures();
}

// Also usable alone: the texts then stay on screen, and keptTexts_, emptied by the last restore,
// brings none back.
void CTutorialState::HidePictures() {
  if (displayHidden_) {
    return;
  }
  keptPictures_.reset();
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    keptPictures_[i] = PictureShown(i);
    if (i >= kFirstCaption && PictureShown(i)) {
      lastCaption_ = static_cast<std::int32_t>(i);
    }
    ShowPicture(i, false);
  }
  displayHidden_ = true;
}

// Brings back only what was showing when it was hidden; a picture or text that was already
// invisible stays so.
void CTutorialState::RestoreDisplay() {
  if (!displayHidden_) {
    return;
  }
  for (std::size_t i = 0; i < kPictureCount; ++i) {
    if (keptPictures_[i]) {
      ShowPicture(i, true);
    }
  }
  for (std::size_t i = 0; i < kTextCount; ++i) {
    if (CPauseMenuText* const text = texts_[i]; keptTexts_[i] && text != nullptr && text->record != nullptr) {
      text->record->visible = 1;
    }
  }
  keptPictures_.reset();
  keptTexts_.reset();
  displayHidden_ = false;
}

// Fits the display to a new screen size. The game already reports the new scale, so the caller
// passes in the old one, which is divided out first: a bar 896 wide at scale 1 becomes 1344 at
// 1.5. One bad scale among the four leaves everything as it was.
void CTutorialState::Relayout(float oldScaleX, float oldScaleY) {
  const CGame* const game = CGame::GetInstance();
  const float x = game->Scale2DX();
  const float y = game->Scale2DY();
  if (!ValidScale(oldScaleX) || !ValidScale(oldScaleY) || !ValidScale(x) || !ValidScale(y)) {
    return;
  }
  for (C2DObject* const picture : pictures_) {
    if (picture != nullptr && picture->record != nullptr) {
      picture->record->width = picture->record->width / oldScaleX * x;
      picture->record->height = picture->record->height / oldScaleY * y;
    }
  }
  if (C2DObject* const bar = pictures_[kBar]; bar != nullptr && bar->record != nullptr) {
    bar->record->x = kBarLook.x;
  }
  for (CPauseMenuText* const text : texts_) {
    if (text != nullptr && text->record != nullptr) {
      text->record->size = text->record->size / oldScaleX * x;
      text->record->spacing = text->record->spacing / oldScaleY * y;
      text->record->x = kTextX;
    }
  }
}

// ---------------------------------------------------------------------------------
// The hero, the retirees and the props

void CTutorialState::SetSwitches(std::initializer_list<std::pair<HeroSwitch, bool>> changes) {
  // Only the switches named change; the others keep what earlier steps left. Step 4, for example,
  // names 1 and 2 and does not touch the gun.
  for (const auto& [which, on] : changes) {
    switches_[which] = on;
  }
  ApplyHeroSwitches();
}

// switches_ is the record and the hero only follows it, so code that writes an entry directly, as
// Present does, must call this afterwards. Without a hero the switches are still kept.
void CTutorialState::ApplyHeroSwitches() {
  if (hero_ == nullptr) {
    return;
  }
  // Switch 1 turns with the mouse, 2 walks, 3 with the gun's flag shoots, 4 picks items.
  hero_->SetMouseTurningEnabled(switches_[kSwitch1]);
  hero_->SetWalkingEnabled(switches_[kSwitch2]);
  hero_->SetGunEnabled(switches_[kSwitch3] && switches_[kGunOn]);
  hero_->SetItemSelectionEnabled(switches_[kSwitch4]);
}

void CTutorialState::PlaceHero(float x, float y, float z, float turnDegrees) {
  if (hero_ != nullptr) {
    hero_->World() = PlacedAt(x, y, z, turnDegrees);
  }
}

CRetiree* CTutorialState::SpawnRetiree(std::int32_t kind, float x, float y, float z) {
  // The script supplies these values, so an unknown kind or a position that is not finite is
  // refused before anything is allocated.
  if (kind < CRetiree::kWaddler || kind > CRetiree::kWheeler || !std::isfinite(x) || !std::isfinite(y) ||
      !std::isfinite(z)) {
    return nullptr;
  }
  // Made whole or not at all, and let go when the registry has no room to keep it: the
  // pool's failure must not leave through the script call, which Lua cannot unwind.
  CRetiree* const retiree = CRetiree::Create(kind, false, false, PlacedAt(x, y, z, 0.0f));
  if (retiree == nullptr) {
    return nullptr;
  }
  retiree->SetPosition(CVector3(x, y, z));
  retiree->SetState(kWalkingState);
  try {
    GameServices::Registry().AddObject(retiree);
  } catch (const CPoolBadAlloc&) {
    PoolDelete(retiree);
    return nullptr;
  }
  // Set only once the registry holds the retiree, so one that was refused and deleted is not left
  // here. The steps steer the latest spawned; an earlier one lives on without them.
  current_ = retiree;
  return retiree;
}

void CTutorialState::SpawnGrabbed(std::int32_t kind) {
  CallLuaFunction("CSpawnGrabbed", "I-", kind);
  // The script call returns nothing, so the new retiree is found through the hero's hand. If he
  // holds none, current_ stays as it was.
  if (hero_ != nullptr && hero_->HeldRetiree() != nullptr) {
    current_ = hero_->HeldRetiree();
  }
}

void CTutorialState::TurnRetiree(float degrees) {
  if (current_ != nullptr) {
    current_->World().RotateYDegrees(degrees);
  }
}

void CTutorialState::SendRetiree(float x, float z) {
  if (current_ == nullptr) {
    return;
  }
  CMatrix& world = current_->World();
  const float dx = x - world.m[3][0];
  const float dz = z - world.m[3][2];
  const float length = std::sqrt(dx * dx + dz * dz);
  // On the target already, the retiree keeps its facing, which avoids a division by zero. From
  // (40, 200) to (-50, 150) the way is (-90, -50), about 103 long: forward becomes (-0.87, 0,
  // -0.49) and the side axis (-0.49, 0, 0.87).
  if (length > 0.0f) {
    // Faces the target: forward (the third row) along it, the side axis square to it.
    world.m[2][0] = dx / length;
    world.m[2][1] = 0.0f;
    world.m[2][2] = dz / length;
    world.m[0][0] = dz / length;
    world.m[0][1] = 0.0f;
    world.m[0][2] = -dx / length;
    world.m[1][0] = 0.0f;
    world.m[1][1] = 1.0f;
    world.m[1][2] = 0.0f;
  }
  current_->SetState(kWalkAheadState);
  current_->SetStateTimer(kSendTimeLimit);
  // EndPresentation reads this in step 7, where the instruction appears only if a retiree was
  // really sent.
  retireeSent_ = true;
}

void CTutorialState::AddTables() {
  CVideoManager& video = GameServices::Video();
  CObjectRegistry& registry = GameServices::Registry();
  CLevelCollision* const collision = CLevelCollision::GetInstance();
  const float xs[2] = {-15.0f, 15.0f};
  // Each box is centred on its table: x from -30 to 0 around -15, z from 105 to 135 around 120,
  // and 30 high from the floor.
  const CollisionBox boxes[2] = {{{-30.0f, 0.0f, 105.0f}, {0.0f, 30.0f, 135.0f}},
                                 {{0.0f, 0.0f, 105.0f}, {30.0f, 30.0f, 135.0f}}};
  for (std::size_t i = 0; i < 2; ++i) {
    CDecal* const table = PoolNew<CDecal>();
    if (table == nullptr || !GiveInstance(*table)) {
      PoolDelete(table);
      continue;
    }
    video.LoadMesh(*table, kTableMesh, true);
    CRenderInstance* const instance = table->GetRenderInstance();
    instance->world = PlacedAt(xs[i], 0.0f, 120.0f, 0.0f);
    instance->visible = true;
    registry.AddObject(table);
    registry.AddRenderInstance(table, instance);
    // The tree has no root when there is no collision data to add to; the table is then shown
    // without a box.
    if (collision->QuadTree().Root() != nullptr) {
      collision->QuadTree().InsertBox(collision->QuadTree().Root(), boxes[i]);
    }
    // The box is kept beside the object because ClearProps has to hand the same one to RemoveBox.
    props_.push_back({table, boxes[i]});
  }
}

void CTutorialState::AddHazard(std::int32_t kind, const char* mesh, float x, float z) {
  CHazard* const hazard = PoolNew<CHazard>(kind);
  if (hazard == nullptr || !GiveInstance(*hazard)) {
    PoolDelete(hazard);
    return;
  }
  GameServices::Video().LoadMesh(*hazard, mesh, true);
  CRenderInstance* const instance = hazard->GetRenderInstance();
  instance->world = PlacedAt(x, 0.0f, z, 0.0f);
  instance->visible = true;
  // A hazard carries its own position beside the matrix of its instance, so both receive the same
  // place.
  hazard->SetPosition(CVector3(x, 0.0f, z));
  CObjectRegistry& registry = GameServices::Registry();
  registry.AddObject(hazard);
  registry.AddRenderInstance(hazard, instance);
  // Props on this list have no box in the collision tree, so clearing them concerns the registry
  // alone.
  extraProps_.push_back(hazard);
}

void CTutorialState::AddRecordPlayer() {
  CDecal* const player = PoolNew<CDecal>();
  if (player == nullptr || !GiveInstance(*player)) {
    PoolDelete(player);
    return;
  }
  GameServices::Video().LoadMesh(*player, kRecordPlayerMesh, true);
  CRenderInstance* const instance = player->GetRenderInstance();
  instance->world = PlacedAt(0.0f, 0.0f, 150.0f, 0.0f);
  instance->visible = true;
  CObjectRegistry& registry = GameServices::Registry();
  registry.AddObject(player);
  registry.AddRenderInstance(player, instance);
  extraProps_.push_back(player);
}

void CTutorialState::ClearProps() {
  CObjectRegistry& registry = GameServices::Registry();
  CLevelCollision* const collision = CLevelCollision::GetInstance();
  // Takes one prop out: first its render instance, under the render lock, then the object. An
  // object the registry no longer lists has already gone and is not destroyed twice; the search
  // compares pointers without following them.
  auto destroy = [&](IGameObject* object) {
    {
      CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
      registry.RemoveRenderInstance(object);
    }
    const auto& objects = registry.Objects();
    if (std::find(objects.begin(), objects.end(), object) != objects.end()) {
      registry.DestroyObject(object);
    }
  };
  for (const Prop& prop : props_) {
    destroy(prop.object);
    if (collision->QuadTree().Root() != nullptr) {
      collision->QuadTree().RemoveBox(collision->QuadTree().Root(), prop.box);
    }
  }
  for (IGameObject* const object : extraProps_) {
    destroy(object);
  }
  props_.clear();
  extraProps_.clear();
}

// ---------------------------------------------------------------------------------
// Steps

void CTutorialState::SetStep(std::uint32_t step) {
  step_ = step;
  timeInStep_ = 0.0f;
  // Until Present runs, the code is the step plus 54, so step 3 gives 57; Present then stores the
  // bare step. Input understands both forms.
  prompt_ = static_cast<std::int32_t>(step) + kFirstVoice;
  started_ = false;
  done_ = false;
  ended_ = false;
  retireeSent_ = false;
  ClearDisplay();
  switch (step) {
  case 0:
    SetSwitches({{kSwitch1, true}, {kSwitch2, true}, {kSwitch3, false}, {kGunOn, false}, {kSwitch4, false}});
    boardingEnabled_ = false;
    endline_.SetBoardingEnabled(false);
    CHUD::GetInstance().Hide(2);
    break;
  case 1:
    // Goes through Lua and comes back in SpawnRetiree, which sets current_: kind 1 at (40, 0, 80).
    CallLuaFunction("CTSpawnRetiree", "IIII-", 1, 40, 0, 80);
    break;
  case 2:
    boardingEnabled_ = true;
    endline_.SetBoardingEnabled(true);
    break;
  case 3:
    idleTimer_ = 0.0f;
    ClearProps();
    AddTables();
    // True only when StepLogic repeats the step after too long a standstill: the retiree of the
    // failed try goes before a new one is made. On the first entry the one from step 2 is left
    // alone.
    if (respawn_ && current_ != nullptr) {
      current_->Remove();
    }
    PlaceHero(0.0f, 0.0f, 50.0f, 180.0f);
    SpawnGrabbed(CRetiree::kWheeler);
    break;
  case 4:
    ClearProps();
    AddHazard(0, kPuddleMesh, -50.0f, 150.0f);
    SetSwitches({{kSwitch1, true}, {kSwitch2, false}});
    boardingEnabled_ = false;
    endline_.SetBoardingEnabled(false);
    CallLuaFunction("CTSpawnRetiree", "IIII-", 1, 40, 0, 200);
    TurnRetiree(-90.0f);
    if (current_ != nullptr) {
      // The retiree waits in the held state during the speech; EndPresentation then sends it to
      // (-50, 150), where the puddle was just laid.
      current_->SetState(kHeldState);
    }
    PlaceHero(40.0f, 0.0f, 50.0f, 180.0f);
    // Present lowers this only after the speech, so the retiree has six full seconds to walk
    // before step 5 opens.
    stepTimer_ = 6.0f;
    break;
  case 5:
    ClearProps();
    AddRecordPlayer();
    if (current_ != nullptr) {
      current_->SetState(kHeldState);
      current_->SetStateTimer(0.0f);
      current_->SetPosition(CVector3(-20.0f, 0.0f, 100.0f));
      // SendRetiree measures the way from the matrix, so its position row is moved together with
      // the position.
      current_->World().m[3][0] = -20.0f;
      current_->World().m[3][1] = 0.0f;
      current_->World().m[3][2] = 100.0f;
      TurnRetiree(-90.0f);
    }
    stepTimer_ = 4.0f;
    break;
  case 6:
    ClearProps();
    AddHazard(1, kWiringMesh, -50.0f, 50.0f);
    // No retiree is spawned here: the one from step 5 is used again, if it is still there.
    if (current_ != nullptr) {
      current_->SetState(kHeldState);
    }
    break;
  case 7:
    ClearProps();
    AddHazard(1, kWiringMesh, -50.0f, 50.0f);
    // The gun is granted here, but the first Present of the step withdraws it for the speech and
    // EndPresentation returns it.
    SetSwitches({{kSwitch1, true}, {kSwitch3, true}, {kGunOn, true}, {kSwitch2, true}});
    CallLuaFunction("CTSpawnRetiree", "IIII-", 1, 40, 0, 200);
    TurnRetiree(-90.0f);
    if (current_ != nullptr) {
      current_->SetState(kHeldState);
    }
    stepTimer_ = 3.0f;
    break;
  case 8:
    ClearProps();
    // Step 8 has no content and opens step 9 from within, so step_ is already 9 on return and
    // StepLogic needs no case for 8.
    SetStep(9);
    break;
  default:
    break;
  }
}

void CTutorialState::MoveMouth(float frameTime) {
  mouthTimer_ -= frameTime;
  if (mouthTimer_ > 0.0f) {
    return;
  }
  const auto r = static_cast<float>(plat::Rand());
  // Chooses how long the mouth holds: the remainder 0 to 4, divided by 20, gives 0 to 0.2 seconds,
  // raised to at least 0.1. A random 20000 in a frame of 1/60 second gives 333, remainder 3, so
  // 0.15 seconds.
  const auto open = static_cast<std::int64_t>(r * frameTime) % 5;
  mouthTimer_ = std::max(0.1f, static_cast<float>(open) / 20.0f);
  const auto r2 = static_cast<float>(plat::Rand());
  // A second random number picks between the two portraits, of which one is shown and the other
  // hidden; the same one may come up twice running.
  const bool even = static_cast<std::int64_t>(r2 * frameTime) % 2 == 0;
  ShowPicture(kPortrait1, even);
  ShowPicture(kPortrait2, !even);
}

static float StepDuration(std::uint32_t step) {
  // A step past the last uses the last duration, which keeps the index inside the table.
  const std::size_t index = std::min<std::size_t>(step, CTutorialState::kStepCount - 1);
  return CTutorialState::kDurations[index] + (step == 9 ? 1.0f : 0.0f);
}

// Plays the step's speech and returns false while it runs, then true on each later frame. Work due
// once per step hangs on started_ and ended_, which SetStep clears. Every way out applies the
// switches, because walking is turned off in the record at the top.
bool CTutorialState::Present(float frameTime) {
  prompt_ = static_cast<std::int32_t>(step_);
  switches_[kSwitch2] = false;
  if (step_ == 0 && !CHUD::GetInstance().LogoTransitionFinished()) {
    stepTimer_ -= frameTime;
    ApplyHeroSwitches();
    return false;
  }
  if (step_ == 7 && !started_) {
    SetSwitches({{kSwitch3, false}, {kGunOn, false}});
  }
  const StepLook& look = LookOf(step_);
  if (!started_) {
    // The voice lines are numbered in step order from the first, so step 2 plays event 56.
    PlayTableEvent(kFirstVoice + static_cast<std::int32_t>(step_));
    if (!look.captions.empty()) {
      ShowPicture(look.captions.front().picture, true);
    }
    started_ = true;
  }
  if (timeInStep_ <= StepDuration(step_)) {
    // The caption of the time replaces the one before it.
    std::size_t showing = look.captions.empty() ? 0 : look.captions.front().picture;
    // The last caption whose time has come wins: 14 seconds into step 1, pictures 4, 5 and 6 have
    // begun but 7 starts at 18, so 6 shows.
    for (const Caption& caption : look.captions) {
      if (timeInStep_ >= caption.from) {
        showing = caption.picture;
      }
    }
    for (const Caption& caption : look.captions) {
      ShowPicture(caption.picture, caption.picture == showing && !displayHidden_);
    }
    MoveMouth(frameTime);
    ApplyHeroSwitches();
    return false;
  }
  if (!ended_) {
    EndPresentation();
    ended_ = true;
  }
  if (step_ >= 1) {
    stepTimer_ -= frameTime;
  }
  // Walking comes back after the speech in these steps only; in the others the hero stays where
  // SetStep placed him or where he last stood.
  if (step_ == 0 || step_ == 1 || step_ == 2 || step_ == 9) {
    switches_[kSwitch2] = true;
  }
  ApplyHeroSwitches();
  return true;
}

void CTutorialState::EndPresentation() {
  const StepLook& look = LookOf(step_);
  for (const Caption& caption : look.captions) {
    if (PictureShown(caption.picture)) {
      lastCaption_ = static_cast<std::int32_t>(caption.picture);
    }
    ShowPicture(caption.picture, false);
  }
  ShowPicture(kPortrait1, false);
  ShowPicture(kPortrait2, false);
  switch (step_) {
  case 4:
    if (current_ != nullptr) {
      const std::int32_t state = current_->GetState();
      // Sent only from its waiting pose: a retiree already walking ahead, dizzy, or just out of
      // the held state has moved on by itself and is not started again.
      if (state != kWalkAheadState && state != CRetiree::kDizzy && current_->PreviousState() != kHeldState) {
        SendRetiree(-50.0f, 150.0f);
      }
    }
    break;
  case 6:
  case 7:
    if (step_ == 7) {
      SetSwitches({{kSwitch3, true}, {kGunOn, true}});
    }
    if (current_ != nullptr) {
      const std::int32_t state = current_->GetState();
      // The target is the spot of the exposed wiring. One already on its way or electrocuted is
      // left alone.
      if (state != kWalkAheadState && state != CRetiree::kElectrocuted) {
        SendRetiree(-50.0f, 50.0f);
      }
    }
    break;
  default:
    break;
  }
  // Step 7's text explains shooting, so it is held back when no retiree was sent; the other steps
  // show theirs regardless.
  const bool instruction = look.instruction != nullptr && (step_ != 7 || retireeSent_);
  if (instruction && !displayHidden_) {
    SetInstruction(look.instruction);
  }
  if (step_ <= 7) {
    // The end-of-step sound plays on the menus' own object, like every tutorial line.
    if (CSoundManager* const sound = Sound()) {
      sound->PlayTutorialPrompt(sound->DefaultGameObject());
    }
  }
}

// Decides each frame whether the step is over. Cases set advance and share the change at the end,
// while the ones that repeat a step return at once, since falling through would move on from the
// step just restarted.
void CTutorialState::StepLogic(float frameTime) {
  CHUD& hud = CHUD::GetInstance();
  bool advance = false;
  switch (step_) {
  case 0:
    if (!hud.LogoTransitionFinished()) {
      hud.UpdateLogoTransition(frameTime);
    } else {
      hud.ShowLogoTransition(false);
    }
    done_ = Present(frameTime);
    advance = done_;
    break;
  case 1:
    done_ = Present(frameTime);
    // After the speech the player must have a retiree in hand; one grabbed during it counts as
    // soon as it ends.
    advance = done_ && hero_ != nullptr && hero_->HeldRetiree() != nullptr;
    break;
  case 2:
    done_ = Present(frameTime);
    advance = done_ && boarded_ > 0;
    break;
  case 3: {
    done_ = Present(frameTime);
    if (done_) {
      // Someone called to a slot and still on the way there counts as progress.
      bool waiting = false;
      for (const CEndline::Record& record : endline_.Records()) {
        waiting = waiting || (record.slot >= 0 && !record.arrived);
      }
      const bool idle = current_ != nullptr && current_->GetState() == kIdleState;
      // Time adds up only while nothing is going on: an idle retiree or one heading for its slot
      // stops the clock without resetting it.
      if (!idle && !waiting) {
        idleTimer_ += frameTime;
      }
    }
    // Boardings are counted from LoadLevel on, so the one that ended step 2 is included and a
    // second is needed. Unlike the other steps, this one may end before its speech does.
    advance = boarded_ > 1;
    if (!advance && idleTimer_ > kIdleLimit) {
      respawn_ = true;
      SetStep(3);
      respawn_ = false;
      return;
    }
    break;
  }
  case 4:
  case 5:
    done_ = Present(frameTime);
    // These two steps only demonstrate and ask nothing of the player: they end when the speech and
    // the time set by SetStep have both passed.
    advance = done_ && stepTimer_ <= 0.0f;
    break;
  case 6:
    done_ = Present(frameTime);
    advance = done_ && endline_.Records().empty();
    break;
  case 7:
    done_ = Present(frameTime);
    // With nobody left at the end line there is no one to finish the lesson on, so the step starts
    // over with a new retiree, even in the middle of the speech.
    if (endline_.Records().empty()) {
      respawn_ = true;
      SetStep(7);
      respawn_ = false;
      return;
    }
    if (done_ && current_ != nullptr && current_->PreviousState() == kSeekingFoodState &&
        stepTimer_ <= 0.0f) {
      stepTimer_ -= frameTime;
      advance = true;
    }
    break;
  case 9:
    done_ = Present(frameTime);
    if (done_) {
      // Starts the logo transition again; the closing step waits for it to finish and only then
      // changes to the main menu.
      hud.UseHeroLogo();
      hud.ShowLogoTransition(true);
      advance = true;
    }
    break;
  case kClosingStep:
    if (!hud.LogoTransitionFinished()) {
      hud.UpdateLogoTransition(frameTime);
    } else {
      hud.ShowLogoTransition(false);
      CGame::GetInstance()->ChangeState(&CMainMenuState::GetInstance());
    }
    return;
  default:
    return;
  }
  if (advance) {
    SetStep(step_ + 1);
    respawn_ = false;
  }
}

void CTutorialState::Update(float frameTime) {
  timeInStep_ += frameTime;
  GameServices::Registry().UpdateObjects(frameTime);
  CHUD::GetInstance().Update(frameTime);
  // The level time stands still until the countdown has dropped below zero. Starting at 0, the
  // first frame takes it there and remaining_ falls from the second on.
  if (countdown_ >= 0.0f) {
    countdown_ -= frameTime;
  } else {
    remaining_ -= frameTime;
  }
  // Updated before StepLogic, which reads the records of this frame to see who is waiting and
  // whether anyone is left.
  endline_.Update(frameTime);
  live_ = static_cast<std::uint32_t>(endline_.Records().size());
  StepLogic(frameTime);
}

// ---------------------------------------------------------------------------------
// Input

void CTutorialState::Input() {
  CGame* const game = CGame::GetInstance();
  IGameInput* const input = game->Services().input;
  if (input == nullptr || !input->HasKeyboard()) {
    return;
  }
  // No pausing while the logo transition runs. Without a game flow there is no pause state to
  // push, and the other keys are still handled.
  if (CHUD::GetInstance().LogoTransitionFinished() &&
      (input->KeyWentDown(plat::keys::P) || input->KeyWentDown(plat::keys::Escape))) {
    if (IGameFlow* const flow = game->Services().flow) {
      game->PushState(flow->StateOf(Role::Pause));
      return;
    }
  }
  if (input->KeyWentDown(plat::keys::Enter)) {
    // The prompt code holds step + 54 until the presentation runs and the step after:
    // either way it names one of the ten steps and one of their ten lines.
    const std::int32_t code = prompt_ >= kFirstVoice ? prompt_ - kFirstVoice : prompt_;
    // The closing step would give 10, one past the table, and is held to 9.
    const auto index =
        static_cast<std::size_t>(std::clamp(code, 0, static_cast<std::int32_t>(kStepCount) - 1));
    // Enter skips the speech by adding its whole length to the time in the step, so the next
    // Present passes the end and finishes it in the usual way. In step 9 whatever remains of its
    // extra second still runs.
    timeInStep_ += kDurations[index];
    if (CSoundManager* const sound = Sound()) {
      sound->PlayTutorialSound(static_cast<std::uint32_t>(kFirstVoice) + static_cast<std::uint32_t>(index));
    }
  }
  // Alt with Tab is the system's window switch and must not open the map.
  const bool altDown = input->IsKeyDown(plat::keys::LeftAlt) || input->IsKeyDown(plat::keys::RightAlt);
  if (input->KeyWentDown(plat::keys::Tab) && !altDown) {
    ToggleMapView();
  }
}

void CTutorialState::ToggleMapView() {
  CCamera& camera = CCamera::GetInstance();
  CSoundManager* const sound = Sound();
  if (camera.GetMode() == CCamera::kTopDown) {
    LeaveMapView();
    return;
  }
  PlayTableEvent(kMapOnEvent);
  if (sound != nullptr) {
    // The volumes are read before they are set to 0, since the saved pair is the only way back to
    // them.
    savedEffects_ = sound->GetVolume(Volume::Effects);
    savedVoices_ = sound->GetVolume(Volume::Voices);
    sound->SetVolume(Volume::Effects, 0);
    sound->SetVolume(Volume::Voices, 0);
    sound->ApplyVolumes();
  }
  savedCameraMode_ = camera.GetMode();
  camera.SetMode(CCamera::kTopDown);
  mapView_ = true;
}

void CTutorialState::LeaveMapView() {
  // Exit calls this whether or not the map is open; without the check it would write stale saved
  // volumes over the current ones.
  if (!mapView_) {
    return;
  }
  mapView_ = false;
  if (CSoundManager* const sound = Sound()) {
    sound->SetVolume(Volume::Effects, savedEffects_);
    sound->SetVolume(Volume::Voices, savedVoices_);
    sound->ApplyVolumes();
  }
  PlayTableEvent(kMapOffEvent);
  CCamera& camera = CCamera::GetInstance();
  if (savedCameraMode_ == CCamera::kFollow) {
    camera.SetMode(CCamera::kFollow);
  }
}
