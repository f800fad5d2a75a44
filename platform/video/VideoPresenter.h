#pragma once

#include "platform/gfx/gl/GlApi.h"
#include "platform/video/ffmpeg/MediaDecoder.h"

#include <cstdint>
#include <memory>

struct SDL_Window;
union SDL_Event;

namespace plat {

class SdlWindow;
class Window;

// Where in its window the video shows: a rectangle of the client area (left, top,
// width, height), or all of it.
struct VideoArea {
  bool whole = true;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Draws the video's pictures with OpenGL through a context of its own: into the game's
// SDL window (opened for OpenGL), or into a borderless window of its own covering the
// screen. Each picture is scaled to the area keeping its shape, the rest black. Main
// thread only; the context it leaves current is its own (the game's device makes its
// own current again before it draws).
class VideoPresenter {
public:
  // Null when the window is not an open SDL window, or has no OpenGL.
  static std::unique_ptr<VideoPresenter> InWindow(Window& owner);
  // Null when SDL cannot open the window or give it OpenGL.
  static std::unique_ptr<VideoPresenter> FullScreen();
  ~VideoPresenter();
  VideoPresenter(const VideoPresenter&) = delete;
  VideoPresenter& operator=(const VideoPresenter&) = delete;

  void Show(const media::Picture& picture, const VideoArea& area);
  // The window it draws into went: the game's window closed, or the player closed the
  // full-screen one. Nothing is drawn any more.
  bool Gone() const { return window_ == nullptr || userClosed_; }
  // The player closed the full-screen window.
  bool ClosedByUser() const { return userClosed_; }
  // Whether a picture reached the window: no GL error on the way.
  bool Drawing() const { return drawing_; }

private:
  VideoPresenter() = default;
  bool MakeContext();
  void LetGoOfGl();
  static int WatchEvents(void* self, SDL_Event* event);

  SdlWindow* owner_ = nullptr; // the game's window, while it is open
  SDL_Window* window_ = nullptr;
  bool ownWindow_ = false;
  std::uint32_t ownWindowId_ = 0;
  bool userClosed_ = false;
  void* context_ = nullptr;
  gfx::GlApi gl_;
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
  std::uint32_t textureWidth_ = 0;
  std::uint32_t textureHeight_ = 0;
  bool drawing_ = true;
};

} // namespace plat
