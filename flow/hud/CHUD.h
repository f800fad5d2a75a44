#pragma once

#include "engine/core/IListener.h"
#include "engine/objects/IGameObject.h"
#include "flow/hud/HudLayout.h"
#include "game/play/HudFields.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

class C2DObject;
class C2DRenderInstance;
class CBitTextRecord;
class CMainMenuText;
class IGameState;

// The in-game HUD: one object for the whole run that the play state and the tutorial
// build on entering (Init), update every frame and take down on leaving (Shutdown). It
// owns 57 pictures and 16 texts, which the renderer draws from the registry's maps; the
// HUD only rewrites their fields. It listens to event 19 (a level or wave loads), which
// cuts a score pop-up short.
//
// Every call on a HUD that is not built does nothing, and a picture or text the pool
// could not supply is skipped wherever it is used. Main thread only.
class CHUD final : public IGameObject, public IListener {
public:
  static constexpr std::int32_t kLoadEvent = 19;
  // The sound manager's table: the banner, the full-line combo and the logo transition.
  static constexpr std::int32_t kBannerSound = 53;
  static constexpr std::int32_t kFullLineSound = 44;
  static constexpr std::int32_t kLogoSound = 42;
  static constexpr float kTimerFadeTime = 10.0f;
  static constexpr float kPopupTime = 5.0f;
  static constexpr float kGunCooldownSpan = 5.0f;
  static constexpr float kLayerTransitionTime = 10.0f;
  // The banner's steps: drop in, hang, swing in four, fly up; then it is over.
  static constexpr std::int32_t kBannerSteps = 8;
  static constexpr std::array<float, kBannerSteps> kBannerStepTimes = {0.5f,   1.0f,   0.25f,  0.18f,
                                                                       0.125f, 0.125f, 0.125f, 0.8f};
  // The line panel's x when it is in view and when it is out of view.
  static constexpr float kPanelIn = 0.83f;
  static constexpr float kPanelOut = 1.08f;

  static CHUD& GetInstance();

  CHUD();
  ~CHUD() override;

  // Builds every picture and text over the state on top of the game's stack (the
  // tutorial, else the play state) and fits them to the game's 2D scale. A HUD that is
  // built already is taken down first.
  void Init();
  // After a change of screen size: sizes back from the old scale factors, then to the
  // game's current ones. Factors that are not positive and finite change nothing.
  void Relayout(float oldScaleX, float oldScaleY);
  // Stops listening and gives back every picture and text.
  void Shutdown();

  void Update(float frameTime) override;
  void Render() override {}
  void HandleEvent(const GameEvent& event) override;

  // The banner of level `level` and wave `wave` (from 1) drops in; level 2's first three
  // banners are skipped.
  void ShowWaveIntro(std::int32_t level, std::int32_t wave);
  void UpdateWaveIntro(float frameTime);
  // Mode 1 (under the item shop) keeps the item panel, icons and counts; mode 2 hides
  // everything. What was shown is kept for Restore; a second Hide changes nothing.
  void Hide(std::int32_t mode);
  void Restore();
  void HideWaveElements();
  // The item shop's refresh: the counts, raised over the shop with their panel.
  void UpdateItemCounts();
  void ShowLogoTransition(bool show);
  void UpdateLogoTransition(float frameTime);
  // Once the logo transition is over, the logo becomes the hero's marker.
  void UseHeroLogo();
  void ShowTransitionLayers(bool show);
  void UpdateTransitionLayers(float frameTime);
  // A scored group: the points line and, stacked above it, the lines that apply.
  // `combo` 0 to 4 (4 a full line), `bonus` 0 to 3.
  void ShowScore(std::uint32_t amount, std::int32_t combo, std::uint32_t multiplier, std::int32_t bonus,
                 bool overachiever);

  // The fields the tutorial hands over before it builds the HUD.
  void SetTutorialFields(const HudFields& fields) { tutorialFields_ = fields; }

  bool IsBuilt() const { return built_; }
  bool IsHidden() const { return hidden_; }
  // Null past the tables, before Init and for a slot the pool left empty.
  C2DObject* PictureObject(std::size_t index) const;
  CMainMenuText* TextObject(std::size_t index) const;
  C2DRenderInstance* PictureRecord(std::size_t index) const;
  CBitTextRecord* TextRecord(std::size_t index) const;
  const HudFields& Fields() const { return fields_; }
  IGameState* PlayState() const { return play_; }
  bool InTutorial() const { return inTutorial_; }
  std::int32_t SelectedSlot() const { return selectedSlot_; }
  float PopupTime() const { return popupTime_; }
  float TimerFadeTime() const { return timerFadeTime_; }
  bool LinePanelActive() const { return linePanelActive_; }
  std::int32_t BannerStep() const { return bannerStep_; }
  float BannerStepTime() const { return bannerStepTime_; }
  bool BannerRunning() const { return bannerRunning_; }
  bool BannerSoundPosted() const { return bannerSoundPosted_; }
  std::size_t BannerLevelPicture() const { return bannerLevelPicture_; }
  std::size_t BannerWavePicture() const { return bannerWavePicture_; }
  bool LogoTransitionFinished() const { return logoFinished_; }
  float LogoTransitionTime() const { return logoTime_; }
  bool LayerTransitionFinished() const { return layersFinished_; }
  float LayerTransitionTime() const { return layerTime_; }

private:
  // A new picture, or null when the pool has no room for it or its map entry.
  static C2DObject* NewPicture(const char* file, float x, float y, float width, float height);
  void Release();
  void MakePicture(std::size_t index);
  void MakeText(std::size_t index);
  // Multiplies (or divides) every size by the scale factors, and sets the countdown's
  // offset that centres it on its boards.
  void ScaleAll(float scaleX, float scaleY);
  void CentreCountdown(float scaleX);

  void SetPictureShown(std::size_t index, bool shown);
  void SetTextShown(std::size_t index, bool shown);
  // While the HUD is hidden the wanted visibility goes into the kept bits.
  void WantPictureShown(std::size_t index, bool shown);
  void WantTextShown(std::size_t index, bool shown);
  bool PictureShown(std::size_t index) const;
  bool TextShown(std::size_t index) const;
  void SetText(std::size_t index, const char* text);
  void SetTextColour(std::size_t index, float r, float g, float b, float a);
  void ScalePicture(std::size_t index, float factor);
  void ScaleText(std::size_t index, float factor);
  void PlaySound(std::int32_t index);
  CRur* Hero() const;

  // The steps of Update.
  void UpdateCarousel();
  void UpdateCounts();
  void UpdateTimer();
  void UpdateCountdown();
  void UpdateScore();
  void UpdatePopup(float frameTime);
  void UpdateTimeBar();
  void UpdateGunBar();
  void UpdateLinePanel(float frameTime);

  std::array<CMainMenuText*, hud::kTextCount> texts_{};
  std::array<C2DObject*, hud::kPictureCount> pictures_{};
  bool built_ = false;
  // The kept visibility while hidden (empty, in the sense of the bit vectors the HUD
  // keeps, while shown).
  bool hidden_ = false;
  std::bitset<hud::kTextCount> keptTexts_;
  std::bitset<hud::kPictureCount> keptPictures_;
  IGameState* play_ = nullptr;
  HudFields fields_;
  HudFields tutorialFields_;
  const float* gunCooldown_ = nullptr;
  float timerFadeTime_ = kTimerFadeTime;
  float popupTime_ = 0.0f;
  float logoTime_ = 1.0f;
  float layerTime_ = kLayerTransitionTime;
  float gunCooldownSpan_ = kGunCooldownSpan;
  std::int32_t selectedSlot_ = 0;
  bool linePanelActive_ = true;
  bool logoZoomingIn_ = true;
  bool logoFinished_ = true;
  bool logoSoundPosted_ = false;
  bool layersFinished_ = true;
  std::size_t bannerLevelPicture_ = hud::kFirstLevelNumber;
  std::size_t bannerWavePicture_ = hud::kFirstWaveNumber;
  std::int32_t bannerStep_ = 0;
  float bannerStepTime_ = 0.0f;
  bool bannerRunning_ = false;
  bool bannerSoundPosted_ = false;
  bool inTutorial_ = false;
};
