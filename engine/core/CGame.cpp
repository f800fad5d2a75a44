#include "engine/core/CGame.h"

#include "engine/base/FileNotice.h"
#include "engine/base/GameLocks.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/CameraScript.h"
#include "engine/core/IGameFlow.h"
#include "engine/core/IGameState.h"
#include "engine/core/LuaHost.h"
#include "engine/core/OptionsRecord.h"
#include "engine/input/IGameInput.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "engine/render/IGameCamera.h"
#include "engine/render/IGameRenderer.h"
#include "engine/sound/IGameSound.h"
#include "engine/sound/ISoundEngineApi.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/Clock.h"
#include "platform/system/File.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Random.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Role = IGameFlow::Role;

constexpr float kFieldOfView = 0.7853982f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 2000.0f;

void ShowD3DError(plat::gfx::GfxResult result) {
  plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(result));
}

plat::gfx::PresentParams MakePresentParams(plat::Window* window, std::int32_t width, std::int32_t height,
                                           bool fullScreen) {
  plat::gfx::PresentParams p;
  p.deviceWindow = window;
  p.backBufferWidth = static_cast<std::uint32_t>(width);
  p.backBufferHeight = static_cast<std::uint32_t>(height);
  p.backBufferFormat = fullScreen ? plat::gfx::Format::X8R8G8B8 : plat::gfx::Format::Unknown;
  p.backBufferCount = 1;
  p.windowed = !fullScreen;
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = plat::gfx::Format::D24S8;
  p.refreshRate = fullScreen ? 60 : 0;
  p.presentationInterval =
      fullScreen ? plat::gfx::PresentInterval::Immediate : plat::gfx::PresentInterval::Default;
  return p;
}

// The camera keys: held, they move the camera by the frame's share.
template <void (*Move)(IGameCamera&, float)> void CameraKey() {
  CGame* const game = CGame::GetInstance();
  IGameCamera* const camera = game->Services().camera;
  if (camera == nullptr) {
    return;
  }
  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  Move(*camera, game->FrameTime());
}

void ZoomIn(IGameCamera& c, float dt) {
  c.Zoom(50.0f * dt);
}
void ZoomOut(IGameCamera& c, float dt) {
  c.Zoom(-50.0f * dt);
}
void TurnLeft(IGameCamera& c, float dt) {
  c.Yaw(dt);
}
void TurnRight(IGameCamera& c, float dt) {
  c.Yaw(-dt);
}
void NoAction() {}

} // namespace

CGame::~CGame() {
  ReleaseDevice();
}

CGame* CGame::GetInstance() {
  static CGame game;
  return &game;
}

CVideoManager& CGame::Video() const {
  return services_.video != nullptr ? *services_.video : GameServices::Video();
}

CObjectRegistry& CGame::Registry() const {
  return services_.registry != nullptr ? *services_.registry : GameServices::Registry();
}

void CGame::ReleaseDevice() {
  if (device_ != nullptr) {
    // Only while a device is held: at exit the video manager may be gone before the
    // game object, but by then Shutdown has released the device.
    Video().SetDevice(nullptr);
    device_->Release();
    device_ = nullptr;
  }
  if (system_ != nullptr) {
    system_->Release();
    system_ = nullptr;
  }
  deviceReady_ = false;
}

bool CGame::Initialize(plat::Window* window, IGameState* firstState) {
  // A game object is initialised once; a later call (tests) starts from a clean stack.
  stack_.clear();
  quitting_ = false;

  Registry().Reserve(CObjectRegistry::kReserveCount);
  GetLuaState();
  window_ = window;
  CGameLocks* const locks = CGameLocks::GetInstance();
  locks->Create();
  Video().SetLocks(locks->RenderLockHandle(), locks->CameraLockHandle());
  controlsEnabled_ = true;
  musicCode_ = 0;

  ReleaseDevice();
  if (services_.graphics != nullptr) {
    system_ = services_.graphics;
    system_->AddRef();
  } else {
    system_ = plat::gfx::CreateGfxSystem();
  }
  present_ = MakePresentParams(window_, kDefaultWidth, kDefaultHeight, false);
  width_ = kDefaultWidth;
  height_ = kDefaultHeight;
  fullScreen_ = false;
  const plat::gfx::GfxResult created =
      system_ != nullptr ? system_->CreateDevice(0, present_, &device_) : plat::gfx::GfxResult::NotAvailable;
  if (plat::gfx::Failed(created) || device_ == nullptr) {
    // Without a device there is nothing to run: the shell ends the program.
    ShowD3DError(plat::gfx::Failed(created) ? created : plat::gfx::GfxResult::DriverError);
    ReleaseDevice();
    return false;
  }
  deviceReady_ = true;
  Video().SetDevice(device_);
  if (services_.renderer != nullptr) {
    services_.renderer->Init(device_, window_, present_);
  }

  IGameInput* const input = services_.input;
  if (input != nullptr) {
    input->Create(window_);
  }
  plat::SRand(static_cast<std::uint32_t>(plat::UnixTime()));
  if (input != nullptr) {
    using Mode = IGameInput::BindMode;
    input->BindKey(plat::keys::Up, Mode::Held, CameraKey<ZoomIn>);
    input->BindKey(plat::keys::Down, Mode::Held, CameraKey<ZoomOut>);
    input->BindKey(plat::keys::Left, Mode::Held, CameraKey<TurnLeft>);
    input->BindKey(plat::keys::Right, Mode::Held, CameraKey<TurnRight>);
    input->BindKey(plat::keys::L, Mode::Pressed, NoAction);
  }
  if (services_.sound != nullptr) {
    services_.sound->Start();
  }
  if (services_.camera != nullptr) {
    services_.camera->Init(kFieldOfView, ViewAspect(present_.backBufferWidth, present_.backBufferHeight),
                           kNearPlane, kFarPlane);
    RegisterCameraScript();
  }
  ReadOptionsFile();
  scale2DX_ = static_cast<float>(width_) * 0.0009765625f;
  scale2DY_ = static_cast<float>(height_) / 768.0f;

  ChangeState(firstState);
  counterFrequency_ = plat::CounterFrequency();
  lastCounter_ = plat::QueryCounter();
  return true;
}

void CGame::ApplyProjection() {
  if (services_.camera != nullptr) {
    services_.camera->SetProjection(
        kFieldOfView, ViewAspect(present_.backBufferWidth, present_.backBufferHeight), kNearPlane, kFarPlane);
  }
}

void CGame::ReadOptionsFile() {
  startupOptions_.reset();
  const OptionsFileContent content = ::ReadOptionsFile(kOptionsFile);
  if (!content.found) {
    return; // no file: the defaults stand
  }
  if (content.reach != OptionsReach::Whole) {
    plat::ShowMessageBox("Error", std::string("The options file \"") + kOptionsFile +
                                      "\" is too short; the default options stay in use.");
    return;
  }
  startupOptions_ = content.record;
  const OptionsRecord& o = content.record;
  // What a damage put outside the options screen's choices is held to them; the
  // player's other choices in the file are still good and stay in use.
  std::string held;
  const auto noteHeld = [&held](const char* what, std::int32_t stored, std::int32_t taken) {
    held += (held.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(stored) + " taken as " +
            std::to_string(taken);
  };
  const std::uint32_t volumes[4] = {o.masterVolume, o.musicVolume, o.effectsVolume, o.voicesVolume};
  constexpr const char* kVolumeNames[4] = {"master volume", "music volume", "sound-effects volume",
                                           "voices volume"};
  for (int i = 0; i < 4; ++i) {
    if (ClampVolume(volumes[i]) != static_cast<std::int32_t>(volumes[i])) {
      noteHeld(kVolumeNames[i], static_cast<std::int32_t>(volumes[i]), ClampVolume(volumes[i]));
    }
  }
  const std::int8_t blur = ClampShadowBlur(o.shadowBlur);
  if (blur != static_cast<std::int8_t>(o.shadowBlur)) {
    noteHeld("shadow blur", static_cast<std::int8_t>(o.shadowBlur), blur);
  }
  if (!held.empty()) {
    NoteUnusableFile(kOptionsFile, "damaged: settings beyond what the options screen sets (" + held +
                                       "); the file's other settings stay in use");
  }
  if (services_.sound != nullptr) {
    constexpr IGameSound::Volume kinds[] = {IGameSound::Volume::Master, IGameSound::Volume::Music,
                                            IGameSound::Volume::Effects, IGameSound::Volume::Voices};
    for (int i = 0; i < 4; ++i) {
      services_.sound->SetVolume(kinds[i], ClampVolume(volumes[i]));
      services_.sound->ApplyVolumes();
    }
  }
  if (services_.renderer != nullptr) {
    services_.renderer->SetBrightness(static_cast<float>(ClampGamma(o.gamma)) / 100.0f);
  }
  // A size the device cannot take would leave the game without a frame.
  const bool sizeOk = IsUsableScreenSize(o.width, o.height);
  const auto width = static_cast<std::int32_t>(o.width);
  const auto height = static_cast<std::int32_t>(o.height);
  // A size the device refuses stays unused: the game goes on at its start size.
  bool sizeTaken = sizeOk;
  if (o.windowed != 0 && sizeOk) {
    sizeTaken = SwitchDisplayModeOrKeep(width, height, false);
  }
  if (sizeTaken) {
    width_ = width;
    height_ = height;
  }
  if (services_.renderer != nullptr) {
    services_.renderer->SetGraphicsOptions(static_cast<std::uint8_t>(o.shadowQuality),
                                           static_cast<std::uint8_t>(blur),
                                           static_cast<std::uint8_t>(o.screenFilter));
  }
}

void CGame::Update() {
  IGameInput* const input = services_.input;
  if (input != nullptr) {
    input->Poll();
  }
  CEventSystem::GetInstance()->DispatchEvents();

  const std::int64_t now = plat::QueryCounter();
  const double elapsed = static_cast<double>(now - lastCounter_) / static_cast<double>(counterFrequency_);
  lastCounter_ = now;
  frameTime_ = static_cast<float>(elapsed);
  if (frameTime_ > kMaxFrameTime) {
    frameTime_ = kMaxFrameTime;
  } else if (!(frameTime_ >= kMinFrameTime)) {
    frameTime_ = kMinFrameTime;
  }

  IGameState* const top = TopState();
  const bool altDown = input != nullptr && input->HasKeyboard() &&
                       (input->IsKeyDown(plat::keys::LeftAlt) || input->IsKeyDown(plat::keys::RightAlt));
  if (altDown) {
    if (input->KeyWentDown(plat::keys::Enter)) {
      ToggleFullscreen();
    }
  } else if (top != nullptr) {
    top->Input();
  }
  // The input handler may have changed the stack.
  if (IGameState* const current = TopState()) {
    current->Update(frameTime_);
  }

  if (services_.camera != nullptr) {
    CLockGuard guard(CGameLocks::GetInstance()->CameraLock());
    if (services_.camera->HasTarget()) {
      services_.camera->Update(frameTime_);
    }
  }
  if (services_.soundEngine != nullptr) {
    services_.soundEngine->RenderAudio();
  }
}

IGameFlow::Role CGame::TopRole() const {
  const IGameFlow* const flow = services_.flow;
  const IGameState* const top = TopState();
  return flow != nullptr && top != nullptr ? flow->RoleOf(top) : Role::Other;
}

void CGame::Render() {
  IGameFlow* const flow = services_.flow;
  IGameState* const top = TopState();
  const Role topRole = TopRole();
  if (topRole == Role::Options || topRole == Role::ItemShop) {
    top->Render();
  } else {
    // By index: a state's render may not change the stack, but nothing breaks if it does.
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      stack_[i]->Render();
    }
  }
  const bool videoPlaying = flow != nullptr && flow->IsVideoPlaying();
  if (!videoPlaying && deviceReady_ && services_.renderer != nullptr) {
    // The frame copies the maps at its start, without "renderLock": they change only
    // under it, on this same thread, and never while the frame runs.
    CObjectRegistry& registry = Registry();
    FrameSource source;
    source.staticInstances = &registry.StaticInstances();
    source.animatedInstances = &registry.AnimatedInstances();
    source.sprites = &registry.Sprites();
    source.texts = &registry.Texts();
    source.fullScreen = fullScreen_;
    source.width = width_;
    source.height = height_;
    services_.renderer->DrawFrame(source);
  }
}

void CGame::Shutdown() {
  ExitMovedAsideStack(nullptr);
  quitting_ = true;
  if (services_.sound != nullptr) {
    services_.sound->Stop();
  }
  if (services_.renderer != nullptr) {
    services_.renderer->Shutdown();
  }
  if (device_ != nullptr) {
    Video().ReleaseAllResources();
  }
  ReleaseDevice();
  if (services_.input != nullptr) {
    services_.input->Shutdown();
  }
}

void CGame::PushState(IGameState* state) {
  if (state == nullptr || leavingStack_) {
    return;
  }
  // States are singletons: a second entry would be entered over its own objects, and
  // popping either entry would tear down the state the other still stands for. A state
  // still inside the Enter of its push is on its way onto the stack already.
  if (std::find(stack_.begin(), stack_.end(), state) != stack_.end() || IsEntering(state)) {
    std::fprintf(stderr,
                 "quillmere: a game state already on the stack was pushed again; it stays where it is\n");
    return;
  }
  IGameFlow* const flow = services_.flow;
  if (flow != nullptr) {
    const Role role = flow->RoleOf(state);
    const Role topRole = TopState() != nullptr ? flow->RoleOf(TopState()) : Role::Other;
    if (role == Role::Options || role == Role::Controls) {
      if (topRole == Role::MainMenu) {
        flow->HideMainMenu();
      } else if (topRole == Role::Pause) {
        flow->HideHud(2);
        flow->HidePauseMenu();
      }
    } else if (role == Role::ItemShop) {
      flow->HideHud(1);
    }
  }
  {
    const Entering entering{state, entering_};
    entering_ = &entering;
    struct Restore {
      const Entering*& chain;
      const Entering* outer;
      ~Restore() { chain = outer; }
    } restore{entering_, entering.outer};
    state->Enter();
  }
  stack_.push_back(state);
  if (services_.input != nullptr) {
    services_.input->Flush();
  }
}

bool CGame::SwitchDisplayModeOrKeep(std::int32_t width, std::int32_t height, bool fullScreen) {
  // A size no window can have (a display may list one) is never asked of the device:
  // taken as made, it left the game's size at it while the device kept its own.
  if (!IsUsableScreenSize(width, height)) {
    return false;
  }
  const bool wasReady = IsDeviceReady();
  // The device's own size, not the game's: a saved full-screen size is the game's
  // before the device has been asked for it.
  const plat::gfx::PresentParams inUse = PresentParams();
  SetDisplayMode(width, height, fullScreen);
  if (IsDeviceReady() || device_ == nullptr) {
    return true;
  }
  const plat::gfx::GfxResult level = device_->TestCooperativeLevel();
  // A lost device refuses every mode until it may be reset, the one in use as well, even
  // when it drew the frame before: asking it back would be refused in a second box for
  // the one switch.
  if (!wasReady || level == plat::gfx::GfxResult::DeviceLost) {
    // Already without a frame (lost, or refused before): asking again for the mode in
    // use would only be refused as well. The game keeps that mode's size, which is the
    // one the device comes back at, so that the frame and the menus fitted to the
    // game's size match the screen; a device that kept working at it draws again now.
    width_ = static_cast<std::int32_t>(inUse.backBufferWidth);
    height_ = static_cast<std::int32_t>(inUse.backBufferHeight);
    if (level == plat::gfx::GfxResult::Ok) {
      RestoreDeviceResources();
    }
    return false;
  }
  SetDisplayMode(static_cast<std::int32_t>(inUse.backBufferWidth),
                 static_cast<std::int32_t>(inUse.backBufferHeight), !inUse.windowed);
  return false;
}

void CGame::ToggleFullscreen() {
  SwitchDisplayModeOrKeep(width_, height_, !fullScreen_);
}

bool CGame::IsEntering(const IGameState* state) const {
  for (const Entering* e = entering_; e != nullptr; e = e->outer) {
    if (e->state == state) {
      return true;
    }
  }
  return false;
}

void CGame::PopState(IGameState* state) {
  if (state == nullptr || leavingStack_) {
    return;
  }
  // The entry that goes is the given state's own: taking the top instead would leave the
  // state just exited on the stack, still rendered (and updated once it is on top), and
  // drop the one that was on top without its Exit.
  const auto entry = std::find(stack_.rbegin(), stack_.rend(), state);
  if (entry == stack_.rend()) {
    std::fprintf(stderr,
                 "quillmere: a game state that is not on the stack was popped; the stack stays as it is\n");
    return;
  }
  stack_.erase(std::next(entry).base());
  IGameFlow* const flow = services_.flow;
  if (flow != nullptr) {
    const Role role = flow->RoleOf(state);
    const Role topRole = TopState() != nullptr ? flow->RoleOf(TopState()) : Role::Other;
    if (role == Role::Options || role == Role::Controls) {
      if (topRole == Role::MainMenu) {
        flow->ShowMainMenu();
      } else if (topRole == Role::Pause) {
        const bool overTutorial =
            stack_.size() >= 2 && flow->RoleOf(stack_[stack_.size() - 2]) == Role::Tutorial;
        if (!overTutorial) {
          flow->RestoreHud();
        }
        flow->RestorePauseMenu();
      }
    } else if (role == Role::ItemShop) {
      flow->RestoreHud();
    }
  }
  state->Exit();
  if (services_.input != nullptr) {
    services_.input->Flush();
  }
}

void CGame::ChangeState(IGameState* state) {
  if (leavingStack_) {
    return; // the target of the change under way is the one entered
  }
  plat::Mutex& renderLock = CGameLocks::GetInstance()->RenderLock();
  ExitMovedAsideStack(&renderLock);
  CEventSystem::GetInstance()->ClearQueue();
  if (state != nullptr) {
    stack_.push_back(state);
    CLockGuard guard(renderLock);
    if (deviceReady_ && services_.renderer != nullptr) {
      services_.renderer->DrawLoadingFrame();
    }
    state->Enter();
  }
  if (services_.input != nullptr) {
    services_.input->Flush();
  }
}

void CGame::ExitMovedAsideStack(plat::Mutex* lock) {
  // An Exit that pushes, pops or changes (a screen that leaves by pushing the next one)
  // must neither stretch nor shorten the walk, nor run an Exit twice.
  PoolVector<IGameState*> leaving;
  leaving.swap(stack_);
  leavingStack_ = true;
  for (IGameState* const state : leaving) {
    CLockGuard guard(lock);
    state->Exit();
  }
  leavingStack_ = false;
  // Nothing was pushed meanwhile: the stack takes its buffer back, so that a change of
  // state asks the pool for nothing.
  leaving.clear();
  stack_.swap(leaving);
}

bool CGame::ResetDevice(const plat::gfx::PresentParams& params) {
  if (services_.renderer != nullptr) {
    services_.renderer->ReleaseDeviceResources();
  }
  Video().OnLostDevice();
  deviceReady_ = false;
  const plat::gfx::GfxResult result = device_->Reset(params);
  if (plat::gfx::Failed(result)) {
    ShowD3DError(result);
    return false;
  }
  present_ = params;
  return true;
}

void CGame::SetDisplayMode(std::int32_t width, std::int32_t height, bool fullScreen) {
  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  width_ = width;
  height_ = height;
  if (device_ == nullptr || width <= 0 || height <= 0) {
    return;
  }
  if (!ResetDevice(MakePresentParams(window_, width, height, fullScreen))) {
    return; // targets and resources stay released; full screen keeps its old value
  }
  RestoreDeviceResources();
  ApplyProjection();
  fullScreen_ = fullScreen;
  PlaceWindow();
}

void CGame::PlaceWindow() {
  if (window_ == nullptr) {
    return;
  }
  if (fullScreen_) {
    window_->SetFrame(plat::WindowFrame::Popup);
    window_->SetPlacement(plat::ZOrder::Topmost, 0, 0, width_, height_,
                          plat::kPlaceNoZOrder | plat::kPlaceShow);
    return;
  }
  window_->SetFrame(plat::WindowFrame::Framed);
  plat::WindowRect rect{0, 0, width_, height_};
  plat::AdjustWindowRect(&rect, plat::WindowFrame::Framed);
  const plat::ScreenSize screen = plat::GetScreenSize();
  const std::int32_t w = rect.Width();
  const std::int32_t h = rect.Height();
  window_->SetPlacement(plat::ZOrder::Top, screen.width / 2 - w / 2, screen.height / 2 - h / 2, w, h,
                        plat::kPlaceShow);
}

void CGame::RecoverLostDevice() {
  if (device_ == nullptr) {
    return;
  }
  const plat::gfx::GfxResult level = device_->TestCooperativeLevel();
  if (level == plat::gfx::GfxResult::Ok) {
    if (!deviceReady_) {
      // A working device under a game without a frame: a reset went through but the
      // device came back only after the wait gave up, or a later one was refused with
      // the device left as it was. Either way it is at the mode the game last set, and
      // what was released is made anew at it.
      RestoreDeviceResources();
    }
    return;
  }
  if (level != plat::gfx::GfxResult::DeviceNotReset) {
    return;
  }
  if (!ResetDevice(present_)) {
    return;
  }
  for (int poll = 0; device_->TestCooperativeLevel() != plat::gfx::GfxResult::Ok; ++poll) {
    if (poll == kDeviceReadyPolls) {
      return; // still released: the next activation tries again
    }
    plat::Sleep(kDeviceReadyPollMs);
  }
  RestoreDeviceResources();
}

void CGame::RestoreDeviceResources() {
  if (services_.renderer != nullptr) {
    services_.renderer->RestoreDeviceResources(present_);
  }
  Video().OnResetDevice();
  deviceReady_ = true;
}
