// What the game makes for its SDL window (the OpenGL device, the intro video's drawing),
// on an X server of the test's own, when another program destroyed the window first.
#include "platform/video/VideoPresenter.h"

#include "platform/gfx/GfxResult.h"
#include "platform/gfx/gl/GlSystem.h"
#include "platform/window/Window.h"
#include "support/platform/GfxTestSupport.h"
#include "support/platform/GlTestSupport.h"
#include "support/platform/XwdScreenshot.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace {

quill::test::PrivateXServer* g_server = nullptr;

// A crash of the child takes its X server along, which would otherwise hold the pipes
// the test waits on.
void EndTheServerAndDie(int signal) {
  if (g_server != nullptr) {
    g_server->Kill();
  }
  std::_Exit(128 + signal);
}

// What is made for the window once it is gone.
enum class Made { VideoPresenter, Device };

// Runs in a child process: what the lost window breaks cannot serve the process again.
[[noreturn]] void MakeForAWindowDestroyedFromOutside(Made made) {
  quill::test::PrivateXServer server;
  g_server = &server;
  for (const int signal : {SIGSEGV, SIGBUS, SIGABRT}) {
    std::signal(signal, &EndTheServerAndDie);
  }
  if (!server.Ready()) {
    std::fprintf(stderr, "no X server: %s\n", server.Why().c_str());
    std::_Exit(100);
  }
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("QUILL_VIDEO", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  constexpr char kClass[] = "QuillLostWindow";
  plat::Window* const window = plat::RegisterWindowClass(kClass, plat::gfx::test::PlainWindowProc) != 0
                                   ? plat::OpenWindow(kClass, "Quillmere! lost window",
                                                      plat::WindowFrame::Framed, true, 0, 0, 320, 240)
                                   : nullptr;
  if (window == nullptr) {
    std::fprintf(stderr, "no window: %s\n", plat::WindowOpenError().c_str());
    std::_Exit(101);
  }
  if (!quill::test::DestroyFromOutside(*window)) {
    std::fprintf(stderr, "the window could not be destroyed\n");
    std::_Exit(102);
  }
  bool none = false;
  if (made == Made::VideoPresenter) {
    none = plat::VideoPresenter::InWindow(*window) == nullptr;
  } else {
    plat::gfx::PresentParams params = plat::gfx::test::WindowedParams(320, 240);
    params.deviceWindow = window;
    auto system =
        plat::gfx::GfxRef<plat::gfx::GfxSystem>::Adopt(new plat::gfx::GlSystem(plat::gfx::GlOptions{}));
    plat::gfx::GfxDevice* device = nullptr;
    none = plat::gfx::Failed(system->CreateDevice(0, params, &device));
  }
  std::fprintf(stderr, "made: %s\n", none ? "none" : "something");
  server.Kill();
  std::_Exit(0);
}

struct LostCase {
  const char* name;
  Made made;
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.name;
}

class LostWindowTest : public ::testing::TestWithParam<LostCase> {};

// Another program destroyed the game's window before the device or the intro video
// was made for it (the game has not seen the close yet): neither is made, as for a
// window without OpenGL, where making an OpenGL context for the window that is gone
// would crash inside the X driver.
TEST_P(LostWindowTest, GetsNothingMadeForIt) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) {
    if (plat::gfx::test::InCi()) {
      FAIL() << "/usr/bin/Xvfb is missing (scripts/setup installs it)";
    }
    GTEST_SKIP() << "/usr/bin/Xvfb is missing";
  }
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MakeForAWindowDestroyedFromOutside(GetParam().made), ::testing::ExitedWithCode(0),
              "made: none");
  GTEST_FLAG_SET(death_test_style, style);
}

INSTANTIATE_TEST_SUITE_P(Made, LostWindowTest,
                         ::testing::Values(LostCase{"VideoPresenter", Made::VideoPresenter},
                                           LostCase{"Device", Made::Device}),
                         [](const ::testing::TestParamInfo<LostCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
