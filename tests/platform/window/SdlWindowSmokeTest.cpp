#include "platform/input/KeyCodes.h"
#include "platform/window/Window.h"
#include "support/platform/WindowFixture.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using plat::WindowMessageType;

// The SDL window of this process titled `title`, found among SDL's windows.
Uint32 SdlWindowId(const char* title) {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w != nullptr && std::strcmp(SDL_GetWindowTitle(w), title) == 0) {
      return id;
    }
  }
  return 0;
}

void PushWindowEvent(Uint32 id, Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = what;
  SDL_PushEvent(&e);
}

void PushKey(Uint32 id, SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = id;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
}

// A real SDL window on the offscreen driver: it opens, its events become messages and
// input, full screen switches, and closing it ends the loop.
TEST(SdlWindowSmoke, EventsBecomeMessagesAndInput) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("QUILL_VIDEO", "sdl", 1);
  const std::string className = "QuillSdlSmoke-" + std::to_string(getpid());
  ASSERT_NE(plat::RegisterWindowClass(className, quill::test::RecordingProc), 0);
  plat::Window* window =
      plat::OpenWindow(className, "Quillmere! smoke", plat::WindowFrame::Framed, true, 50, 50, 640, 480);
  if (window == nullptr) {
    plat::UnregisterWindowClass(className);
    unsetenv("QUILL_VIDEO");
    GTEST_SKIP() << "SDL cannot open a window here";
  }
  EXPECT_EQ(window->ClientRect(), (plat::WindowRect{0, 0, 640, 480})) << "SDL sizes the client area";
  EXPECT_EQ(window->Describe(), "sdl (driver offscreen, no display)");
  const Uint32 id = SdlWindowId("Quillmere! smoke");
  ASSERT_NE(id, 0u);
  quill::test::Drain();

  PushKey(id, SDL_SCANCODE_LALT, true);
  PushKey(id, SDL_SCANCODE_RETURN, true);
  PushKey(id, SDL_SCANCODE_RETURN, false);
  PushKey(id, SDL_SCANCODE_LALT, false);
  PushKey(id, SDL_SCANCODE_UP, true);
  std::vector<plat::WindowMessage> keysSeen;
  for (const plat::WindowMessage& m : quill::test::Drain()) {
    if (m.type >= WindowMessageType::KeyDown && m.type <= WindowMessageType::SystemKeyUp) {
      keysSeen.push_back(m);
    }
  }
  ASSERT_EQ(keysSeen.size(), 5u);
  EXPECT_EQ(keysSeen[0].type, WindowMessageType::SystemKeyDown);
  EXPECT_EQ(keysSeen[0].value, plat::keys::LeftAlt);
  EXPECT_EQ(keysSeen[1].type, WindowMessageType::SystemKeyDown);
  EXPECT_EQ(keysSeen[1].value, plat::keys::Enter);
  EXPECT_EQ(keysSeen[3].type, WindowMessageType::SystemKeyUp) << "Alt's own release";
  EXPECT_EQ(keysSeen[4].type, WindowMessageType::KeyDown);
  EXPECT_EQ(keysSeen[4].value, plat::keys::Up);
  EXPECT_TRUE(window->Input().IsKeyDown(plat::keys::Up));

  ASSERT_TRUE(window->SetFrame(plat::WindowFrame::Popup));
  ASSERT_TRUE(
      window->SetPlacement(plat::ZOrder::Topmost, 0, 0, 640, 480, plat::kPlaceNoZOrder | plat::kPlaceShow));
  EXPECT_TRUE(window->IsFullScreen());
  EXPECT_NE(SDL_GetWindowFlags(SDL_GetWindowFromID(id)) & SDL_WINDOW_FULLSCREEN, 0u);
  window->SetFrame(plat::WindowFrame::Framed);
  window->SetPlacement(plat::ZOrder::Top, 50, 50, 640, 480, plat::kPlaceShow);
  EXPECT_EQ(SDL_GetWindowFlags(SDL_GetWindowFromID(id)) & SDL_WINDOW_FULLSCREEN, 0u);

  PushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
  plat::WindowMessage m{window, WindowMessageType::Paint, 0, 0};
  int turns = 0;
  while (m.type != WindowMessageType::Quit && ++turns < 20) {
    if (plat::PeekWindowMessage(m)) {
      plat::DispatchWindowMessage(m);
    }
  }
  EXPECT_EQ(m.type, WindowMessageType::Quit) << "close, destroy, quit";
  EXPECT_TRUE(window->IsDestroyed());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the last window stops SDL's video";
  EXPECT_TRUE(plat::UnregisterWindowClass(className));
  unsetenv("QUILL_VIDEO");
}

} // namespace
