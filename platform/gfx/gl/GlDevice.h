#pragma once

#include "platform/gfx/gl/GlApi.h"
#include "platform/gfx/gl/GlConventions.h"
#include "platform/gfx/gl/GlEffectPrograms.h"
#include "platform/gfx/headless/HeadlessDevice.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Window;

namespace plat {
class SdlWindow;
} // namespace plat

namespace plat::gfx {

class HeadlessSurface;
class HeadlessTexture;

struct GlOptions {
  // A debug context: GL's error messages are kept, and every call that reaches GL ends
  // with a look for GL errors (DebugErrors).
  bool debug = false;
};

// The device that draws with OpenGL 3.3 into an SDL window.
//
// Every call is first the headless device's, with its checks and results: GL only ever
// sees a call that device accepted, and its objects, bindings, states, lost device and
// test controls are the headless device's own. What GL holds for an object (textures,
// renderbuffers, buffers, programs) is made when a draw, clear or read first needs it
// and deleted with the object; the conventions that tie the two together are those of
// GlConventions.h.
//
// A draw that samples a texture bound as one of its own targets (or as its depth)
// samples a copy taken just before the draw: in GL such a feedback loop is undefined.
//
// Draws are not written down (SetRecording turns that back on for a test).
class GlDevice final : public HeadlessDevice {
public:
  // Takes over `context`, an OpenGL context of `window` current on this thread, whose
  // entry points `gl` holds. `params` must already be valid. When the window closes
  // before the device goes, the device lets go of GL there and then, and from then on
  // keeps only the headless device's part (its calls answer as before, nothing shows).
  GlDevice(const PresentParams& params, SdlWindow* window, void* context, const GlApi& gl,
           const GlOptions& options);

  GfxResult Reset(const PresentParams& params) override;
  GfxResult Present() override;
  GfxResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override;
  GfxResult DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                 std::uint32_t numVertices, std::uint32_t startIndex,
                                 std::uint32_t primitiveCount) override;
  GfxResult CreateEffect(const EffectDesc& desc, GfxEffect** effect, std::string* errors = nullptr) override;

  // For tests.
  // The pixels of a target, the back buffer or a depth-stencil surface, row by row from
  // the top: ARGB words for colour formats (alpha 0xFF for X8R8G8B8), the bits of the
  // float for R32F, the depth as the bits of a float for D24S8.
  GfxResult ReadBack(GfxSurface* surface, std::vector<std::uint32_t>* words);
  // GL's error messages and errors since creation (debug contexts only).
  const std::vector<std::string>& DebugErrors() const { return debugErrors_; }
  // Attachments of the device's framebuffers that name no live image.
  std::size_t StaleAttachmentCount();
  // GL_RENDERER, GL_VERSION.
  std::string Describe() const;

private:
  struct Image {
    GLuint texture = 0;
    GLuint renderbuffer = 0;
    Format format = Format::Unknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  // A framebuffer and the images attached to it, so that a destroyed image is taken
  // off every framebuffer before GL can give its name to another.
  struct Framebuffer {
    GLuint name = 0;
    std::array<GLuint, kMaxRenderTargets> color{};
    GLuint depthTexture = 0;
    GLuint depthRenderbuffer = 0;
    std::array<GLenum, kMaxRenderTargets> drawBuffers{GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE}; // GL's first
    // The targets and depth (object numbers) it was last attached for.
    std::array<std::uint32_t, kMaxRenderTargets + 1> surfaces{};
  };

  ~GlDevice() override;

  void ObjectDestroyed(const HeadlessResource& object) override;
  void BufferWritten(const HeadlessResource& buffer, std::span<const std::uint8_t> bytes,
                     std::uint32_t offset, std::uint32_t size) override;

  // Whether GL is there to draw with (until the window closes).
  bool Drawing() const { return context_ != nullptr; }
  void LetGoOfGl();
  void Activate() const;
  void ApplySwapInterval();
  void CheckErrors(const char* where) {
    if (options_.debug) {
      TakeErrors(where);
    }
  }
  void TakeErrors(const char* where);
  static void APIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                      const GLchar* message, const void* self);

  Image MakeImage(Format format, std::uint32_t width, std::uint32_t height, bool renderbuffer,
                  bool sampledFromData);
  void DeleteImage(const Image& image);
  // The 1 x 1 white texture a texture parameter without a texture samples.
  void MakePlainTexture();
  Image& ImageOf(const HeadlessSurface& surface);
  Image& ImageOf(const HeadlessTexture& texture);
  GLuint BufferOf(std::uint32_t id, std::span<const std::uint8_t> bytes);

  // GL's bindings through what was last given, so that a binding already in place is
  // not sent again (a lookup of the name inside GL, each time).
  void BindFramebuffer(GLenum target, GLuint name);
  void BindTextureUnit(std::uint32_t unit, GLuint name);
  // GL unbinds a deleted texture from every unit: its name may come back for another.
  void ForgetTextureUnits(GLuint name);

  void Attach(Framebuffer& fb, GLenum target, std::uint32_t slot, const Image* image);
  void AttachDepth(Framebuffer& fb, GLenum target, const Image* image);
  static bool Holds(const Framebuffer& fb, const Image& image);
  void Detach(const Image& image);
  // What a draw needs in GL before it goes: each checks inline whether anything changed
  // since the draw before (most draws change none of it) and sends what did.
  void BindTargets() {
    // The same surfaces as last time are attached already: every change to draw_'s
    // attachments comes through here, or through a release, which starts again.
    if (!targetsValid_ || targetsBindings_ != BindingCount()) {
      AttachTargets();
    }
    if (drawFramebuffer_ != draw_.name || readFramebuffer_ != draw_.name) {
      BindFramebuffer(GL_FRAMEBUFFER, draw_.name);
    }
  }
  void AttachTargets();
  void ApplyStates() {
    if (!statesValid_ || statesCount_ != StateCount()) {
      SendStates();
    }
  }
  void SendStates();
  void ApplyEffect();
  // The GL names of the effect's textures, unit by unit, in unitNames_ (images made, and
  // copies of bound targets taken, on the way); while the same textures stay committed
  // and nothing is bound or released, the names found before hold.
  bool TexturesStillResolved(const HeadlessEffect& effect, const std::vector<std::size_t>& params) const;
  void ResolveTextures(const HeadlessEffect& effect, const std::vector<std::size_t>& params);
  GLuint SampledCopy(std::uint32_t textureId, const Image& source);
  void ApplyVertexInput() {
    if (!vertexInputValid_ || vertexInputBindings_ != BindingCount()) {
      SendVertexInput();
    }
  }
  void SendVertexInput();
  // After a buffer is deleted: GL takes it off every binding, and may give its name to
  // the next.
  void ForgetVertexInput();

  SdlWindow* owner_;
  SDL_Window* window_;
  void* context_;
  GlApi gl_;
  GlOptions options_;
  std::vector<std::string> debugErrors_;

  std::unordered_map<std::uint32_t, Image> images_; // by texture or surface number
  std::unordered_map<std::uint32_t, Image> copies_; // by texture number
  std::unordered_map<std::uint32_t, GLuint> buffers_;
  std::unordered_map<std::uint32_t, GlEffectPrograms> effects_;

  Framebuffer draw_; // the bound targets
  // Framebuffers attached for targets bound before, kept as they are: binding one again
  // costs GL less than attaching its images again, after which it looks the whole
  // framebuffer over. The oldest is attached afresh once there are this many.
  static constexpr std::size_t kSpareFramebuffers = 15;
  std::vector<Framebuffer> spare_;
  Framebuffer copy_; // the copy a feedback draw samples, attached only while copying
  Framebuffer read_; // what Present and ReadBack read, attached only while reading
  GLuint vertexArray_ = 0;
  GLuint plainTexture_ = 0;
  GLuint program_ = 0;

  // What GL has bound (kUnknown: not known, sent whatever it is). Every call of ours
  // that binds goes through these, and no one else draws with this context.
  static constexpr GLuint kUnknown = 0xFFFFFFFFu;
  GLuint drawFramebuffer_ = kUnknown;
  GLuint readFramebuffer_ = kUnknown;
  std::uint32_t activeUnit_ = kUnknown;
  std::array<GLuint, 16> unitTextures_; // set to kUnknown at creation
  // Whether draw_ holds the bound targets and depth, as of the binding count given.
  bool targetsValid_ = false;
  std::uint64_t targetsBindings_ = 0; // the device's binding count when they were attached
  // The effect of the last draw and its programs, found without a lookup.
  std::uint32_t lastEffect_ = 0;
  GlEffectPrograms* lastPrograms_ = nullptr;
  std::vector<GLuint> unitNames_;               // by unit, of the last draw's effect
  std::vector<std::uint32_t> resolvedTextures_; // the committed texture numbers they were found for
  bool texturesResolved_ = false;
  std::uint64_t resolvedBindings_ = 0; // the device's binding count then

  // What GL was last given, so that unchanged state is not sent again.
  bool statesValid_ = false;
  std::uint64_t statesCount_ = 0; // the device's state count when they were sent
  std::array<std::uint32_t, kRenderStateCount> states_{};
  Viewport viewport_;
  bool vertexInputValid_ = false;
  std::uint64_t vertexInputBindings_ = 0; // the device's binding count when it was sent
  std::array<std::uint32_t, 2 + 3 * kMaxStreams> vertexInput_{};
  std::uint32_t enabledAttributes_ = 0;
  // What each attribute location was last pointed at, and the array and element buffers
  // bound (kUnknown: not known).
  struct AttributeSource {
    GLuint buffer = kUnknown;
    gl::AttributeFormat format{};
    GLsizei stride = 0;
    std::uint64_t offset = 0;
    bool operator==(const AttributeSource&) const = default;
  };
  std::array<AttributeSource, gl::kAttributeLocations> attributes_{};
  GLuint arrayBuffer_ = kUnknown;
  GLuint elementBuffer_ = kUnknown;
};

} // namespace plat::gfx
