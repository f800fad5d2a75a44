#include "flow/states/CVideoState.h"

#include "engine/core/CGame.h"
#include "engine/core/OptionsRecord.h"
#include "flow/states/CSplashScreenState.h"
#include "platform/video/VideoGraph.h"
#include "platform/window/Window.h"

#include <cstdio>
#include <new>

namespace {

constexpr char16_t kVideoPath[] = u"../Resources/Videos/QMR.avi";
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

// A step's failure: its line with the code, at once.
bool Check(plat::VideoResult result, const char* line) {
  if (plat::Succeeded(result)) {
    return true;
  }
  std::printf(line, static_cast<int>(result));
  std::fflush(stdout);
  return false;
}

} // namespace

struct CVideoState::Player {
  std::unique_ptr<plat::VideoControl> control;
  std::unique_ptr<plat::VideoEvents> events;
  std::unique_ptr<plat::VideoPosition> position;
  plat::WindowRect client;
  plat::Window* window = nullptr;
  std::unique_ptr<plat::VideoGraph> graph;
  std::unique_ptr<plat::VideoWindow> videoWindow;
  bool fullScreen = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

CVideoState::CVideoState() = default;
CVideoState::~CVideoState() = default;

CVideoState& CVideoState::GetInstance() {
  static CVideoState state;
  return state;
}

void CVideoState::ReadOptions() {
  // The file as start-up took it: a file it refused changes no mode here either, or the
  // menus would be laid out for one screen on another.
  const OptionsRecord* const options = CGame::GetInstance()->StartupOptions();
  if (options == nullptr) {
    return; // no file, or one start-up refused: windowed playback
  }
  const OptionsRecord& o = *options;
  // A size the start-up reader refuses is no mode to switch to: the video plays in
  // the window and leaving changes nothing.
  if (!IsUsableScreenSize(o.width, o.height)) {
    return;
  }
  player_->width = static_cast<std::int32_t>(o.width);
  player_->height = static_cast<std::int32_t>(o.height);
  player_->fullScreen = o.windowed == 0;
}

bool CVideoState::Play() {
  Player& p = *player_;
  if (!Check(plat::CreateVideoGraph(p.graph), "Failed to create Filter Graph HR: %i\n") ||
      !Check(p.graph->QueryControl(p.control), "Failed to create Media Control HR: %i\n") ||
      !Check(p.graph->QueryEvents(p.events), "Failed to create Media Event HR: %i\n") ||
      !Check(p.graph->QueryPosition(p.position), "Failed to create Media Position HR: %i\n") ||
      !Check(p.graph->RenderFile(kVideoPath), "Failed to render Filter Graph HR: %i\n") ||
      !Check(p.graph->QueryWindow(p.videoWindow), "Failed to create Video Window HR: %i\n")) {
    return false;
  }
  if (p.fullScreen) {
    if (!Check(p.videoWindow->SetFullScreenMode(true), "Failed to make Full Screen HR: %i\n")) {
      return false;
    }
  } else {
    if (!Check(p.videoWindow->SetOwner(reinterpret_cast<std::uintptr_t>(p.window)),
               "Failed to set the owner HR: %i\n") ||
        !Check(p.videoWindow->SetWindowStyle(kChildStyle), "Failed to set the window style HR: %i\n")) {
      return false;
    }
    p.client = p.window != nullptr ? p.window->ClientRect() : plat::WindowRect{};
    if (!Check(p.videoWindow->SetWindowPosition(p.client.left, p.client.top, p.client.Width(),
                                                p.client.Height()),
               "Failed to set the video size HR: %i\n")) {
      return false;
    }
  }
  playing_ = true;
  if (p.control != nullptr) {
    // The playback's own troubles end it like its end does: the splash follows.
    if (plat::Succeeded(p.control->Run())) {
      std::int32_t code = 0;
      p.events->WaitForCompletion(kWaitForever, code);
    }
  }
  return true;
}

void CVideoState::Enter() {
  player_.reset(new (std::nothrow) Player);
  if (player_ == nullptr) {
    std::printf("Failed to create Filter Graph HR: %i\n", static_cast<int>(plat::VideoResult::OutOfMemory));
    std::fflush(stdout);
    CGame::GetInstance()->ChangeState(&CSplashScreenState::GetInstance());
    return;
  }
  player_->window = CGame::GetInstance()->GetWindow();
  ReadOptions();
  Play();
  // Either way the splash follows; the change runs Exit, which frees the player, so
  // nothing here touches it afterwards.
  CGame::GetInstance()->ChangeState(&CSplashScreenState::GetInstance());
}

void CVideoState::Exit() {
  playing_ = false;
  if (player_ == nullptr) {
    return;
  }
  Player& p = *player_;
  if (p.fullScreen) {
    if (p.window != nullptr) {
      p.window->SetPlacement(plat::ZOrder::Topmost, 0, 0, p.width, p.height,
                             plat::kPlaceNoZOrder | plat::kPlaceShow);
    }
    // The saved full-screen mode comes into force here, whether or not the video got
    // as far as its window. One the device refuses leaves the game at the size in use,
    // which the screens after the video are then fitted to.
    CGame& game = *CGame::GetInstance();
    if (!game.SwitchDisplayModeOrKeep(p.width, p.height, true)) {
      game.SetScale2D(static_cast<float>(game.Width()) / 1024.0f, static_cast<float>(game.Height()) / 768.0f);
    }
    if (p.videoWindow != nullptr) {
      p.videoWindow->SetFullScreenMode(false);
    }
  }
  p.videoWindow.reset();
  p.position.reset();
  p.events.reset();
  p.control.reset();
  p.graph.reset();
  player_.reset();
}
