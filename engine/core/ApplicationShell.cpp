#include "engine/core/ApplicationShell.h"

#include "engine/base/CMemoryPool.h"
#include "engine/core/CGame.h"
#include "platform/audio/AudioDevice.h"
#include "platform/system/CrashDump.h"
#include "platform/window/InstanceAddress.h"
#include "platform/window/RemoteWindow.h"
#include "platform/window/VideoBackend.h"
#include "platform/window/Window.h"

#include <cstdio>
#include <string>

std::intptr_t GameWindowProc(plat::Window* window, plat::WindowMessageType type, std::uintptr_t value,
                             std::intptr_t detail) {
  using Type = plat::WindowMessageType;
  switch (type) {
  case Type::Create:
    return 0;
  case Type::Destroy:
    plat::PostQuit(0);
    return 0;
  case Type::Activate:
    // The game draws its own pointer while it is in front.
    plat::ShowMouseCursor(value == 0);
    return plat::DefaultWindowProc(window, type, value, detail);
  case Type::Paint:
    return 0;
  case Type::Close:
    window->Destroy();
    return 0;
  case Type::EraseBackground:
    return 1;
  case Type::ActivateApp:
    CGame::GetInstance()->RecoverLostDevice();
    return plat::DefaultWindowProc(window, type, value, detail);
  case Type::KeyDown: // keys are read from the input devices
  case Type::SystemKeyUp:
  case Type::SystemChar:
    return 0;
  default:
    return plat::DefaultWindowProc(window, type, value, detail);
  }
}

plat::Window* CreateGameWindow(const GameShellConfig& config) {
  plat::WindowRect rect{0, 0, kGameClientWidth, kGameClientHeight};
  plat::AdjustWindowRect(&rect, plat::WindowFrame::Framed);
  const std::int32_t w = rect.Width();
  const std::int32_t h = rect.Height();
  const plat::ScreenSize screen = plat::GetScreenSize();
  return plat::OpenWindow(config.className, config.title, plat::WindowFrame::Framed, true,
                          screen.width / 2 - w / 2, screen.height / 2 - h / 2, w, h);
}

namespace {

// Empties the queue, so that nothing of this run reaches a later one in the process.
void DrainMessages() {
  plat::WindowMessage message;
  while (plat::PeekWindowMessage(message)) {
  }
}

// The game has no console of its own: what it does and why it stops goes to standard
// error, one line each.
void Say(const std::string& line) {
  std::fprintf(stderr, "quillmere: %s\n", line.c_str());
}

// Restores the running instance's window and brings it to the front; false when it
// does not answer (or was not found though it holds the desktop's name).
bool HandOver(plat::RemoteWindow* running, const GameShellConfig& config) {
  const std::string where = std::string(config.title) + " is already running on this desktop (" +
                            plat::DesktopName(plat::CurrentVideoBackend()) + ")";
  if (running != nullptr && running->IsMinimized()) {
    running->Show(plat::ShowCommand::Restore);
  }
  if (running == nullptr || !running->BringToFront()) {
    Say(where + " but does not answer; leaving");
    return false;
  }
  Say(where + "; handing over to it");
  return true;
}

} // namespace

int GameMain(IGameState* firstState, const GameShellConfig& config) {
  if (!CMemoryPool::GetInstance()->Init()) {
    Say("cannot reserve the game's memory pool of " + std::to_string(CMemoryPool::kArenaSize) + " bytes");
    return 1;
  }
  plat::InstallCrashDumpHandler();

  if (auto running = plat::FindWindowInstance(config.className, config.title)) {
    return HandOver(running.get(), config) ? 0 : 1;
  }
  if (plat::RegisterWindowClass(config.className, GameWindowProc) == 0) {
    Say("the window cannot open: its class \"" + std::string(config.className) + "\" cannot be registered");
    return 1;
  }
  plat::Window* const window = CreateGameWindow(config);
  if (window == nullptr) {
    Say("the window cannot open: " + plat::WindowOpenError());
    plat::UnregisterWindowClass(config.className);
    return 1;
  }
  if (window->NameHeldByAnother()) {
    // Two starts at once both found no game running; the other one's window took the
    // desktop's name first, so this one hands over to it rather than run beside it
    // over the same saves.
    window->Destroy();
    DrainMessages();
    plat::UnregisterWindowClass(config.className);
    const auto running =
        plat::WaitForWindowInstance(config.className, config.title, plat::kInstanceTimeoutMs);
    return HandOver(running.get(), config) ? 0 : 1;
  }
  window->Show(config.show);
  window->Update();

  CGame* const game = CGame::GetInstance();
  if (!game->Initialize(window, firstState)) {
    // No device: nothing could be drawn or run. The box has told why.
    window->Destroy();
    DrainMessages();
    plat::UnregisterWindowClass(config.className);
    return 1;
  }
  Say("window: " + window->Describe() + "; audio: " + plat::AudioOutputDescription());

  plat::WindowMessage message{};
  bool quit = false;
  while (!quit) {
    if (plat::PeekWindowMessage(message)) {
      quit = message.type == plat::WindowMessageType::Quit;
      plat::TranslateWindowMessage(message);
      plat::DispatchWindowMessage(message);
    }
    // Also on the turn that took the quit message.
    game->Update();
    game->Render();
  }

  game->Shutdown();
  plat::UnregisterWindowClass(config.className);
  return static_cast<int>(message.value);
}
