#pragma once

#include "platform/window/WindowMessage.h"
#include "platform/window/WindowTypes.h"

#include <cstdint>
#include <string_view>

class IGameState;

namespace plat {
class Window;
}

inline constexpr char kGameWindowClass[] = "QMR_Game";
inline constexpr char kGameWindowTitle[] = "Quillmere!";
inline constexpr std::int32_t kGameClientWidth = 1024;
inline constexpr std::int32_t kGameClientHeight = 768;

// Where the shell's window is found by a second start. The game uses the defaults;
// tests running side by side give each run a class of its own.
struct GameShellConfig {
  std::string_view className = kGameWindowClass;
  std::string_view title = kGameWindowTitle;
  plat::ShowCommand show = plat::ShowCommand::Normal;
};

// The program: prepares the pool and the crash dumps, leaves at once when the game's
// window is already open (restoring it and bringing it to the front), opens the
// window, hands it and the first state to CGame (GetInstance, with the services set
// on it beforehand), says on standard error what shows the window and what plays the
// sound, runs the loop until the window is closed and shuts down. Returns the quit
// message's exit code, 0 when it hands over to the running instance, 1 when that one
// does not answer or the game could not start; standard error says why.
int GameMain(IGameState* firstState, const GameShellConfig& config = {});

// The window's procedure.
std::intptr_t GameWindowProc(plat::Window* window, plat::WindowMessageType type, std::uintptr_t value,
                             std::intptr_t detail);

// A window with a 1024 x 768 client area, centred on the screen by its outer size.
plat::Window* CreateGameWindow(const GameShellConfig& config);
