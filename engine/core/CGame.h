#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/base/GameServices.h"
#include "engine/core/IGameFlow.h"
#include "engine/core/OptionsRecord.h"
#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

class CObjectRegistry;
class CVideoManager;
class IGameState;

namespace plat {
class Mutex;
class Window;
} // namespace plat
namespace plat::gfx {
class GfxDevice;
class GfxSystem;
} // namespace plat::gfx

// The game object: the stack of game states, the window, the display mode, the frame
// timer and the device. The shell calls Initialize once, then Update and Render on
// every turn of its loop, then Shutdown. Main thread only.
class CGame {
public:
  static constexpr float kMinFrameTime = 0.00001f;
  static constexpr float kMaxFrameTime = 0.05f;
  static constexpr std::int32_t kDefaultWidth = 1024;
  static constexpr std::int32_t kDefaultHeight = 768;
  static constexpr char kOptionsFile[] = "../Resources/Saves/OptionsSave.bin";

  CGame() = default;
  ~CGame();
  CGame(const CGame&) = delete;
  CGame& operator=(const CGame&) = delete;

  static CGame* GetInstance();

  // Before Initialize: the services the game drives.
  void SetServices(const GameServices& services) { services_ = services; }
  // The video manager and registry the game drives: the ones in its services, else the
  // installed ones.
  CVideoManager& Video() const;
  CObjectRegistry& Registry() const;
  const GameServices& Services() const { return services_; }

  // Brings the engine up and changes to the first state. False, with a "D3D Error"
  // box and nothing on the stack, when the device cannot be created.
  bool Initialize(plat::Window* window, IGameState* firstState);
  void Update();
  void Render();
  void Shutdown();

  // The stack calls. A state already on the stack, or whose Enter PushState is running,
  // is not pushed again, and one that is not on it is not popped (a message says so); a pop takes the given
  // state's entry out, wherever it stands. ChangeState and Shutdown move the stack aside and run each of its
  // Exits once, bottom to top; a stack call made from one of those Exits is not carried
  // out (a pop runs no second Exit, a push enters nothing, a change is dropped). From an
  // Enter, or from an Exit that PopState runs, every call works.
  void PushState(IGameState* state);
  void PopState(IGameState* state);
  void ChangeState(IGameState* state);
  // Null when the stack is empty.
  IGameState* TopState() const { return stack_.empty() ? nullptr : stack_.back(); }
  const PoolVector<IGameState*>& States() const { return stack_; }
  // What the flow calls the top state; Other without a flow or a state.
  IGameFlow::Role TopRole() const;

  void SetDisplayMode(std::int32_t width, std::int32_t height, bool fullScreen);
  // SetDisplayMode, keeping the device's mode in use when the device refuses the one
  // asked for. A refused reset leaves the game without a frame, its render targets
  // released and its size set to the refused one: the mode in use is asked for once
  // more, so that the game goes on drawing at it and its size is the one on screen. A
  // game already without a frame (a lost device) keeps the size of the mode in use,
  // which the device comes back at. False when the device refused the mode asked for,
  // or when its size is one no window can have (a side below 1 or above the largest),
  // which is not asked of the device and changes nothing.
  bool SwitchDisplayModeOrKeep(std::int32_t width, std::int32_t height, bool fullScreen);
  // Alt+Enter. A switch the device refuses leaves the game drawing at the mode in use.
  void ToggleFullscreen();

  // Device-lost recovery, when the program comes back to the front: only a device that
  // reports it may be reset is reset, and a working device under a game without a frame
  // has its resources made anew. The wait for the device after the reset is bounded; a
  // device that does not come back leaves the frame undrawn until a later recovery
  // succeeds.
  void RecoverLostDevice();

  plat::Window* GetWindow() const { return window_; }
  plat::gfx::GfxDevice* Device() const { return device_; }
  // The graphics backend the device came from (its display modes); null before
  // Initialize.
  plat::gfx::GfxSystem* GraphicsSystem() const { return system_; }
  const plat::gfx::PresentParams& PresentParams() const { return present_; }
  // False while the device's resources are released after a failed reset.
  bool IsDeviceReady() const { return deviceReady_; }
  float FrameTime() const { return frameTime_; }
  bool IsFullScreen() const { return fullScreen_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  float Scale2DX() const { return scale2DX_; }
  float Scale2DY() const { return scale2DY_; }
  // Screen width / 1024 and height / 768 of a new screen size: the menus fit their
  // sizes to it.
  void SetScale2D(float x, float y) {
    scale2DX_ = x;
    scale2DY_ = y;
  }
  // The options file as Initialize took it: null without a file, or for one it refused
  // (too short), which changed nothing. The intro reads its screen part from here, so
  // that one reading decides the screen and the 2D scale.
  const OptionsRecord* StartupOptions() const { return startupOptions_ ? &*startupOptions_ : nullptr; }
  bool IsQuitting() const { return quitting_; }
  bool ControlsEnabled() const { return controlsEnabled_; }
  void SetControlsEnabled(bool enabled) { controlsEnabled_ = enabled; }
  std::uint32_t MusicCode() const { return musicCode_; }
  void SetMusicCode(std::uint32_t code) { musicCode_ = code; }

  // How many times the device must report itself ready after a reset, polled
  // kDeviceReadyPollMs apart, before the recovery gives up.
  static constexpr int kDeviceReadyPolls = 100;
  static constexpr std::uint32_t kDeviceReadyPollMs = 10;

private:
  void ReadOptionsFile();
  // Empties the stack and runs the Exit of each state it held, bottom to top, each
  // under `lock` (null: none).
  void ExitMovedAsideStack(plat::Mutex* lock);
  bool ResetDevice(const plat::gfx::PresentParams& params);
  void PlaceWindow();
  void ApplyProjection();
  void ReleaseDevice();
  // After a reset: the renderer's targets, then the video manager's resources.
  void RestoreDeviceResources();

  GameServices services_;
  PoolVector<IGameState*> stack_;
  float frameTime_ = kMinFrameTime;
  // The counter at the last Update; frame times are counter differences, so they stay
  // exact however long the machine has been running.
  std::int64_t lastCounter_ = 0;
  std::int64_t counterFrequency_ = 1;
  bool fullScreen_ = false;
  std::int32_t width_ = kDefaultWidth;
  std::int32_t height_ = kDefaultHeight;
  bool quitting_ = false;
  // While ExitMovedAsideStack runs the Exits.
  bool leavingStack_ = false;
  // The states whose Enter PushState is running, innermost first: each is pushed only
  // once its Enter returns.
  struct Entering {
    const IGameState* state;
    const Entering* outer;
  };
  const Entering* entering_ = nullptr;
  bool IsEntering(const IGameState* state) const;
  plat::Window* window_ = nullptr;
  std::uint32_t musicCode_ = 0;
  bool controlsEnabled_ = false;
  float scale2DX_ = 1.0f;
  float scale2DY_ = 1.0f;
  std::optional<OptionsRecord> startupOptions_;
  plat::gfx::GfxSystem* system_ = nullptr;
  plat::gfx::GfxDevice* device_ = nullptr;
  plat::gfx::PresentParams present_;
  bool deviceReady_ = false;
};
