#include "flow/hud/CHUD.h"

#include "engine/base/CMemoryPool.h"
#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/MenuServices.h"
#include "game/actors/CRur.h"
#include "game/play/CTestingState.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// The countdown is centred on its boards, which are this wide unscaled.
constexpr float kBoardWidth = 100.0f;
// The layer that lifts a text over the pictures of layer 0 and 1 beneath it.
constexpr std::uint8_t kRaisedTextLayer = 1;

bool UsableScale(float factor) {
  return std::isfinite(factor) && factor > 0.0f;
}

// Like PoolNew; an object whose construction runs out of pool room (for its entries in
// the registry's maps or the event system) is given back too, and the slot stays empty.
template <class T, class... Args> T* MakeOrSkip(Args&&... args) {
  CMemoryPool* const pool = CMemoryPool::GetInstance();
  void* const block = pool->Alloc(PoolBlockSize<T>());
  if (block == nullptr) {
    return nullptr;
  }
  if (reinterpret_cast<std::uintptr_t>(block) % alignof(T) != 0) {
    pool->Free(block);
    return nullptr;
  }
  try {
    return ::new (block) T(std::forward<Args>(args)...);
  } catch (const CPoolBadAlloc&) {
    pool->Free(block);
    return nullptr;
  }
}

} // namespace

CHUD& CHUD::GetInstance() {
  static CHUD hud;
  return hud;
}

CHUD::CHUD() {
  SetPosition({0.0f, 0.0f, 0.0f});
}

CHUD::~CHUD() = default;

C2DObject* CHUD::PictureObject(std::size_t index) const {
  return index < pictures_.size() ? pictures_[index] : nullptr;
}

CMainMenuText* CHUD::TextObject(std::size_t index) const {
  return index < texts_.size() ? texts_[index] : nullptr;
}

C2DRenderInstance* CHUD::PictureRecord(std::size_t index) const {
  const C2DObject* const picture = PictureObject(index);
  return picture != nullptr ? picture->record : nullptr;
}

CBitTextRecord* CHUD::TextRecord(std::size_t index) const {
  const CMainMenuText* const text = TextObject(index);
  return text != nullptr ? text->record : nullptr;
}

C2DObject* CHUD::NewPicture(const char* file, float x, float y, float width, float height) {
  return MakeOrSkip<C2DObject>(file, x, y, width, height);
}

void CHUD::MakePicture(std::size_t index) {
  const hud::PictureLook* const look = hud::Picture(index);
  if (look == nullptr) {
    return;
  }
  C2DObject* const picture = NewPicture(look->file, look->x, look->y, look->width, look->height);
  pictures_[index] = picture;
  if (picture == nullptr || picture->record == nullptr) {
    return;
  }
  picture->record->layer = look->layer;
  picture->record->visible = look->visible;
  picture->record->brightness = look->brightness;
}

void CHUD::MakeText(std::size_t index) {
  const hud::TextLook* const look = hud::Text(index);
  if (look == nullptr) {
    return;
  }
  CMainMenuText* const text = MakeOrSkip<CMainMenuText>(look->text, look->x, look->y, 0.0f, 0.0f, 0u);
  texts_[index] = text;
  if (text != nullptr && text->record != nullptr) {
    text->record->size = look->size;
  }
}

void CHUD::Init() {
  if (built_) {
    Shutdown();
  }
  CGame& game = *CGame::GetInstance();
  inTutorial_ = game.TopRole() == IGameFlow::Role::Tutorial;
  if (inTutorial_) {
    fields_ = tutorialFields_;
  } else {
    CTestingState& play = CTestingState::GetInstance();
    fields_ = play.WatchedFields();
    play_ = &play;
  }
  texts_.fill(nullptr);
  pictures_.fill(nullptr);
  built_ = true;

  for (std::size_t i : {hud::kGreenBar, hud::kYellowBar, hud::kRedBar}) {
    MakePicture(i);
  }
  for (std::size_t i :
       {hud::kTimer, hud::kHundredths, hud::kSavedText, hud::kLostText, hud::kScoreText, hud::kPointsLine,
        hud::kComboLine, hud::kBonusLine, hud::kOverachieverLine, hud::kMultiplierLine}) {
    MakeText(i);
  }
  // The timer stands alone over the room, in white that fades: over the light props at
  // the far wall it did not read without a dark edge under it.
  for (std::size_t i : {hud::kTimer, hud::kHundredths}) {
    if (CBitTextRecord* const timer = TextRecord(i)) {
      timer->shadow = 1;
    }
  }
  MakePicture(hud::kLeftBoard);
  MakePicture(hud::kRightBoard);
  MakeText(hud::kCountdownText);
  if (CBitTextRecord* const countdown = TextRecord(hud::kCountdownText)) {
    countdown->layer = kRaisedTextLayer;
  }
  for (std::size_t i = hud::kBannerBoard; i < hud::kFirstGunBar; ++i) {
    MakePicture(i);
  }
  for (std::size_t i = hud::kFirstCount; i < hud::kTextCount; ++i) {
    MakeText(i);
  }
  timerFadeTime_ = 5.0f;
  popupTime_ = 0.0f;
  gunCooldownSpan_ = kGunCooldownSpan;
  const CRur* const hero = Hero();
  gunCooldown_ = hero != nullptr ? &hero->GunCooldown() : nullptr;
  for (std::size_t i = 0; i < hud::kGunBarCount; ++i) {
    MakePicture(hud::kFirstGunBar + i);
  }
  MakePicture(hud::kItemPanel);
  MakePicture(hud::kScorePanel);
  MakePicture(hud::kLinePanel);
  for (std::size_t i = 0; i < hud::kMarkerCount; ++i) {
    MakePicture(hud::kFirstMarker + i);
  }
  for (std::size_t slot : {3u, 2u, 1u, 4u, 5u, 0u}) {
    MakePicture(hud::kFirstItemIcon + slot);
  }
  ScalePicture(hud::kFirstItemIcon, 2.0f);
  timerFadeTime_ = kTimerFadeTime;
  MakePicture(hud::kPortrait);
  bannerSoundPosted_ = false;
  for (std::size_t i : {hud::kBlackBackdrop, hud::kLogoBack, hud::kLogo}) {
    MakePicture(i);
  }
  logoTime_ = 1.0f;
  logoZoomingIn_ = true;
  logoSoundPosted_ = false;
  logoFinished_ = true;
  layersFinished_ = true;
  for (std::size_t i = hud::kSpaceLayer; i <= hud::kCoreLayer; ++i) {
    MakePicture(i);
  }
  layerTime_ = kLayerTransitionTime;
  ShowTransitionLayers(false);
  try {
    CEventSystem::GetInstance()->RegisterListener(kLoadEvent, this);
  } catch (const CPoolBadAlloc&) {
    // Without room to listen, a pop-up runs its full time through a load.
  }

  CentreCountdown(game.Scale2DX());
  ScaleAll(game.Scale2DX(), game.Scale2DY());
  selectedSlot_ = 0;
  bannerLevelPicture_ = hud::kFirstLevelNumber;
  bannerWavePicture_ = hud::kFirstWaveNumber;
  hidden_ = false;
  keptTexts_.reset();
  keptPictures_.reset();
  linePanelActive_ = true;
}

void CHUD::CentreCountdown(float scaleX) {
  if (CBitTextRecord* const countdown = TextRecord(hud::kCountdownText)) {
    countdown->xOffset = (kBoardWidth * scaleX - kBoardWidth) / 2.0f;
  }
}

void CHUD::ScaleAll(float scaleX, float scaleY) {
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (CBitTextRecord* const text = TextRecord(i)) {
      text->size *= scaleY;
      text->spacing *= scaleY;
    }
  }
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    if (C2DRenderInstance* const picture = PictureRecord(i)) {
      picture->width *= scaleX;
      picture->height *= scaleY;
    }
  }
}

void CHUD::Relayout(float oldScaleX, float oldScaleY) {
  if (!built_ || !UsableScale(oldScaleX) || !UsableScale(oldScaleY)) {
    return;
  }
  const CGame& game = *CGame::GetInstance();
  if (!UsableScale(game.Scale2DX()) || !UsableScale(game.Scale2DY())) {
    return;
  }
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (CBitTextRecord* const text = TextRecord(i)) {
      text->size /= oldScaleY;
      text->spacing /= oldScaleY;
    }
  }
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    if (C2DRenderInstance* const picture = PictureRecord(i)) {
      picture->width /= oldScaleX;
      picture->height /= oldScaleY;
    }
  }
  CentreCountdown(game.Scale2DX());
  ScaleAll(game.Scale2DX(), game.Scale2DY());
}

void CHUD::Release() {
  CObjectRegistry& registry = GameServices::Registry();
  plat::Mutex& renderLock = CGameLocks::GetInstance()->RenderLock();
  for (CMainMenuText*& text : texts_) {
    if (text == nullptr) {
      continue;
    }
    {
      CLockGuard guard(renderLock);
      registry.RemoveText(text->id);
    }
    PoolDelete(text);
    text = nullptr;
  }
  for (C2DObject*& picture : pictures_) {
    if (picture == nullptr) {
      continue;
    }
    C2DRenderInstance* const record = picture->record;
    {
      CLockGuard guard(renderLock);
      registry.RemoveSprite(picture->id);
    }
    PoolDelete(picture);
    PoolDelete(record);
    picture = nullptr;
  }
}

void CHUD::Shutdown() {
  if (!built_) {
    return;
  }
  CEventSystem::GetInstance()->UnregisterListener(kLoadEvent, this);
  Release();
  built_ = false;
  hidden_ = false;
  keptTexts_.reset();
  keptPictures_.reset();
  gunCooldown_ = nullptr;
  // A banner does not run on into the next HUD's pictures.
  bannerRunning_ = false;
  bannerSoundPosted_ = false;
}

void CHUD::HandleEvent(const GameEvent& event) {
  if (event.type == kLoadEvent) {
    popupTime_ = 0.0f;
  }
}

CRur* CHUD::Hero() const {
  return fields_.hero != nullptr ? *fields_.hero : nullptr;
}

void CHUD::PlaySound(std::int32_t index) {
  PlayMenuSound(index);
}

void CHUD::SetPictureShown(std::size_t index, bool shown) {
  if (C2DRenderInstance* const picture = PictureRecord(index)) {
    picture->visible = shown;
  }
}

void CHUD::SetTextShown(std::size_t index, bool shown) {
  if (CBitTextRecord* const text = TextRecord(index)) {
    text->visible = shown ? 1 : 0;
  }
}

void CHUD::WantPictureShown(std::size_t index, bool shown) {
  if (index >= pictures_.size()) {
    return;
  }
  if (hidden_) {
    keptPictures_[index] = shown;
  } else {
    SetPictureShown(index, shown);
  }
}

void CHUD::WantTextShown(std::size_t index, bool shown) {
  if (index >= texts_.size()) {
    return;
  }
  if (hidden_) {
    keptTexts_[index] = shown;
  } else {
    SetTextShown(index, shown);
  }
}

bool CHUD::PictureShown(std::size_t index) const {
  const C2DRenderInstance* const picture = PictureRecord(index);
  return picture != nullptr && picture->visible;
}

bool CHUD::TextShown(std::size_t index) const {
  const CBitTextRecord* const text = TextRecord(index);
  return text != nullptr && text->visible != 0;
}

void CHUD::SetText(std::size_t index, const char* text) {
  if (CMainMenuText* const object = TextObject(index)) {
    object->SetText(text);
  }
}

void CHUD::SetTextColour(std::size_t index, float r, float g, float b, float a) {
  if (CMainMenuText* const object = TextObject(index)) {
    object->SetColour(r, g, b, a);
  }
}

void CHUD::ScalePicture(std::size_t index, float factor) {
  if (C2DRenderInstance* const picture = PictureRecord(index)) {
    picture->width *= factor;
    picture->height *= factor;
  }
}

void CHUD::ScaleText(std::size_t index, float factor) {
  if (CBitTextRecord* const text = TextRecord(index)) {
    text->size *= factor;
  }
}

void CHUD::Hide(std::int32_t mode) {
  if (!built_ || (mode != 1 && mode != 2)) {
    return;
  }
  linePanelActive_ = false;
  if (hidden_) {
    return;
  }
  // Under the item shop the item panel, its icons and counts stay in view.
  const bool keepItems = mode == 1;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    keptTexts_[i] = TextShown(i);
    if (!keepItems || i < hud::kFirstCount) {
      SetTextShown(i, false);
    }
  }
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    keptPictures_[i] = PictureShown(i);
    if (!keepItems || i < hud::kItemPanel) {
      SetPictureShown(i, false);
    }
  }
  hidden_ = true;
}

void CHUD::Restore() {
  if (!built_) {
    return;
  }
  if (hidden_) {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      SetTextShown(i, keptTexts_[i]);
    }
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
      SetPictureShown(i, keptPictures_[i]);
    }
    keptTexts_.reset();
    keptPictures_.reset();
    hidden_ = false;
  }
  linePanelActive_ = true;
}

void CHUD::HideWaveElements() {
  if (!built_) {
    return;
  }
  // The pop-up ends with the wave. Its time stands still while the screen after the
  // wave is up, and a retry from there runs the HUD a frame before the load's event
  // cuts it short: the lost wave's points came back for that frame.
  popupTime_ = 0.0f;
  for (std::size_t i : {hud::kTimer, hud::kOverachieverLine, hud::kMultiplierLine, hud::kPointsLine,
                        hud::kBonusLine, hud::kComboLine, hud::kHundredths}) {
    SetTextShown(i, false);
  }
  SetPictureShown(hud::kPortrait, false);
  // A wave can end in its countdown (its retirees too few for its "min"): left up, the
  // countdown's digits stood over the rows of the screen after the wave. The next wave's
  // countdown shows them again.
  SetTextShown(hud::kCountdownText, false);
  SetPictureShown(hud::kLeftBoard, false);
  SetPictureShown(hud::kRightBoard, false);
  // Its banner too, when the wave ends before it has flown out: no HUD frame moves it
  // under the screen after the wave, where it stood over that screen's picture and
  // rows. The next wave starts its own, with its sound.
  if (bannerRunning_) {
    for (std::size_t i : {hud::kBannerBoard, bannerLevelPicture_, bannerWavePicture_}) {
      SetPictureShown(i, false);
    }
    bannerRunning_ = false;
    bannerSoundPosted_ = false;
    bannerStep_ = kBannerSteps;
    bannerStepTime_ = 0.0f;
  }
}

void CHUD::UpdateItemCounts() {
  if (!built_) {
    return;
  }
  UpdateCounts();
  if (C2DRenderInstance* const panel = PictureRecord(hud::kItemPanel)) {
    panel->layer = 1;
  }
  for (std::size_t i = hud::kFirstCount; i < hud::kTextCount; ++i) {
    if (CBitTextRecord* const count = TextRecord(i)) {
      count->layer = kRaisedTextLayer;
    }
  }
}
