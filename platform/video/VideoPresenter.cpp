/*
 * Puts decoded pictures on screen by uploading each to a texture and blitting it from a
 * framebuffer, so no shaders are involved. Two factories prepare either the game's window or one
 * of the presenter's own, and both finish in MakeContext. The GL objects must be released while
 * their window still exists: a close hook sees to this for the game's window, the destructor for
 * the other. A GL error while showing a picture ends the drawing without telling the caller.
 */
#include "platform/video/VideoPresenter.h"

#include "platform/window/Window.h"
#include "platform/window/sdl/GlContext.h"
#include "platform/window/sdl/GlDriverPin.h"
#include "platform/window/sdl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

namespace plat {

std::unique_ptr<VideoPresenter> VideoPresenter::InWindow(Window& owner) {
  auto* sdl = dynamic_cast<SdlWindow*>(owner.Backend());
  if (sdl == nullptr || sdl->Handle() == nullptr ||
      (SDL_GetWindowFlags(sdl->Handle()) & SDL_WINDOW_OPENGL) == 0) {
    return nullptr;
  }
  // Another program may have destroyed the window before the video began (the game's
  // window proc has not seen the close yet): the X driver cannot make a context for a
  // window that is gone, and crashes trying.
  if (sdl->SystemWindowLost()) {
    return nullptr;
  }
  std::unique_ptr<VideoPresenter> presenter(new VideoPresenter);
  presenter->owner_ = sdl;
  presenter->window_ = sdl->Handle();
  if (!presenter->MakeContext()) {
    return nullptr;
  }
  // The context goes before the window does.
  VideoPresenter* const self = presenter.get();
  // The hook keeps a raw pointer to the presenter, so the destructor has to remove it. Once the
  // hook has run, Gone is true and the destructor finds neither a context nor an owner to deal
  // with.
  sdl->AddCloseHook(self, [self] {
    self->LetGoOfGl();
    self->window_ = nullptr;
    self->owner_ = nullptr;
  });
  return presenter;
}

std::unique_ptr<VideoPresenter> VideoPresenter::FullScreen() {
  // Has to come before the init, which is when SDL would install its own SIGINT and SIGTERM
  // handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "The video cannot cover the screen: SDL video cannot start: %s\n", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<VideoPresenter> presenter(new VideoPresenter);
  // Set before the window is made, so that the destructor balances the SDL init on the early
  // returns below too.
  presenter->ownWindow_ = true;
  // Placed over the first display as well as asked for full screen: without a window
  // manager to honour the request, the place alone covers the screen.
  SDL_Rect screen{0, 0, 640, 480};
  SDL_GetDisplayBounds(0, &screen);
  presenter->window_ = SDL_CreateWindow("Quillmere! video", screen.x, screen.y, screen.w, screen.h,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN_DESKTOP |
                                            SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  if (presenter->window_ == nullptr) {
    std::fprintf(stderr, "The video cannot cover the screen: %s\n", SDL_GetError());
    return nullptr; // the destructor stops SDL's video again
  }
  presenter->ownWindowId_ = SDL_GetWindowID(presenter->window_);
  PinGlDriverForSanitizers();
  // The watch gets the object's own address, which stays the same when the unique_ptr is handed to
  // the caller. The destructor must pass the same pair to take it off.
  SDL_AddEventWatch(&VideoPresenter::WatchEvents, presenter.get());
  if (!presenter->MakeContext()) {
    return nullptr;
  }
  return presenter;
}

VideoPresenter::~VideoPresenter() {
  // The order matters: GL objects and context first, then the window they belong to, then SDL's
  // video.
  LetGoOfGl();
  if (owner_ != nullptr) {
    owner_->RemoveCloseHook(this);
  }
  if (ownWindow_) {
    SDL_DelEventWatch(&VideoPresenter::WatchEvents, this);
    if (window_ != nullptr) {
      SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

// SDL calls this as events are queued. It only sets a flag, and the window stays until the
// destructor; closes of other windows are told apart by their id. SDL ignores what a watch
// returns.
int VideoPresenter::WatchEvents(void* self, SDL_Event* event) {
  auto* presenter = static_cast<VideoPresenter*>(self);
  if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE &&
      event->window.windowID == presenter->ownWindowId_) {
    presenter->userClosed_ = true;
  }
  return 0;
}

bool VideoPresenter::MakeContext() {
  // SDL reads these attributes when a context is created, so they must be set before that.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  void* const context = CreateGlContext(window_);
  if (context == nullptr) {
    std::fprintf(stderr, "The video cannot be drawn: no OpenGL context: %s\n", SDL_GetError());
    return false;
  }
  context_ = context;
  const char* missing = "";
  if (!gl_.Load(&SDL_GL_GetProcAddress, &missing)) {
    std::fprintf(stderr, "The video cannot be drawn: the driver lacks %s\n", missing);
    // Texture and framebuffer names are still 0 here, so this deletes the context without calling
    // any GL function that failed to load.
    LetGoOfGl();
    return false;
  }
  gl_.GenTextures(1, &texture_);
  gl_.GenFramebuffers(1, &framebuffer_);
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return gl_.GetError() == GL_NO_ERROR;
}

void VideoPresenter::LetGoOfGl() {
  if (context_ == nullptr) {
    return;
  }
  // GL deletes names in whichever context is current, and that may be another one by now.
  MakeGlCurrent(window_, context_);
  if (texture_ != 0) {
    gl_.DeleteTextures(1, &texture_);
  }
  if (framebuffer_ != 0) {
    gl_.DeleteFramebuffers(1, &framebuffer_);
  }
  texture_ = 0;
  framebuffer_ = 0;
  DeleteGlContext(window_, context_);
  context_ = nullptr;
}

void VideoPresenter::Show(const media::Picture& picture, const VideoArea& area) {
  if (Gone() || context_ == nullptr || !drawing_ || picture.width == 0 || picture.height == 0) {
    return;
  }
  MakeGlCurrent(window_, context_);
  const auto w = static_cast<GLsizei>(picture.width);
  const auto h = static_cast<GLsizei>(picture.height);
  gl_.BindTexture(GL_TEXTURE_2D, texture_);
  // Storage is made anew only when the size changes. The remembered size starts at 0 by 0 and
  // empty pictures were turned away above, so the first picture always comes through here and
  // attaches the texture to the framebuffer.
  if (picture.width != textureWidth_ || picture.height != textureHeight_) {
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    textureWidth_ = picture.width;
    textureHeight_ = picture.height;
  } else {
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
  }

  // The area in the drawable's pixels (which a high-density display makes larger than
  // the window's), GL's rows counted from the bottom.
  int windowW = 0;
  int windowH = 0;
  int pixelsW = 0;
  int pixelsH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  SDL_GL_GetDrawableSize(window_, &pixelsW, &pixelsH);
  // A window 800 wide with a drawable of 1600 pixels gives 2; a window without width falls back to
  // 1 instead of dividing by zero.
  const double sx = windowW > 0 ? static_cast<double>(pixelsW) / windowW : 1.0;
  const double sy = windowH > 0 ? static_cast<double>(pixelsH) / windowH : 1.0;
  const VideoArea box = area.whole ? VideoArea{true, 0, 0, windowW, windowH} : area;
  const double boxW = std::max(0, box.width) * sx;
  const double boxH = std::max(0, box.height) * sy;
  // The smaller ratio lets the whole picture fit. A 320 by 240 picture in a 1280 by 720 box has
  // ratios 4 and 3, so it is shown at 960 by 720 with 160 pixels free on either side.
  const double scale = std::min(boxW / picture.width, boxH / picture.height);
  const double shownW = picture.width * scale;
  const double shownH = picture.height * scale;
  const double left = box.left * sx + (boxW - shownW) / 2;
  const double top = box.top * sy + (boxH - shownH) / 2;
  const auto x0 = static_cast<GLint>(left + 0.5);
  const auto x1 = static_cast<GLint>(left + shownW + 0.5);
  // With a drawable 720 high and a picture filling it, the top edge becomes 720 and the bottom 0.
  const auto glTop = static_cast<GLint>(pixelsH - top + 0.5);
  const auto glBottom = static_cast<GLint>(pixelsH - (top + shownH) + 0.5);

  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl_.Viewport(0, 0, pixelsW, pixelsH);
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // What the back buffer holds after a swap is undefined, so all of it is cleared for each
  // picture, not just the bars.
  gl_.ClearBufferfv(GL_COLOR, 0, black);
  // An area without width or height scales the picture to nothing; the blit is skipped and the
  // window simply turns black.
  if (x1 > x0 && glTop > glBottom) {
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // The picture's first row is its top: it goes to the area's top edge.
    gl_.BlitFramebuffer(0, 0, w, h, x0, glTop, x1, glBottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  SDL_GL_SwapWindow(window_);
  if (const GLenum error = gl_.GetError(); error != GL_NO_ERROR) {
    std::fprintf(stderr, "The video stops drawing: OpenGL error 0x%04X\n", static_cast<unsigned>(error));
    // Never set back, so Show returns early from now on.
    drawing_ = false;
  }
}

} // namespace plat
