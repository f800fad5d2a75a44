#pragma once

#include "engine/core/IGameState.h"
#include "game/actors/CEndline.h"
#include "game/actors/IRetireeRemovalListener.h"
#include "game/actors/IWaveState.h"
#include "game/level/CGameLevel.h"
#include "game/level/CollisionBox.h"
#include "game/play/HudFields.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

class C2DObject;
class CPauseMenuText;
class CRetiree;
class CRur;
class IGameObject;

// The tutorial: a scripted play state on the tutorial level. The hero, the retirees,
// the end line and the HUD run as in play, but ten fixed steps take the place of waves.
// Each step is presented by the instructor (two portraits), a voice line and caption
// pictures on a bar, ends with an instruction text and then waits for something in the
// world (a held retiree, a boarding, an empty line, a timer) before the next is set up.
// After the closing logo transition it changes to the main menu.
//
// It keeps the retiree it made last as the current one and forgets it the moment it
// leaves the world, whoever removes it. A singleton that lives until exit.
class CTutorialState final : public IGameState, public IWaveState, public IRetireeRemovalListener {
public:
  static constexpr const char* kLevelName = "Tutorial/A/Level.meb";
  static constexpr std::size_t kPictureCount = 23;
  static constexpr std::size_t kTextCount = 4;
  static constexpr std::size_t kStepCount = 10;
  static constexpr std::uint32_t kClosingStep = 10;
  static constexpr std::int32_t kFirstVoice = 54;
  static constexpr std::int32_t kLastVoice = kFirstVoice + static_cast<std::int32_t>(kStepCount) - 1;
  static constexpr std::int32_t kMusicEvent = 65;
  static constexpr std::int32_t kMapOnEvent = 45;
  static constexpr std::int32_t kMapOffEvent = 46;
  static constexpr std::int32_t kLoadEvent = 19;
  static constexpr float kStartTime = 1800.0f;
  static constexpr float kIdleLimit = 10.0f;
  static constexpr float kSendTimeLimit = 10.0f;
  static constexpr std::array<float, kStepCount> kDurations = {4.5f,  21.0f, 18.0f, 6.5f,  18.0f,
                                                               18.0f, 6.5f,  18.0f, 16.5f, 10.0f};
  // The pictures: the bar, the two portraits, then the captions.
  enum Picture : std::size_t { kBar = 0, kPortrait1 = 1, kPortrait2 = 2, kFirstCaption = 3 };
  // The hero's control switches as the tutorial sets them: 1 to 4, then the gun.
  enum HeroSwitch : std::size_t { kSwitch1, kSwitch2, kSwitch3, kSwitch4, kGunOn, kSwitchCount };

  static CTutorialState& GetInstance();

  CTutorialState();
  ~CTutorialState();
  CTutorialState(const CTutorialState&) = delete;
  CTutorialState& operator=(const CTutorialState&) = delete;

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  // The world is drawn from the registry's maps.
  void Render() override {}
  void Exit() override;

  // Between Enter and Exit.
  bool IsRunning() const { return running_; }
  // The pause menu over it: the step texts and every picture go, and what showed is
  // kept; RestoreDisplay brings back exactly that (the caption that was showing, none
  // when none was). A second hide keeps the first one's memory.
  void HideDisplay();
  void HidePictures();
  void RestoreDisplay();
  // After a change of screen size: sizes back from the old scale factors, then to the
  // game's current ones. Factors that are not positive and finite change nothing.
  void Relayout(float oldScaleX, float oldScaleY);

  // Sets step `step` up (see the table of steps); 8 leads straight on to 9.
  void SetStep(std::uint32_t step);
  // The fields the HUD watches.
  HudFields WatchedFields();
  // While the map view is on: the volumes it saved (true).
  bool MapViewVolumes(std::int32_t& effects, std::int32_t& voices) const;
  // While the map view is on, makes these the volumes it gives back (true); false when
  // it is off.
  bool KeepMapViewVolumes(std::int32_t effects, std::int32_t voices);

  // IWaveState.
  CEndline& Endline() override { return endline_; }
  CRur* Hero() const override { return hero_; }
  std::uint32_t SavedCount() const override { return boarded_; }
  void AddSaved(std::uint32_t count) override { boarded_ += count; }

  void OnRetireeRemoved(const CRetiree& retiree) override;

  // "CTSpawnRetiree": a retiree of `kind` (1 to 3) at the place, walking, owned by the
  // registry and made the current one; null (and nothing made) for another kind or a
  // place that is not finite.
  CRetiree* SpawnRetiree(std::int32_t kind, float x, float y, float z);
  void SetCurrentRetiree(CRetiree* retiree) { current_ = retiree; }

  std::uint32_t Step() const { return step_; }
  float TimeInStep() const { return timeInStep_; }
  float StepTimer() const { return stepTimer_; }
  float IdleTimer() const { return idleTimer_; }
  bool PresentationStarted() const { return started_; }
  bool PresentationDone() const { return done_; }
  bool RespawnFlag() const { return respawn_; }
  std::int32_t PromptCode() const { return prompt_; }
  std::int32_t LastCaption() const { return lastCaption_; }
  CRetiree* CurrentRetiree() const { return current_; }
  bool HeroSwitchOn(HeroSwitch which) const { return switches_[which]; }
  bool BoardingEnabled() const { return boardingEnabled_; }
  bool MapViewOn() const { return mapView_; }
  float Remaining() const { return remaining_; }
  // The retirees in its world: each keeps a record at its end line while it lives.
  std::uint32_t LiveCount() const { return live_; }
  std::uint32_t Required() const { return required_; }
  CGameLevel& Level() { return level_; }
  // Null past the table or for what the pool had no room for.
  C2DObject* PictureObject(std::size_t index) const {
    return index < kPictureCount ? pictures_[index] : nullptr;
  }
  CPauseMenuText* TextObject(std::size_t index) const { return index < kTextCount ? texts_[index] : nullptr; }
  bool PictureShown(std::size_t index) const;
  std::string TextLine(std::size_t index) const;
  bool TextShown(std::size_t index) const;
  std::size_t PropCount() const { return props_.size() + extraProps_.size(); }

private:
  struct Prop {
    IGameObject* object = nullptr;
    CollisionBox box;
  };

  void LoadLevel();
  void BuildPictures();
  void BuildTexts();
  void ReleasePictures();
  void ReleaseTexts();
  void ClearDisplay();
  void SetInstruction(const char* text);
  void ShowPicture(std::size_t index, bool shown);
  void ApplyHeroSwitches();
  void SetSwitches(std::initializer_list<std::pair<HeroSwitch, bool>> changes);
  void PlaceHero(float x, float y, float z, float turnDegrees);
  void SpawnGrabbed(std::int32_t kind);
  void TurnRetiree(float degrees);
  void SendRetiree(float x, float z);
  void AddTables();
  void AddHazard(std::int32_t kind, const char* mesh, float x, float z);
  void AddRecordPlayer();
  void ClearProps();
  void ToggleMapView();
  void LeaveMapView();
  // The step's presentation; true once it is over.
  bool Present(float frameTime);
  void EndPresentation();
  void MoveMouth(float frameTime);
  void StepLogic(float frameTime);

  CEndline endline_;
  CGameLevel level_;
  CRur* hero_ = nullptr;
  CRetiree* current_ = nullptr;
  std::uint32_t live_ = 0;
  std::uint32_t boarded_ = 0;
  std::uint32_t required_ = 0;
  std::uint32_t score_ = 0;
  std::uint32_t unread_ = 0;
  std::int32_t lost_ = 0;
  std::vector<Prop> props_;
  std::vector<IGameObject*> extraProps_;
  std::array<CPauseMenuText*, kTextCount> texts_{};
  std::array<C2DObject*, kPictureCount> pictures_{};
  std::uint32_t step_ = 0;
  float timeInStep_ = 0.0f;
  bool started_ = false;
  bool done_ = false;
  bool ended_ = false;
  float stepTimer_ = -1.0f;
  float idleTimer_ = 0.0f;
  bool respawn_ = false;
  std::int32_t prompt_ = -1;
  float mouthTimer_ = 0.0f;
  std::int32_t lastCaption_ = -1;
  float waveTime_ = kStartTime;
  float remaining_ = kStartTime;
  float countdown_ = 0.0f;
  std::int32_t savedEffects_ = 0;
  std::int32_t savedVoices_ = 0;
  std::int32_t savedCameraMode_ = 0;
  bool mapView_ = false;
  bool running_ = false;
  bool boardingEnabled_ = true;
  bool retireeSent_ = false;
  std::array<bool, kSwitchCount> switches_{};
  // What the pause menu hid, for it to come back.
  bool displayHidden_ = false;
  std::bitset<kPictureCount> keptPictures_;
  std::bitset<kTextCount> keptTexts_;
};
