/*
 * Runs a level as a series of waves and decides which screen follows each. Enter builds the hero,
 * the textures and the HUD, then LoadLevel and LoadWave start a wave in the spawn manager and
 * BeginWave copies its numbers here. Update moves the world and tests time and head counts until
 * EndWave pushes a result state. The current level and wave stay in the spawn manager, while this
 * state keeps the totals and their snapshots for a retry. The overview's silenced volumes are a
 * separate piece of state that both LoadLevel and Exit must undo.
 */
#include "game/play/CTestingState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameFlow.h"
#include "engine/core/LuaHost.h"
#include "engine/input/IGameInput.h"
#include "engine/render/CCamera.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/IGameRenderer.h"
#include "engine/sound/CSoundManager.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/actors/RemoveAllRetirees.h"
#include "game/actors/WaveStates.h"
#include "game/level/CGameCameraWorld.h"
#include "game/spawn/CSpawnManager.h"
#include "platform/input/KeyCodes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Role = IGameFlow::Role;

// May be null, so each caller tests it: without a flow the waves still run, with no HUD and no
// result screens.
IGameFlow* Flow() {
  return CGame::GetInstance()->Services().flow;
}

void DrawLoadingFrame() {
  if (IGameRenderer* const renderer = GameServices::Installed().renderer) {
    renderer->DrawLoadingFrame();
  }
}

// The sum cannot wrap: the largest product of two 32-bit numbers plus a 32-bit total still lies
// below 2^64.
std::uint32_t AddCapped(std::uint32_t total, std::uint64_t amount) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{total} + amount, CTestingState::kMaxScore));
}

int LuaSwitchLevel(lua_State* L) {
  // Both arguments are read before the stack is emptied for the result. Lua gives 0 for a missing
  // or non-numeric argument, so a call without any asks for level 0, wave 0.
  const double level = lua_tonumber(L, 1);
  const double wave = lua_tonumber(L, 2);
  lua_settop(L, 0);
  lua_pushnumber(L, CTestingState::GetInstance().SwitchLevel(level, wave));
  return 1;
}

// A script's number as an index: truncated toward zero, -1 when it is not finite or
// names no index (negative or past the 32-bit range).
std::int32_t ScriptIndex(double number) {
  // The cast is undefined outside the 32-bit range, so the bounds come first. 2.9 gives 2 and -0.5
  // gives 0, while -1.0 and 2^31 are turned away.
  if (!std::isfinite(number) || number <= -1.0 || number >= 2147483648.0) {
    return -1;
  }
  return static_cast<std::int32_t>(number);
}

} // namespace

CTestingState& CTestingState::GetInstance() {
  static CTestingState state;
  return state;
}

// Registered from construction on, not from Enter, so the wave state can be found before the first
// run; its hero is null until then.
CTestingState::CTestingState() {
  SetPlayWaveState(this, this);
  CGameCameraWorld::GetInstance().SetScene(ICameraWorld::Scene::Play, this, &level_);
}

CTestingState::~CTestingState() {
  SetPlayWaveState(nullptr, nullptr);
}

std::int32_t CTestingState::CurrentLevel() const {
  return CSpawnManager::GetInstance().CurrentLevel();
}

std::int32_t CTestingState::CurrentWave() const {
  return CSpawnManager::GetInstance().CurrentWave();
}

float CTestingState::GetWaveTime() const {
  return CSpawnManager::GetInstance().GetWaveTime();
}

// The singleton outlives a run, so the totals of the last one are cleared here before anything is
// loaded.
void CTestingState::Enter() {
  saved_ = 0;
  score_ = 0;
  scoreSnapshot_ = 0;
  money_ = 0;
  moneySnapshot_ = 0;
  bannerCount_ = 0;
  CGame::GetInstance()->SetControlsEnabled(false);
  spawn_ = &CSpawnManager::GetInstance();

  CObjectRegistry& registry = GameServices::Registry();
  // Stays the hero only if the start level is already the spawn manager's current one; otherwise
  // LoadLevel destroys it with the registry's other objects and makes a new one.
  hero_ = PoolNew<CRur>();
  registry.AddObject(hero_);
  for (std::size_t i = 0; i < previews_.size(); ++i) {
    // Drawn by the screens that show the kinds: never in the registry.
    previews_[i] = PoolNew<CRetiree>(static_cast<std::int32_t>(i) + 1, true, false, CMatrix());
  }
  CVideoManager& video = GameServices::Video();
  for (std::size_t i = 0; i < screenTextures_.size(); ++i) {
    DrawLoadingFrame();
    screenTextures_[i] = video.LoadTexture(kScreenTextures[i]);
  }
  // Set up before the loads below, since both show the wave intro through the flow.
  if (IGameFlow* const flow = Flow()) {
    flow->InitHud();
  }
  remaining_ = kDefaultWaveTime;
  waveTime_ = kDefaultWaveTime;
  RegisterLuaNative<LuaSwitchLevel>("CSwitchLevel");
  // LoadLevel begins at wave 0 and LoadWave then moves to the start wave. Score and snapshots are
  // all 0 here, so whichever branch LoadWave takes leaves them at 0.
  LoadLevel(startLevel_, true);
  LoadWave(startWave_, false, true);
  CCamera& camera = CCamera::GetInstance();
  camera.SetMode(CCamera::kFollow);
  camera.SetInTransition(false);
}

void CTestingState::Exit() {
  // Left silenced, the sound effects and voices stayed so in the menus, and the options
  // screen saved them as the player's.
  LeaveOverview();
  // The registry never held the previews, so DestroyAllObjects below would not free them.
  for (CRetiree*& preview : previews_) {
    PoolDelete(preview);
    preview = nullptr;
  }
  CVideoManager& video = GameServices::Video();
  // Gives back the use that each LoadTexture in Enter took.
  for (const std::int32_t texture : screenTextures_) {
    video.DropUse(texture);
  }
  screenTextures_.fill(0);
  if (IGameFlow* const flow = Flow()) {
    flow->ShutdownHud();
  }
  endline_.ResetLine();
  level_.Unload();
  CSoundManager& sound = CSoundManager::GetInstance();
  sound.PlayTutorialPrompt(sound.DefaultGameObject());
  CSpawnManager::GetInstance().Clear();
  CObjectRegistry& registry = GameServices::Registry();
  registry.DestroyAllObjects();
  // Already destroyed with the registry's objects; only the pointer is left to clear.
  hero_ = nullptr;
  registry.ClearRenderInstances();
  registry.ClearAnimatedInstances();
}

void CTestingState::Input() {
  IGameInput* const input = CGame::GetInstance()->Services().input;
  if (input == nullptr || !input->HasKeyboard()) {
    return;
  }
  CCamera& camera = CCamera::GetInstance();
  if (input->KeyWentDown(plat::keys::Numpad1)) {
    camera.SetFreeCamera(true);
  }
  if (input->KeyWentDown(plat::keys::Numpad2)) {
    camera.SetFreeCamera(false);
  }
  if (input->KeyWentDown(plat::keys::P) || input->KeyWentDown(plat::keys::Escape)) {
    PushFlowState(Role::Pause);
  }
  if (input->KeyWentDown(plat::keys::Enter)) {
    camera.PrintDebugPositions();
  }
  // Alt+Tab switches windows and must not toggle the overview on the way out.
  const bool altDown = input->IsKeyDown(plat::keys::LeftAlt) || input->IsKeyDown(plat::keys::RightAlt);
  if (input->KeyWentDown(plat::keys::Tab) && !altDown) {
    ToggleOverview();
  }
}

// The camera's mode decides the direction. Each switch sound is played at the player's volumes:
// the off event after they are restored, the on event before they are zeroed.
void CTestingState::ToggleOverview() {
  CCamera& camera = CCamera::GetInstance();
  CSoundManager& sound = CSoundManager::GetInstance();
  using Volume = IGameSound::Volume;
  if (camera.GetMode() == CCamera::kTopDown) {
    overviewMuted_ = false;
    sound.SetVolume(Volume::Effects, mutedEffects_);
    sound.ApplyVolumes();
    sound.SetVolume(Volume::Voices, mutedVoices_);
    sound.ApplyVolumes();
    sound.PlayEvent(kOverviewOffEvent);
    if (modeBeforeOverview_ == CCamera::kFollow) {
      camera.SetMode(CCamera::kFollow);
    }
    return;
  }
  sound.PlayEvent(kOverviewOnEvent);
  // Read before the zeroing below. With effects at 80 and voices at 60, both go to 0 now and
  // return to 80 and 60 later.
  mutedEffects_ = sound.GetVolume(Volume::Effects);
  mutedVoices_ = sound.GetVolume(Volume::Voices);
  sound.SetVolume(Volume::Effects, 0);
  sound.ApplyVolumes();
  sound.SetVolume(Volume::Voices, 0);
  sound.ApplyVolumes();
  overviewMuted_ = true;
  modeBeforeOverview_ = camera.GetMode();
  camera.SetMode(CCamera::kTopDown);
}

void CTestingState::LeaveOverview() {
  // The flag makes a second call harmless: it cannot put old kept volumes over ones the player has
  // set since.
  if (!overviewMuted_) {
    return;
  }
  overviewMuted_ = false;
  CSoundManager& sound = CSoundManager::GetInstance();
  sound.SetVolume(IGameSound::Volume::Effects, mutedEffects_);
  sound.ApplyVolumes();
  sound.SetVolume(IGameSound::Volume::Voices, mutedVoices_);
  sound.ApplyVolumes();
}

// Leaves both outputs untouched when it returns false.
bool CTestingState::OverviewVolumes(std::int32_t& effects, std::int32_t& voices) const {
  if (!overviewMuted_) {
    return false;
  }
  effects = mutedEffects_;
  voices = mutedVoices_;
  return true;
}

bool CTestingState::KeepOverviewVolumes(std::int32_t effects, std::int32_t voices) {
  if (!overviewMuted_) {
    return false;
  }
  // Only the kept values change; the sound manager stays at 0 until the overview ends.
  mutedEffects_ = effects;
  mutedVoices_ = voices;
  return true;
}

void CTestingState::Update(float frameTime) {
  // Objects move before the counts are tested, so a retiree saved or removed in this step counts
  // in the same frame.
  GameServices::Registry().UpdateObjects(frameTime);
  if (IGameFlow* const flow = Flow()) {
    flow->UpdateHud(frameTime);
  }
  // Zero still belongs to the countdown. At 0.5 s a frame, the eighth frame reaches 0.0, the ninth
  // -0.5, and the tenth is the first to run the timer and the spawns.
  if (countdown_ >= 0.0f) {
    countdown_ -= frameTime;
  } else {
    remaining_ -= frameTime;
    CSpawnManager::GetInstance().Update(frameTime);
  }
  // Also during the countdown: a wave without retirees is over at once.
  if (remaining_ >= 0.0f && live_ != 0 && saved_ + live_ >= required_) {
    endline_.Update(frameTime);
    return;
  }
  // With 10 required, 6 saved and 3 live, 9 can no longer reach 10: the wave ends before its time,
  // and EndWave picks WaveFail.
  EndWave();
}

void CTestingState::EndWave() {
  if (IGameFlow* const flow = Flow()) {
    flow->HideWaveElements();
  }
  Role next = Role::WavePass;
  // Failure is tested first, so a last wave lost is no win. Win follows the last wave of any
  // level: with 5 waves, wave 4 gives 4 + 1 >= 5.
  if (saved_ < required_) {
    next = Role::WaveFail;
  } else if (CurrentWave() + 1 >= CSpawnManager::GetInstance().WaveCount(CurrentLevel())) {
    next = Role::Win;
  }
  PushFlowState(next);
}

void CTestingState::PushFlowState(Role role) {
  IGameFlow* const flow = Flow();
  if (flow == nullptr) {
    return;
  }
  if (IGameState* const state = flow->StateOf(role)) {
    CGame::GetInstance()->PushState(state);
  }
}

void CTestingState::ResetHero() {
  if (hero_ == nullptr) {
    return;
  }
  // Both loads have removed the retirees by now, so the hero must not go on holding one.
  hero_->SetHeldRetiree(nullptr);
  // At the end line, turned about to face back into the level.
  const CVector3 line = endline_.GetPosition();
  CMatrix& world = hero_->World();
  world.SetIdentity();
  // Negating x and z is a half turn about the y axis, not a mirroring. The fourth row holds the
  // position.
  world.m[0][0] = -1.0f;
  world.m[2][2] = -1.0f;
  world.m[3][0] = line.x;
  world.m[3][1] = line.y;
  world.m[3][2] = line.z;
  hero_->SetActionState(CRur::kWaiting);
}

// Call after StartWave and PrepareWave, whose results it reads. waveTime_ keeps the full length
// while remaining_ runs down.
void CTestingState::BeginWave() {
  CSpawnManager& spawn = CSpawnManager::GetInstance();
  countdown_ = kCountdown;
  remaining_ = GetWaveTime();
  waveTime_ = remaining_;
  saved_ = 0;
  live_ = spawn.GetWaveRetireeCount();
  lost_ = 0;
  required_ = spawn.GetRequiredCount();
}

void CTestingState::LoadLevel(std::int32_t level, bool freshStart) {
  CSpawnManager& spawn = CSpawnManager::GetInstance();
  RemoveAllRetirees();
  CEventSystem::GetInstance()->PostEvent(kLoadEvent, freshStart ? 0 : 1);
  // Reloading the current level keeps its mesh, objects and hero, and just starts the waves over.
  if (level != spawn.CurrentLevel()) {
    CObjectRegistry& registry = GameServices::Registry();
    registry.ClearAnimatedInstances();
    registry.ClearRenderInstances();
    registry.DestroyAllObjects();
    hero_ = PoolNew<CRur>();
    if (hero_ != nullptr) {
      registry.AddObject(hero_);
      hero_->SetActionState(CRur::kWaiting);
    }
    // Folders count from 1: level 0 loads "Level1/Level.meb". The 64-bit sum keeps the largest
    // index from overflowing.
    level_.Init("Level" + std::to_string(std::int64_t{level} + 1) + "/Level.meb");
  }
  // Follows the reload, so that the new hero is the one placed.
  ResetHero();
  // A level outside the spawn table starts no wave and leaves counts and totals alone.
  if (level >= 0 && level < spawn.LevelCount()) {
    endline_.ResetLine();
    endline_.Init();
    if (freshStart) {
      score_ = 0;
      scoreSnapshot_ = 0;
      money_ = 0;
      moneySnapshot_ = 0;
    }
    spawn.StartWave(level, 0);
    spawn.PrepareWave();
    BeginWave();
  }
  // The camera leaves the overview here, and with it the overview's silence: kept on,
  // the next switch into the overview would keep the silence as the volumes.
  LeaveOverview();
  CCamera& camera = CCamera::GetInstance();
  camera.SetMode(freshStart ? CCamera::kFollow : CCamera::kSceneView);
  camera.SetInTransition(false);
  if (IGameFlow* const flow = Flow()) {
    flow->ShowWaveIntro(CurrentLevel() + 1, CurrentWave() + 1);
  }
}

void CTestingState::LoadWave(std::int32_t wave, bool afterShop, bool restart) {
  CSpawnManager& spawn = CSpawnManager::GetInstance();
  RemoveAllRetirees();
  CEventSystem::GetInstance()->PostEvent(kLoadEvent, afterShop ? 1 : 0);
  ResetHero();
  const std::int32_t level = spawn.CurrentLevel();
  const std::int32_t waves = spawn.WaveCount(level);
  if (wave >= 0 && wave < waves) {
    // Entering a wave with 500 points snapshots 500. After earning 300, a retry returns to 500,
    // however often repeated, while the next wave snapshots 800.
    if (wave == spawn.CurrentWave() && restart) {
      // A retried wave gives back what was earned in it.
      score_ = scoreSnapshot_;
      money_ = moneySnapshot_;
    } else {
      scoreSnapshot_ = score_;
      moneySnapshot_ = money_;
    }
    endline_.ResetLine();
    spawn.StartWave(level, wave);
    spawn.PrepareWave();
    BeginWave();
  } else if (wave >= waves && level >= 0 && level + 1 < spawn.LevelCount()) {
    // LoadLevel keeps the totals when not a fresh start; restart is false in the nested call so
    // that they become the new snapshot instead of being rolled back.
    LoadLevel(level + 1, false);
    LoadWave(0, true, false);
  }
  StartWaveMusic();
  if (IGameFlow* const flow = Flow()) {
    flow->ShowWaveIntro(CurrentLevel() + 1, CurrentWave() + 1);
  }
}

void CTestingState::StartWaveMusic() {
  CGame& game = *CGame::GetInstance();
  // The music code lives in the game, so the music plays on across waves instead of starting again
  // at each.
  if (game.MusicCode() == kWaveMusicCode) {
    return;
  }
  CSoundManager& sound = CSoundManager::GetInstance();
  // Playing the old music's code stops it.
  sound.PlaySound(game.MusicCode(), 0);
  // Stored only after the stop above, which needs the old code.
  game.SetMusicCode(kWaveMusicCode);
  sound.PlayEvent(kWaveMusicEvent);
}

void CTestingState::AddScore(std::uint32_t points, std::int32_t combo, std::int32_t sameKind,
                             std::uint32_t multiplier, bool aboveRequired) {
  // Multiplied in 64 bits: 3,000,000 times 2,000 is 6,000,000,000, past the 32-bit range. The
  // HUD's amount is held to that range, not to kMaxScore.
  const std::uint64_t amount = std::uint64_t{points} * multiplier;
  if (IGameFlow* const flow = Flow()) {
    flow->ShowScore(static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(amount, std::numeric_limits<std::uint32_t>::max())),
                    combo, sameKind, multiplier, aboveRequired);
  }
  score_ = AddCapped(score_, amount);
  // Capped apart from the score, since purchases make the two differ.
  money_ = AddCapped(money_, amount);
}

bool CTestingState::IsLastWave() const {
  const CSpawnManager& spawn = CSpawnManager::GetInstance();
  const std::int32_t level = spawn.CurrentLevel();
  // Without a current level there is no table to read.
  return level >= 0 && level < spawn.LevelCount() && spawn.CurrentWave() + 1 >= spawn.WaveCount(level);
}

HudFields CTestingState::WatchedFields() {
  // Addresses, not values: a level load replaces the hero, and the HUD finds the new one through
  // the field.
  return {&remaining_, &waveTime_, &countdown_, &required_, &saved_, &score_, &lost_, &endline_, &hero_};
}

void CTestingState::RetireeRemoved() {
  // live_ is unsigned: below 0 it would wrap to a huge count, and Update would take the wave for
  // still populated.
  if (live_ > 0) {
    --live_;
  }
}

std::int32_t CTestingState::SwitchLevel(double levelNumber, double waveNumber) {
  // The global outlives the state, and the screens pushed over it keep its hero: a load
  // under another state would destroy objects that state goes on using.
  if (CGame::GetInstance()->TopState() != this) {
    return -1;
  }
  const std::int32_t level = ScriptIndex(levelNumber);
  const std::int32_t wave = ScriptIndex(waveNumber);
  CSpawnManager& spawn = CSpawnManager::GetInstance();
  // Everything is checked before the first load, so a refused call leaves the running wave as it
  // was.
  if (level < 0 || level >= spawn.LevelCount() || wave < 0 || wave >= spawn.WaveCount(level)) {
    return -1;
  }
  if (level != spawn.CurrentLevel()) {
    LoadLevel(level, true);
  }
  // Naming the current level and wave is a retry and rolls the totals back; another wave of the
  // same level keeps them.
  LoadWave(wave, false, true);
  return 1;
}
