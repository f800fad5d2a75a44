#pragma once

#include "engine/core/IGameFlow.h"
#include "engine/core/IGameState.h"
#include "game/actors/CEndline.h"
#include "game/actors/IPlayWaveState.h"
#include "game/level/CGameLevel.h"
#include "game/play/HudFields.h"

#include <array>
#include <cstdint>

class CRetiree;
class CRur;
class CSpawnManager;

// The play state: runs a level wave by wave. Each wave starts with a 4-second
// countdown, then its timer runs and its retirees come in; the world is updated every
// frame, the groups the end line scores raise the score and the money, and the wave
// ends when its time is up, when nobody is left to save or when too few are left: the
// wave-fail, wave-pass or win state of the flow is pushed then. Those states and the
// item shop call back to retry a wave, restart the level or go on.
//
// A singleton that lives until exit; the level select sets its start level and wave
// and changes to it. Levels and waves count from 0 (the HUD shows them from 1).
class CTestingState final : public IGameState, public IPlayWaveState {
public:
  static constexpr float kCountdown = 4.0f;
  static constexpr float kDefaultWaveTime = 180.0f;
  static constexpr std::uint32_t kMaxScore = 9'999'999;
  // Posted at every level and wave load; its data word says which (below).
  static constexpr std::int32_t kLoadEvent = 19;
  // The sound manager's events around the overview camera, and the wave's music.
  static constexpr std::int32_t kOverviewOnEvent = 45;
  static constexpr std::int32_t kOverviewOffEvent = 46;
  static constexpr std::int32_t kWaveMusicEvent = 65;
  static constexpr std::uint32_t kWaveMusicCode = 2;
  static constexpr const char* kScreenTextures[3] = {"../resources/textures/#ZV_2D_WinScreen_PH.png",
                                                     "../resources/textures/#ZV_2D_WaveFail.png",
                                                     "../resources/textures/#ZV_2D_WavePassScreen_PH.png"};

  static CTestingState& GetInstance();

  CTestingState();
  ~CTestingState();
  CTestingState(const CTestingState&) = delete;
  CTestingState& operator=(const CTestingState&) = delete;

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  // The world is drawn from the registry's maps.
  void Render() override {}
  void Exit() override;

  // (Re)starts level `level` at wave 0; a fresh start also clears the score and money.
  void LoadLevel(std::int32_t level, bool freshStart);
  // Starts wave `wave` of the current level: a retried one (the same wave, `restart`)
  // gives back what was earned in it. Past the last wave the next level starts.
  void LoadWave(std::int32_t wave, bool afterShop, bool restart);
  // The in-wave music, unless it is on already; the music before it is stopped.
  void StartWaveMusic();
  // The "time" of the spawn manager's wave.
  float GetWaveTime() const;
  // "CSwitchLevel": level and wave as the script gives them. -1 (and nothing changes)
  // while this state is not the game's top state, for a level or wave the table does not
  // hold, or a number that names no index; else
  // the level (when it is another) and the wave start, and 1.
  std::int32_t SwitchLevel(double level, double wave);

  void SetStartLevel(std::int32_t level) { startLevel_ = level; }
  void SetStartWave(std::int32_t wave) { startWave_ = wave; }
  std::int32_t StartLevel() const { return startLevel_; }
  std::int32_t StartWave() const { return startWave_; }
  // The spawn manager's.
  std::int32_t CurrentLevel() const;
  std::int32_t CurrentWave() const;

  // IPlayWaveState.
  CEndline& Endline() override { return endline_; }
  CRur* Hero() const override { return hero_; }
  std::uint32_t SavedCount() const override { return saved_; }
  void AddSaved(std::uint32_t count) override { saved_ += count; }
  std::uint32_t RequiredCount() const override { return required_; }
  // Shows the amount on the HUD and adds it to the score and the money, each held at
  // 9,999,999.
  void AddScore(std::uint32_t points, std::int32_t combo, std::int32_t sameKind, std::uint32_t multiplier,
                bool aboveRequired) override;
  // One fewer live, never below 0.
  void RetireeRemoved() override;
  bool IsLastWave() const override;
  void RetireeLost() override { ++lost_; }

  std::uint32_t LiveCount() const { return live_; }
  std::uint32_t Score() const { return score_; }
  std::uint32_t Money() const { return money_; }
  // What the item shop leaves after a purchase.
  void SetMoney(std::uint32_t money) { money_ = money; }
  std::uint32_t ScoreSnapshot() const { return scoreSnapshot_; }
  std::uint32_t MoneySnapshot() const { return moneySnapshot_; }
  std::int32_t LostCount() const { return lost_; }
  float Remaining() const { return remaining_; }
  float WaveTime() const { return waveTime_; }
  float Countdown() const { return countdown_; }
  std::int32_t MutedEffectsVolume() const { return mutedEffects_; }
  std::int32_t MutedVoicesVolume() const { return mutedVoices_; }
  // While the overview silences them, the sound-effect and voice volumes it kept (true);
  // false when the overview is off.
  bool OverviewVolumes(std::int32_t& effects, std::int32_t& voices) const;
  // While the overview is on, makes these the volumes it gives back (true); false when
  // it is off.
  bool KeepOverviewVolumes(std::int32_t effects, std::int32_t voices);
  std::int32_t BannerCount() const { return bannerCount_; }
  void SetBannerCount(std::int32_t count) { bannerCount_ = count; }
  const std::array<CRetiree*, 3>& PreviewRetirees() const { return previews_; }
  const std::array<std::int32_t, 3>& ScreenTextures() const { return screenTextures_; }
  CGameLevel& Level() { return level_; }
  const CEndline& Endline() const { return endline_; }
  // The fields the HUD watches from its set-up on.
  HudFields WatchedFields();

private:
  // The hero let go of whatever it held, at the end line facing back into the level,
  // waiting.
  void ResetHero();
  // The wave's numbers from the spawn manager; the countdown starts again.
  void BeginWave();
  void ToggleOverview();
  // Gives the volumes the overview kept back, when it silenced them, without the sound
  // of its switch: for a camera moved out of the overview by a load, and for leaving.
  void LeaveOverview();
  void EndWave();
  // The flow's state of the role on top; nothing without one.
  void PushFlowState(IGameFlow::Role role);

  CEndline endline_;
  CSpawnManager* spawn_ = nullptr;
  std::uint32_t live_ = 0;
  std::uint32_t saved_ = 0;
  std::uint32_t required_ = 0;
  std::uint32_t score_ = 0;
  std::uint32_t scoreSnapshot_ = 0;
  std::uint32_t money_ = 0;
  std::uint32_t moneySnapshot_ = 0;
  std::int32_t lost_ = 0;
  float remaining_ = 0.0f;
  float waveTime_ = 0.0f;
  float countdown_ = 0.0f;
  std::int32_t mutedEffects_ = 0;
  std::int32_t mutedVoices_ = 0;
  std::int32_t startLevel_ = 0;
  std::int32_t startWave_ = 0;
  std::int32_t modeBeforeOverview_ = 0;
  // The overview silenced the sound effects and voices, and keeps their volumes.
  bool overviewMuted_ = false;
  CRur* hero_ = nullptr;
  std::array<CRetiree*, 3> previews_{};
  std::array<std::int32_t, 3> screenTextures_{};
  CGameLevel level_;
  std::int32_t bannerCount_ = 0;
};
