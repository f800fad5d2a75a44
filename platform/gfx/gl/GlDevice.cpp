/*
 * Draws with OpenGL on top of HeadlessDevice: calls such as Clear and Present run the base first
 * and touch GL only when it succeeds and Drawing() holds. GL's images and buffers are kept in
 * tables under the ids of the device's objects, made when first needed and dropped in
 * ObjectDestroyed or LetGoOfGl. A draw sets targets, states, effect with its textures, then vertex
 * input, comparing what is wanted with records of what GL last got. Those records must change
 * together with GL, so framebuffer and texture binds go through the helpers here.
 */
#include "platform/gfx/gl/GlDevice.h"

#include "platform/gfx/gl/GlConventions.h"
#include "platform/gfx/headless/HeadlessEffect.h"
#include "platform/gfx/headless/HeadlessSurface.h"
#include "platform/gfx/headless/HeadlessTexture.h"
#include "platform/window/sdl/GlContext.h"
#include "platform/window/sdl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat::gfx {
namespace {

bool IsDepth(Format f) {
  return f == Format::D24S8;
}

// D24S8 packs depth and stencil in one image, so a single attachment point covers both.
GLenum DepthAttachment() {
  return GL_DEPTH_STENCIL_ATTACHMENT;
}

// With a buffer bound, GL reads these pointer arguments as byte offsets into it, so the number is
// carried in a pointer that is not dereferenced here.
const void* ByteOffset(std::uint64_t offset) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
}

} // namespace

GlDevice::GlDevice(const PresentParams& params, SdlWindow* window, void* context, const GlApi& gl,
                   const GlOptions& options)
    : HeadlessDevice(params), owner_(window), window_(window->Handle()), context_(context), gl_(gl),
      options_(options) {
  // The hook lets the GL objects go when the window closes before the device does; `this` is the
  // key the destructor removes it by.
  owner_->AddCloseHook(this, [this] { LetGoOfGl(); });
  // kUnknown marks a unit whose texture is not known, so the first bind on each unit reaches GL.
  unitTextures_.fill(kUnknown);
  SetRecording(false);
  Activate();
  if (options_.debug && gl_.DebugMessageCallback != nullptr) {
    gl_.Enable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the GL call that caused it, on the same thread,
    // so debugErrors_ needs no lock and a message lands next to its cause.
    gl_.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    gl_.DebugMessageCallback(&GlDevice::OnDebugMessage, this);
  }
  for (Framebuffer* fb : {&draw_, &copy_, &read_}) {
    gl_.GenFramebuffers(1, &fb->name);
  }
  // Core profiles draw only with a vertex array bound. This one stays bound until LetGoOfGl, so
  // the attribute records describe it alone.
  gl_.GenVertexArrays(1, &vertexArray_);
  gl_.BindVertexArray(vertexArray_);
  MakePlainTexture();
  BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
  gl_.DepthFunc(GL_LEQUAL);
  // CullFor picks its faces on the assumption that counter-clockwise is front.
  gl_.FrontFace(GL_CCW);
  // The formats TextureFormatOf gives have four-byte texels, so rows are packed without padding at
  // an alignment of 4.
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 4);
  ApplySwapInterval();
  CheckErrors("device creation");
}

// owner_ is null once LetGoOfGl has run from the close hook. Otherwise the hook is removed first,
// so the window cannot call into a device that is gone.
GlDevice::~GlDevice() {
  if (owner_ != nullptr) {
    owner_->RemoveCloseHook(this);
  }
  LetGoOfGl();
}

// Runs from the close hook or from the destructor, whichever comes first. The context goes last
// because names can be deleted only while it is current; the records are reset along the way so
// that they do not refer to deleted names.
void GlDevice::LetGoOfGl() {
  if (!Drawing()) {
    return;
  }
  Activate();
  // Images go before the framebuffers, since DeleteImage detaches them from draw_ and the spare
  // ones.
  for (auto& [id, image] : images_) {
    DeleteImage(image);
  }
  for (auto& [id, image] : copies_) {
    DeleteImage(image);
  }
  images_.clear();
  copies_.clear();
  for (auto& [id, buffer] : buffers_) {
    gl_.DeleteBuffers(1, &buffer);
  }
  buffers_.clear();
  ForgetVertexInput();
  effects_.clear();
  texturesResolved_ = false;
  lastEffect_ = 0;
  // It points into effects_, which has just been emptied.
  lastPrograms_ = nullptr;
  gl_.DeleteTextures(1, &plainTexture_);
  ForgetTextureUnits(plainTexture_);
  plainTexture_ = 0;
  gl_.BindVertexArray(0);
  gl_.DeleteVertexArrays(1, &vertexArray_);
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  targetsValid_ = false;
  for (Framebuffer* fb : {&draw_, &copy_, &read_}) {
    gl_.DeleteFramebuffers(1, &fb->name);
    *fb = Framebuffer{};
  }
  for (Framebuffer& fb : spare_) {
    gl_.DeleteFramebuffers(1, &fb.name);
  }
  spare_.clear();
  if (options_.debug && gl_.DebugMessageCallback != nullptr) {
    // The callback was given this device as its user pointer, so it must not outlast the device.
    gl_.DebugMessageCallback(nullptr, nullptr);
  }
  DeleteGlContext(window_, context_);
  context_ = nullptr;
  window_ = nullptr;
  owner_ = nullptr;
}

// GL calls go to whichever context is current on the thread, so entry points call this before
// their first one.
void GlDevice::Activate() const {
  MakeGlCurrent(window_, context_);
}

void GlDevice::ApplySwapInterval() {
  // Not every system lets the interval be chosen; presenting works either way.
  SDL_GL_SetSwapInterval(Params().presentationInterval == PresentInterval::Immediate ? 0 : 1);
}

std::string GlDevice::Describe() const {
  if (!Drawing()) {
    return "no OpenGL (the window is closed)";
  }
  Activate();
  const auto text = [&](GLenum name) {
    // GetString gives null on an error; the text then shows a question mark.
    const GLubyte* s = gl_.GetString(name);
    return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return text(GL_RENDERER) + ", OpenGL " + text(GL_VERSION);
}

// --- Debugging ----------------------------------------------------------------

void APIENTRY GlDevice::OnDebugMessage(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei length,
                                       const GLchar* message, const void* self) {
  // A stage that does not compile is the effect's failure, reported with the file's lines.
  if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) {
    return;
  }
  // Errors and undefined behaviour are kept at any severity, other kinds only when high, so a
  // medium performance note is dropped.
  if (type != GL_DEBUG_TYPE_ERROR && type != GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR &&
      severity != GL_DEBUG_SEVERITY_HIGH) {
    return;
  }
  // GL hands the constructor's `this` back as a pointer to const; the device itself is not const,
  // so the cast may be undone.
  auto* device = static_cast<GlDevice*>(const_cast<void*>(self));
  // A negative length is taken to mean a message ended by a null character.
  const std::string text = length >= 0 ? std::string(message, static_cast<std::size_t>(length)) : message;
  device->debugErrors_.push_back(text);
  std::fprintf(stderr, "OpenGL: %s\n", text.c_str());
}

// GetError returns and clears one flag at a time, so the loop runs until none is left; an old
// error would otherwise be blamed on a later call.
void GlDevice::TakeErrors(const char* where) {
  for (GLenum error = gl_.GetError(); error != GL_NO_ERROR; error = gl_.GetError()) {
    char text[96];
    std::snprintf(text, sizeof text, "GL error 0x%04X after %s", static_cast<unsigned>(error), where);
    debugErrors_.emplace_back(text);
    std::fprintf(stderr, "OpenGL: %s\n", text);
  }
}

// --- Images and buffers -------------------------------------------------------

GlDevice::Image GlDevice::MakeImage(Format format, std::uint32_t width, std::uint32_t height,
                                    bool renderbuffer, bool sampledFromData) {
  // Both names start at 0 and just one of them is filled below, which is how the rest of the code
  // tells a texture from a renderbuffer.
  Image image{0, 0, format, width, height};
  const gl::TextureFormat f = gl::TextureFormatOf(format);
  if (renderbuffer) {
    gl_.GenRenderbuffers(1, &image.renderbuffer);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, image.renderbuffer);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, f.internalFormat, static_cast<GLsizei>(width),
                            static_cast<GLsizei>(height));
    gl_.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return image;
  }
  gl_.GenTextures(1, &image.texture);
  BindTextureUnit(0, image.texture);
  // A null pointer reserves storage without filling it; ImageOf uploads the pixels afterwards
  // where there are some.
  gl_.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, f.format, f.type, nullptr);
  // One level, so no filter may ask for mipmaps: GL's default one would leave the
  // texture incomplete, and it would sample black.
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  const GLint filter = sampledFromData ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = sampledFromData ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // Both colour formats share GL_RGBA8 storage, so the swizzle replaces whatever the unused byte
  // holds when the texture is sampled.
  if (format == Format::X8R8G8B8) {
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  }
  // Leaves unit 0 empty, so the next bind of this texture there counts as a change and makes unit
  // 0 active again.
  BindTextureUnit(0, 0);
  return image;
}

// One white texel reads 1 in each channel at any coordinate, so a shader that multiplies by it
// keeps its colour.
void GlDevice::MakePlainTexture() {
  static constexpr std::uint32_t kWhite = 0xFFFFFFFF;
  const gl::TextureFormat f = gl::TextureFormatOf(Format::A8R8G8B8);
  gl_.GenTextures(1, &plainTexture_);
  BindTextureUnit(0, plainTexture_);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat), 1, 1, 0, f.format, f.type, &kWhite);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  BindTextureUnit(0, 0);
}

void GlDevice::DeleteImage(const Image& image) {
  // On deletion GL detaches an image only from the framebuffers bound at the time, so Detach first
  // takes it off the others that may hold it.
  Detach(image);
  if (image.texture != 0) {
    gl_.DeleteTextures(1, &image.texture);
    // GL may give the name out again, and a unit still recorded as holding it would then skip a
    // bind it needs.
    ForgetTextureUnits(image.texture);
  }
  if (image.renderbuffer != 0) {
    gl_.DeleteRenderbuffers(1, &image.renderbuffer);
  }
}

// Makes the image on first use and finds it by the texture's id afterwards; the pixels are
// uploaded here only on that first use.
GlDevice::Image& GlDevice::ImageOf(const HeadlessTexture& texture) {
  if (const auto it = images_.find(texture.Id()); it != images_.end()) {
    return it->second;
  }
  const SurfaceDesc& d = texture.Desc();
  const bool fromData = (d.usage & (kUsageRenderTarget | kUsageDepthStencil)) == 0;
  Image image = MakeImage(d.format, d.width, d.height, false, fromData);
  const auto pixels = texture.Pixels();
  if (!pixels.empty()) {
    const gl::TextureFormat f = gl::TextureFormatOf(d.format);
    BindTextureUnit(0, image.texture);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height),
                      f.format, f.type, pixels.data());
    BindTextureUnit(0, 0);
  }
  return images_.emplace(texture.Id(), image).first->second;
}

GlDevice::Image& GlDevice::ImageOf(const HeadlessSurface& surface) {
  // A texture's surface shares the texture's image, so what is drawn through the surface is what
  // sampling the texture reads.
  if (const HeadlessTexture* texture = surface.Texture()) {
    return ImageOf(*texture);
  }
  if (const auto it = images_.find(surface.Id()); it != images_.end()) {
    return it->second;
  }
  // Surfaces of their own: the back buffer is a texture, so that it can be read and
  // shown like any target; depth-stencil surfaces are renderbuffers.
  const SurfaceDesc d = surface.GetDesc();
  const Image image = MakeImage(d.format, d.width, d.height, IsDepth(d.format), false);
  return images_.emplace(surface.Id(), image).first->second;
}

// Uploads the whole contents on first use; later writes arrive through BufferWritten. The copy
// target is used because binding there disturbs neither arrayBuffer_ nor the vertex array's index
// buffer.
GLuint GlDevice::BufferOf(std::uint32_t id, std::span<const std::uint8_t> bytes) {
  if (const auto it = buffers_.find(id); it != buffers_.end()) {
    return it->second;
  }
  GLuint name = 0;
  gl_.GenBuffers(1, &name);
  gl_.BindBuffer(GL_COPY_WRITE_BUFFER, name);
  gl_.BufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
  gl_.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
  buffers_.emplace(id, name);
  return name;
}

void GlDevice::BufferWritten(const HeadlessResource& buffer, std::span<const std::uint8_t> bytes,
                             std::uint32_t offset, std::uint32_t size) {
  const auto it = buffers_.find(buffer.Id());
  if (!Drawing() || it == buffers_.end()) {
    return; // GL takes the whole buffer when a draw first needs it
  }
  Activate();
  gl_.BindBuffer(GL_COPY_WRITE_BUFFER, it->second);
  // `bytes` starts at the beginning of the buffer, so one offset serves source and destination:
  // offset 64 and size 32 send bytes 64 to 95.
  gl_.BufferSubData(GL_COPY_WRITE_BUFFER, offset, size, bytes.data() + offset);
  gl_.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
  CheckErrors("Unlock");
}

void GlDevice::ObjectDestroyed(const HeadlessResource& object) {
  if (!Drawing()) {
    return;
  }
  const std::uint32_t id = object.Id();
  Activate();
  // Taking an image off the framebuffers changes what draw_ holds; a texture's image
  // may have gone from under an effect's units, and its name may come back for another.
  targetsValid_ = false;
  texturesResolved_ = false;
  // A texture can have an entry in both tables under one id: its own image and the one SampledCopy
  // made.
  for (auto* table : {&images_, &copies_}) {
    if (const auto it = table->find(id); it != table->end()) {
      DeleteImage(it->second);
      table->erase(it);
    }
  }
  if (const auto it = buffers_.find(id); it != buffers_.end()) {
    gl_.DeleteBuffers(1, &it->second);
    buffers_.erase(it);
    // GL may reuse the buffer's name, so records that mention it must not match again.
    ForgetVertexInput();
  }
  if (const auto it = effects_.find(id); it != effects_.end()) {
    // The pointer is cleared before the erase, which destroys the object it points to.
    if (lastPrograms_ == &it->second) {
      lastEffect_ = 0;
      lastPrograms_ = nullptr;
    }
    effects_.erase(it);
    // GL puts off deleting a program that is in use until another takes its place, so none is left
    // in use, and program_ is made to say the same.
    program_ = 0;
    gl_.UseProgram(0);
  }
  CheckErrors("a release");
}

// --- Framebuffers ---------------------------------------------------------------

void GlDevice::BindFramebuffer(GLenum target, GLuint name) {
  // GL_FRAMEBUFFER sets both bindings, so it counts as draw and read. With 3 bound for drawing and
  // 5 for reading, asking for 3 on GL_FRAMEBUFFER still goes to GL, as only one half matches.
  const bool draw = target != GL_READ_FRAMEBUFFER;
  const bool read = target != GL_DRAW_FRAMEBUFFER;
  if ((!draw || drawFramebuffer_ == name) && (!read || readFramebuffer_ == name)) {
    return;
  }
  gl_.BindFramebuffer(target, name);
  if (draw) {
    drawFramebuffer_ = name;
  }
  if (read) {
    readFramebuffer_ = name;
  }
}

void GlDevice::BindTextureUnit(std::uint32_t unit, GLuint name) {
  // Units past the end of unitTextures_ have no record, so they are bound on each call.
  const bool known = unit < unitTextures_.size();
  if (known && unitTextures_[unit] == name) {
    // The active unit stays as it was on this path. Code that goes on to edit the texture must
    // therefore bind a name the unit did not hold, as MakeImage and ImageOf do.
    return;
  }
  if (activeUnit_ != unit) {
    gl_.ActiveTexture(GL_TEXTURE0 + unit);
    activeUnit_ = unit;
  }
  gl_.BindTexture(GL_TEXTURE_2D, name);
  if (known) {
    unitTextures_[unit] = name;
  }
}

void GlDevice::ForgetTextureUnits(GLuint name) {
  for (GLuint& bound : unitTextures_) {
    if (bound == name) {
      bound = kUnknown;
    }
  }
}

// `fb` must be the framebuffer bound to `target`, since GL changes the bound one while the record
// is kept in `fb`. A null image empties the slot.
void GlDevice::Attach(Framebuffer& fb, GLenum target, std::uint32_t slot, const Image* image) {
  const GLuint name = image != nullptr ? image->texture : 0;
  if (fb.color[slot] != name) {
    gl_.FramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + slot, GL_TEXTURE_2D, name, 0);
    fb.color[slot] = name;
  }
}

void GlDevice::AttachDepth(Framebuffer& fb, GLenum target, const Image* image) {
  const GLuint texture = image != nullptr ? image->texture : 0;
  const GLuint renderbuffer = image != nullptr ? image->renderbuffer : 0;
  if (fb.depthTexture == texture && fb.depthRenderbuffer == renderbuffer) {
    return;
  }
  // The old image is detached only when the new one is not of its kind, and before the new one is
  // attached, because both use the same attachment point. Going from renderbuffer 5 to texture 7
  // detaches 5 and then attaches 7; going from texture 7 to texture 8 just replaces it.
  if (fb.depthRenderbuffer != 0 && renderbuffer == 0) {
    gl_.FramebufferRenderbuffer(target, DepthAttachment(), GL_RENDERBUFFER, 0);
  }
  if (fb.depthTexture != 0 && texture == 0) {
    gl_.FramebufferTexture2D(target, DepthAttachment(), GL_TEXTURE_2D, 0, 0);
  }
  if (texture != 0) {
    gl_.FramebufferTexture2D(target, DepthAttachment(), GL_TEXTURE_2D, texture, 0);
  }
  if (renderbuffer != 0) {
    gl_.FramebufferRenderbuffer(target, DepthAttachment(), GL_RENDERBUFFER, renderbuffer);
  }
  fb.depthTexture = texture;
  fb.depthRenderbuffer = renderbuffer;
}

// A name of 0 means an empty slot, so it is left out of the comparison; otherwise a texture's
// image, which has no renderbuffer, would match each framebuffer without one.
bool GlDevice::Holds(const Framebuffer& fb, const Image& image) {
  bool attached = (image.renderbuffer != 0 && fb.depthRenderbuffer == image.renderbuffer) ||
                  (image.texture != 0 && fb.depthTexture == image.texture);
  for (GLuint c : fb.color) {
    attached = attached || (image.texture != 0 && c == image.texture);
  }
  return attached;
}

void GlDevice::Detach(const Image& image) {
  // Only the draw framebuffer and the ones kept keep attachments between calls; a kept
  // one that holds the image goes with it.
  std::erase_if(spare_, [&](Framebuffer& fb) {
    if (!Holds(fb, image)) {
      return false;
    }
    gl_.DeleteFramebuffers(1, &fb.name);
    return true;
  });
  if (!Holds(draw_, image)) {
    return;
  }
  BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
  for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    if (image.texture != 0 && draw_.color[i] == image.texture) {
      Attach(draw_, GL_FRAMEBUFFER, i, nullptr);
    }
  }
  if ((image.texture != 0 && draw_.depthTexture == image.texture) ||
      (image.renderbuffer != 0 && draw_.depthRenderbuffer == image.renderbuffer)) {
    AttachDepth(draw_, GL_FRAMEBUFFER, nullptr);
  }
}

void GlDevice::AttachTargets() {
  targetsBindings_ = BindingCount();
  // The key holds the surface ids of the colour targets and then of the depth-stencil surface,
  // with 0 for an empty place.
  std::array<std::uint32_t, kMaxRenderTargets + 1> targets{};
  for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    const HeadlessSurface* target = BoundTarget(i);
    targets[i] = target != nullptr ? target->Id() : 0;
  }
  const HeadlessSurface* depth = BoundDepthStencil();
  targets[kMaxRenderTargets] = depth != nullptr ? depth->Id() : 0;
  // Nothing is bound on this path: it relies on draw_ still being the bound framebuffer, which is
  // why calls that bind another one put draw_ back before they return.
  if (targetsValid_ && targets == draw_.surfaces) {
    return;
  }
  if (const auto kept = std::find_if(spare_.begin(), spare_.end(),
                                     [&](const Framebuffer& fb) { return fb.surfaces == targets; });
      kept != spare_.end()) {
    // The swap leaves the former draw_ in the kept one's place, so no attachment changes and the
    // list stays the same length.
    std::swap(draw_, *kept);
    BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
    targetsValid_ = true;
    return;
  }
  // What draw_ holds is whole while targetsValid_: it is kept, and another framebuffer
  // (new, or the oldest kept) takes the new targets.
  if (targetsValid_) {
    Framebuffer fresh;
    if (spare_.size() < kSpareFramebuffers) {
      gl_.GenFramebuffers(1, &fresh.name);
    } else {
      // The reused framebuffer comes with the record of its attachments, so Attach and AttachDepth
      // below send only what differs.
      fresh = spare_.front();
      spare_.erase(spare_.begin());
    }
    spare_.push_back(draw_);
    draw_ = fresh;
  }
  BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
  // Slots without a target stay GL_NONE: with targets in 0 and 2 the list is attachment 0, none,
  // attachment 2, so shader output i keeps going to target i.
  std::array<GLenum, kMaxRenderTargets> buffers{GL_NONE, GL_NONE, GL_NONE};
  for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    const HeadlessSurface* target = BoundTarget(i);
    Attach(draw_, GL_FRAMEBUFFER, i, target != nullptr ? &ImageOf(*target) : nullptr);
    if (target != nullptr) {
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
  }
  AttachDepth(draw_, GL_FRAMEBUFFER, depth != nullptr ? &ImageOf(*depth) : nullptr);
  // Draw buffers are state of the framebuffer object, so their record sits in draw_ and follows it
  // through the swaps above.
  if (buffers != draw_.drawBuffers) {
    gl_.DrawBuffers(kMaxRenderTargets, buffers.data());
    draw_.drawBuffers = buffers;
  }
  if (options_.debug) {
    const GLenum status = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      char text[64];
      std::snprintf(text, sizeof text, "framebuffer incomplete (0x%04X)", static_cast<unsigned>(status));
      debugErrors_.emplace_back(text);
    }
  }
  // Stored only after the attachments are made, as the key by which this framebuffer is found
  // again.
  draw_.surfaces = targets;
  targetsValid_ = true;
}

// Asks GL itself what each framebuffer holds and counts the attachments whose names are in neither
// images_ nor copies_. It tests the attachment records instead of relying on them.
std::size_t GlDevice::StaleAttachmentCount() {
  if (!Drawing()) {
    return 0;
  }
  Activate();
  const auto live = [&](GLuint name, bool renderbuffer) {
    for (const auto* table : {&images_, &copies_}) {
      for (const auto& [id, image] : *table) {
        if ((renderbuffer ? image.renderbuffer : image.texture) == name) {
          return true;
        }
      }
    }
    return false;
  };
  std::size_t stale = 0;
  std::vector<Framebuffer*> framebuffers{&draw_, &copy_, &read_};
  for (Framebuffer& fb : spare_) {
    framebuffers.push_back(&fb);
  }
  for (Framebuffer* fb : framebuffers) {
    BindFramebuffer(GL_FRAMEBUFFER, fb->name);
    // Depth and stencil are asked for separately, so one stale D24S8 image counts as two.
    std::vector<GLenum> points{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
      points.push_back(GL_COLOR_ATTACHMENT0 + i);
    }
    for (GLenum point : points) {
      GLint type = GL_NONE;
      GLint name = 0;
      gl_.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                              &type);
      if (type == GL_NONE) {
        continue;
      }
      gl_.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                              &name);
      if (!live(static_cast<GLuint>(name), type == GL_RENDERBUFFER)) {
        ++stale;
      }
    }
  }
  BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
  return stale;
}

// --- Calls ------------------------------------------------------------------------

GfxResult GlDevice::Reset(const PresentParams& params) {
  const GfxResult result = HeadlessDevice::Reset(params);
  if (Failed(result) || !Drawing()) {
    return result;
  }
  // The old back buffer and depth went with their objects; the new ones are made
  // when first drawn into.
  Activate();
  ApplySwapInterval();
  // Makes the next SendStates send its states and the viewport whatever the records say.
  statesValid_ = false;
  CheckErrors("Reset");
  return GfxResult::Ok;
}

GfxResult GlDevice::Present() {
  const GfxResult result = HeadlessDevice::Present();
  if (Failed(result) || !Drawing()) {
    return result;
  }
  // The loss may be found in the middle of a frame, before the close hooks run, or the
  // server may have died while the frame was drawn. Once the server is gone, the
  // software rasteriser asks it for the window's size for the blit below and gets no
  // answer: it would size the window's buffer from whatever it read and fill it, for
  // seconds on end. The window's connection is asked first, so the blit never meets it.
  if (owner_ != nullptr && owner_->SystemWindowLost()) {
    return result;
  }
  Activate();
  const HeadlessSurface* back = BackBufferSurface();
  if (back != nullptr) {
    const Image& image = ImageOf(*back);
    int width = 0;
    int height = 0;
    // This is the size in pixels, which can differ from the window's size on high-density
    // displays.
    SDL_GL_GetDrawableSize(window_, &width, &height);
    BindFramebuffer(GL_READ_FRAMEBUFFER, read_.name);
    Attach(read_, GL_READ_FRAMEBUFFER, 0, &image);
    gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
    BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const gl::BlitRows rows = gl::PresentRows(height);
    // At equal sizes nearest copies pixel for pixel; otherwise linear smooths the scaling.
    const bool sameSize = static_cast<std::uint32_t>(width) == image.width &&
                          static_cast<std::uint32_t>(height) == image.height;
    gl_.BlitFramebuffer(0, 0, static_cast<GLint>(image.width), static_cast<GLint>(image.height), 0, rows.y0,
                        width, rows.y1, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    // Detach looks only at draw_ and the spare framebuffers, so read_ must hold nothing between
    // calls, or a deleted image could stay attached to it.
    Attach(read_, GL_READ_FRAMEBUFFER, 0, nullptr);
    BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
  }
  SDL_GL_SwapWindow(window_);
  CheckErrors("Present");
  return GfxResult::Ok;
}

GfxResult GlDevice::Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) {
  const GfxResult result = HeadlessDevice::Clear(flags, color, z, stencil);
  // A lost device gives back the base's result without touching GL.
  if (Failed(result) || Lost() || !Drawing()) {
    return result;
  }
  Activate();
  BindTargets();
  // A clear takes the whole of each image, whatever the masks say. GL keeps the open
  // masks afterwards, and the next draw sets its own again where they differ.
  auto& colorMask = states_[static_cast<std::uint32_t>(RenderState::ColorWriteEnable)];
  auto& depthMask = states_[static_cast<std::uint32_t>(RenderState::ZWriteEnable)];
  if (!statesValid_ || colorMask != kColorWriteAll) {
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    colorMask = kColorWriteAll;
  }
  if (!statesValid_ || depthMask == 0) {
    gl_.DepthMask(GL_TRUE);
    depthMask = 1;
  }
  statesCount_ = 0; // the next draw compares every state with what GL now has
  // The word is alpha, red, green, blue from the top byte down: 0xFF336699 clears to red 0.2,
  // green 0.4, blue 0.6 and alpha 1.
  if ((flags & kClearTarget) != 0) {
    // An R32F target takes the red byte as its value, over 255.
    const GLfloat rgba[4] = {
        static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
        static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>((color >> 24) & 0xFF) / 255.0f};
    // ClearBufferfv goes by draw buffer index, which AttachTargets keeps equal to the target's
    // slot.
    for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
      if (BoundTarget(i) != nullptr) {
        gl_.ClearBufferfv(GL_COLOR, static_cast<GLint>(i), rgba);
      }
    }
  }
  const bool depth = (flags & kClearZBuffer) != 0;
  const bool stencilToo = (flags & kClearStencil) != 0;
  // D24S8 has eight stencil bits, so 0x1FF is taken as 0xFF.
  const GLint stencilValue = static_cast<GLint>(stencil & 0xFF);
  // z is a depth in the buffer's own range, so it needs none of the remapping that gl_Position.z
  // gets. The combined call clears both parts of the packed image at once.
  if (depth && stencilToo) {
    gl_.ClearBufferfi(GL_DEPTH_STENCIL, 0, z, stencilValue);
  } else if (depth) {
    gl_.ClearBufferfv(GL_DEPTH, 0, &z);
  } else if (stencilToo) {
    gl_.ClearBufferiv(GL_STENCIL, 0, &stencilValue);
  }
  CheckErrors("Clear");
  return GfxResult::Ok;
}

void GlDevice::SendStates() {
  // Notes the count these values belong to; Clear sets it back to 0 to have them compared again.
  statesCount_ = StateCount();
  const auto changed = [&](RenderState s) {
    const std::uint32_t i = static_cast<std::uint32_t>(s);
    return !statesValid_ || states_[i] != StateValue(s);
  };
  if (changed(RenderState::ZEnable)) {
    (StateValue(RenderState::ZEnable) != 0 ? gl_.Enable : gl_.Disable)(GL_DEPTH_TEST);
  }
  if (changed(RenderState::ZWriteEnable)) {
    gl_.DepthMask(StateValue(RenderState::ZWriteEnable) != 0 ? GL_TRUE : GL_FALSE);
  }
  if (changed(RenderState::AlphaBlendEnable)) {
    (StateValue(RenderState::AlphaBlendEnable) != 0 ? gl_.Enable : gl_.Disable)(GL_BLEND);
  }
  // GL takes both factors in one call, so a change in either sends the pair.
  if (changed(RenderState::SrcBlend) || changed(RenderState::DestBlend)) {
    gl_.BlendFunc(gl::BlendFactor(StateValue(RenderState::SrcBlend)),
                  gl::BlendFactor(StateValue(RenderState::DestBlend)));
  }
  if (changed(RenderState::CullMode)) {
    const gl::CullSetting cull = gl::CullFor(StateValue(RenderState::CullMode));
    (cull.enabled ? gl_.Enable : gl_.Disable)(GL_CULL_FACE);
    gl_.CullFace(cull.face);
  }
  if (changed(RenderState::ColorWriteEnable)) {
    const std::uint32_t mask = StateValue(RenderState::ColorWriteEnable);
    gl_.ColorMask((mask & kColorWriteRed) != 0, (mask & kColorWriteGreen) != 0, (mask & kColorWriteBlue) != 0,
                  (mask & kColorWriteAlpha) != 0);
  }
  const Viewport& v = CurrentViewport();
  // The y goes to GL without a flip, because row 0 of the images drawn into is their top row.
  if (!statesValid_ || !(v == viewport_)) {
    gl_.Viewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
                 static_cast<GLsizei>(v.height));
    gl_.DepthRange(v.minZ, v.maxZ);
    viewport_ = v;
  }
  // The copy comes after the sends, since `changed` compares against the old values.
  for (std::uint32_t i = 0; i < kRenderStateCount; ++i) {
    states_[i] = StateValue(static_cast<RenderState>(i));
  }
  statesValid_ = true;
}

// Sampling a texture that is attached for drawing is undefined in GL, so the draw reads a copy
// instead. The source must be attached to draw_ by then, so the targets have to be set first. The
// copy's storage is kept under the texture's id and reused, while its contents are blitted anew on
// each call.
GLuint GlDevice::SampledCopy(std::uint32_t textureId, const Image& source) {
  auto it = copies_.find(textureId);
  if (it == copies_.end()) {
    it =
        copies_.emplace(textureId, MakeImage(source.format, source.width, source.height, false, false)).first;
  }
  const Image& copy = it->second;
  const bool depth = IsDepth(source.format);
  // The source is attached to the draw framebuffer: read it from there.
  BindFramebuffer(GL_READ_FRAMEBUFFER, draw_.name);
  BindFramebuffer(GL_DRAW_FRAMEBUFFER, copy_.name);
  if (depth) {
    AttachDepth(copy_, GL_DRAW_FRAMEBUFFER, &copy);
  } else {
    // The read buffer has to name the slot the source sits in: a texture in slot 2 is read from
    // attachment 2.
    for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
      if (draw_.color[i] == source.texture) {
        gl_.ReadBuffer(GL_COLOR_ATTACHMENT0 + i);
        break;
      }
    }
    Attach(copy_, GL_DRAW_FRAMEBUFFER, 0, &copy);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl_.DrawBuffers(1, &buffer);
  }
  const GLint w = static_cast<GLint>(source.width);
  const GLint h = static_cast<GLint>(source.height);
  // Both rectangles are the same, so nothing is scaled or flipped; GL accepts only nearest for
  // depth and stencil.
  gl_.BlitFramebuffer(0, 0, w, h, 0, 0, w, h,
                      depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // copy_ is emptied for the same reason as read_ in Present: Detach does not look at it.
  if (depth) {
    AttachDepth(copy_, GL_DRAW_FRAMEBUFFER, nullptr);
  } else {
    Attach(copy_, GL_DRAW_FRAMEBUFFER, 0, nullptr);
  }
  BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
  return copy.texture;
}

void GlDevice::ApplyEffect() {
  HeadlessEffect* effect = ActiveEffect();
  // Draws in a row with one effect skip the lookup in effects_.
  if (effect->Id() != lastEffect_) {
    const auto it = effects_.find(effect->Id());
    // An effect made while Drawing() was false has no programs, so nothing is applied for it.
    if (it == effects_.end()) {
      return;
    }
    lastEffect_ = effect->Id();
    lastPrograms_ = &it->second;
    // The resolved textures follow the parameter list of one effect, so they do not serve the
    // next.
    texturesResolved_ = false;
  }
  GlEffectPrograms& programs = *lastPrograms_;
  programs.Use(effect->TechniqueIndex(), effect->PassIndex(), *effect, program_);
  const auto& params = programs.TextureParams();
  if (!TexturesStillResolved(*effect, params)) {
    ResolveTextures(*effect, params);
  }
  // Done on each draw, since making an image leaves unit 0 empty; BindTextureUnit passes over
  // units already recorded as holding their name.
  for (std::size_t unit = 0; unit < params.size(); ++unit) {
    BindTextureUnit(static_cast<std::uint32_t>(unit), unitNames_[unit]);
  }
}

bool GlDevice::TexturesStillResolved(const HeadlessEffect& effect,
                                     const std::vector<std::size_t>& params) const {
  // A change of bindings can turn a sampled texture into a target or back, which decides between
  // the texture and a copy, so equal ids alone are not enough.
  if (!texturesResolved_ || resolvedBindings_ != BindingCount()) {
    return false;
  }
  for (std::size_t unit = 0; unit < params.size(); ++unit) {
    if (effect.CommittedTextureId(params[unit]) != resolvedTextures_[unit]) {
      return false;
    }
  }
  return true;
}

void GlDevice::ResolveTextures(const HeadlessEffect& effect, const std::vector<std::size_t>& params) {
  // Every image is made before any unit is bound: making one binds unit 0.
  unitNames_.resize(params.size());
  resolvedTextures_.resize(params.size());
  bool copied = false;
  for (std::size_t unit = 0; unit < params.size(); ++unit) {
    // A parameter without a texture reads white: what has no picture shows its colours.
    GLuint name = plainTexture_;
    const std::uint32_t id = effect.CommittedTextureId(params[unit]);
    if (id != 0) {
      // A texture GL has an image of is found by its number alone; the device's objects
      // are looked through only for one GL has not seen.
      const auto known = images_.find(id);
      Image* image = known != images_.end() ? &known->second : nullptr;
      if (image == nullptr) {
        // An id that is not found, or that is not a texture's, leaves the white texture in place.
        if (const auto* texture = dynamic_cast<const HeadlessTexture*>(FindObject(id))) {
          image = &ImageOf(*texture);
        }
      }
      if (image != nullptr) {
        const bool bound = IsBound(effect.CommittedSurfaceId(params[unit]));
        name = bound ? SampledCopy(id, *image) : image->texture;
        copied = copied || bound;
      }
    }
    unitNames_[unit] = name;
    resolvedTextures_[unit] = id;
  }
  // A copy is taken afresh for every draw: its target changes between them.
  texturesResolved_ = !copied;
  resolvedBindings_ = BindingCount();
}

// Drops the records that mention buffer names. enabledAttributes_ stays, because deleting a buffer
// does not change which attributes are enabled.
void GlDevice::ForgetVertexInput() {
  vertexInputValid_ = false;
  attributes_.fill(AttributeSource{});
  arrayBuffer_ = kUnknown;
  elementBuffer_ = kUnknown;
}

// Needs a declaration, an index buffer and a buffer on each stream the declaration uses, since it
// reads them directly.
void GlDevice::SendVertexInput() {
  vertexInputBindings_ = BindingCount();
  const HeadlessVertexDeclaration* declaration = BoundDeclaration();
  const HeadlessIndexBuffer* indices = BoundIndices();
  // Places 0 and 1 hold the declaration and the index buffer, then each stream takes three: stream
  // 1 has its buffer in 5, its offset in 6 and its stride in 7. An equal key means the whole input
  // is as GL has it.
  std::array<std::uint32_t, 2 + 3 * kMaxStreams> key{declaration->Id(), indices->Id()};
  for (std::uint32_t s = 0; s < kMaxStreams; ++s) {
    const Stream& stream = BoundStream(s);
    key[2 + 3 * s] = stream.buffer ? stream.buffer->Id() : 0;
    key[3 + 3 * s] = stream.offset;
    key[4 + 3 * s] = stream.stride;
  }
  if (vertexInputValid_ && key == vertexInput_) {
    return;
  }
  std::uint32_t enabled = 0;
  for (const VertexElement& e : declaration->GetElements()) {
    const Stream& stream = BoundStream(e.stream);
    const std::uint32_t location = gl::AttributeLocation(e.usage, e.usageIndex);
    const gl::AttributeFormat format = gl::AttributeFormatOf(e.type);
    // The offsets are added in 64 bits so that the sum does not wrap; a stream offset of 256 and
    // an element offset of 12 give 268.
    const AttributeSource source{BufferOf(stream.buffer->Id(), stream.buffer->Store().Bytes()), format,
                                 static_cast<GLsizei>(stream.stride),
                                 std::uint64_t{stream.offset} + e.offset};
    if (!(attributes_[location] == source)) {
      // VertexAttribPointer takes the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
      // the bind comes first.
      if (arrayBuffer_ != source.buffer) {
        gl_.BindBuffer(GL_ARRAY_BUFFER, source.buffer);
        arrayBuffer_ = source.buffer;
      }
      gl_.VertexAttribPointer(location, format.size, format.type, format.normalized, source.stride,
                              ByteOffset(source.offset));
      attributes_[location] = source;
    }
    if ((enabledAttributes_ & (1u << location)) == 0) {
      gl_.EnableVertexAttribArray(location);
    }
    enabled |= 1u << location;
  }
  for (std::uint32_t location = 0; location < gl::kAttributeLocations; ++location) {
    // Picks the attributes that were on before and are not used now. With Position, Normal and
    // TexCoord 0 on (bits 0, 3 and 4) and a declaration without Normal, only bit 3 is switched
    // off.
    if ((enabledAttributes_ & ~enabled & (1u << location)) != 0) {
      gl_.DisableVertexAttribArray(location);
    }
  }
  enabledAttributes_ = enabled;
  // The vertex array remembers its index buffer, and the same vertex array stays bound, so a bind
  // is needed only on a change.
  const GLuint elements = BufferOf(indices->Id(), indices->Store().Bytes());
  if (elementBuffer_ != elements) {
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    elementBuffer_ = elements;
  }
  // The key is stored last, once GL has everything it describes.
  vertexInput_ = key;
  vertexInputValid_ = true;
}

GfxResult GlDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                         std::uint32_t numVertices, std::uint32_t startIndex,
                                         std::uint32_t primitiveCount) {
  const GfxResult result = HeadlessDevice::DrawIndexedPrimitive(type, baseVertex, minIndex, numVertices,
                                                                startIndex, primitiveCount);
  if (Failed(result) || Lost() || !Drawing()) {
    return result;
  }
  Activate();
  // Targets come before the effect, because SampledCopy reads from the attachments of draw_.
  BindTargets();
  ApplyStates();
  ApplyEffect();
  ApplyVertexInput();
  // The range's end is inclusive and the start is a byte offset of two bytes per index: minIndex 0
  // with 24 vertices gives 0 to 23, and startIndex 30 with 12 triangles reads 36 indices from byte
  // 60.
  gl_.DrawRangeElementsBaseVertex(GL_TRIANGLES, minIndex, minIndex + numVertices - 1,
                                  static_cast<GLsizei>(primitiveCount * 3), GL_UNSIGNED_SHORT,
                                  ByteOffset(std::uint64_t{startIndex} * 2), baseVertex);
  CheckErrors("DrawIndexedPrimitive");
  return GfxResult::Ok;
}

GfxResult GlDevice::CreateEffect(const EffectDesc& desc, GfxEffect** effect, std::string* errors) {
  const GfxResult result = HeadlessDevice::CreateEffect(desc, effect, errors);
  if (Failed(result) || !Drawing()) {
    return result;
  }
  Activate();
  GlEffectPrograms programs;
  std::string log;
  const bool built = programs.Build(gl_, desc, log);
  // Build is not given program_, so the tracked program is put back to none here.
  program_ = 0;
  CheckErrors("CreateEffect");
  // The base has already made the effect, so it is released and the caller's pointer cleared
  // before the failure is returned.
  if (!built) {
    (*effect)->Release();
    *effect = nullptr;
    if (errors != nullptr) {
      *errors = log;
    }
    return GfxResult::InvalidData;
  }
  // Kept under the effect's id, which is where ApplyEffect looks for the programs.
  effects_.emplace(static_cast<HeadlessEffect*>(*effect)->Id(), std::move(programs));
  return GfxResult::Ok;
}

// Gives one word per pixel, top row first, since row 0 of an image is its top. For R32F and depth
// the words hold the bits of a float, so 1.0 reads as 0x3F800000.
GfxResult GlDevice::ReadBack(GfxSurface* surface, std::vector<std::uint32_t>* words) {
  auto* mine = dynamic_cast<HeadlessSurface*>(surface);
  // A surface of another device is refused, since images_ holds only what belongs to this one.
  if (words == nullptr || mine == nullptr || mine->Owner() != this || !Drawing()) {
    return GfxResult::InvalidCall;
  }
  Activate();
  const Image& image = ImageOf(*mine);
  const bool depth = IsDepth(image.format);
  BindFramebuffer(GL_READ_FRAMEBUFFER, read_.name);
  if (depth) {
    AttachDepth(read_, GL_READ_FRAMEBUFFER, &image);
    // With no colour image attached, a read buffer that named one would leave the framebuffer
    // incomplete.
    gl_.ReadBuffer(GL_NONE);
  } else {
    Attach(read_, GL_READ_FRAMEBUFFER, 0, &image);
    gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
  }
  // The width is widened before the product is taken, so a large image does not wrap at 32 bits
  // where size_t is wider.
  words->assign(std::size_t{image.width} * image.height, 0);
  const GLsizei w = static_cast<GLsizei>(image.width);
  const GLsizei h = static_cast<GLsizei>(image.height);
  switch (image.format) {
  case Format::R32F:
    gl_.ReadPixels(0, 0, w, h, GL_RED, GL_FLOAT, words->data());
    break;
  case Format::D24S8:
    gl_.ReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, words->data());
    break;
  default:
    gl_.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words->data());
    if (image.format == Format::X8R8G8B8) {
      // ReadPixels does not apply the texture's swizzle, so alpha is set here: 0x00336699 becomes
      // 0xFF336699.
      for (std::uint32_t& word : *words) {
        word |= 0xFF000000u;
      }
    }
    break;
  }
  if (depth) {
    AttachDepth(read_, GL_READ_FRAMEBUFFER, nullptr);
  } else {
    Attach(read_, GL_READ_FRAMEBUFFER, 0, nullptr);
  }
  BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
  CheckErrors("ReadBack");
  return GfxResult::Ok;
}

} // namespace plat::gfx
