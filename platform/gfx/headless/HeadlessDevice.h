#pragma once

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/headless/DrawRecord.h"
#include "platform/gfx/headless/HeadlessBuffer.h"
#include "platform/gfx/headless/HeadlessResource.h"
#include "platform/gfx/headless/HeadlessSurface.h"
#include "platform/gfx/headless/HeadlessVertexDeclaration.h"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat::gfx {

class HeadlessEffect;

// The calls a test can make fail (HeadlessDevice::FailNext).
enum class GfxCall : std::uint8_t {
  Reset,
  Present,
  CreateVertexBuffer,
  CreateIndexBuffer,
  CreateVertexDeclaration,
  CreateTexture, // also textures made from data (loaded files)
  CreateDepthStencilSurface,
  CreateEffect,
  Lock, // vertex and index buffers
  DrawIndexedPrimitive,
};

// The device without a GPU: it keeps every object and state, checks every call as a
// strict driver would, and writes down each clear and draw with everything bound and
// the effect's committed parameters. A test can make calls fail and lose the device.
// Main thread only, like the renderer that uses it.
//
// A backend that draws for real builds on it: it makes each call here first, so that
// it only ever sees calls this device accepted, and hears through the hooks below what
// happened to the objects.
class HeadlessDevice : public GfxDevice {
public:
  // `params` must already be valid (HeadlessSystem checks them).
  explicit HeadlessDevice(const PresentParams& params);

  // GfxDevice.
  GfxResult TestCooperativeLevel() override;
  GfxResult Reset(const PresentParams& params) override;
  GfxResult Present() override;
  GfxResult BeginScene() override;
  GfxResult EndScene() override;
  GfxResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override;
  GfxResult SetRenderState(RenderState state, std::uint32_t value) override;
  GfxResult GetRenderState(RenderState state, std::uint32_t* value) const override;
  GfxResult SetViewport(const Viewport& viewport) override;
  GfxResult GetViewport(Viewport* viewport) const override;
  GfxResult CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, Pool pool,
                               GfxVertexBuffer** buffer) override;
  GfxResult CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                              GfxIndexBuffer** buffer) override;
  GfxResult CreateVertexDeclaration(std::span<const VertexElement> elements,
                                    GfxVertexDeclaration** declaration) override;
  GfxResult SetVertexDeclaration(GfxVertexDeclaration* declaration) override;
  GfxResult SetStreamSource(std::uint32_t stream, GfxVertexBuffer* buffer, std::uint32_t offset,
                            std::uint32_t stride) override;
  GfxResult SetIndices(GfxIndexBuffer* buffer) override;
  GfxResult DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                 std::uint32_t numVertices, std::uint32_t startIndex,
                                 std::uint32_t primitiveCount) override;
  GfxResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                          std::uint32_t usage, Format format, Pool pool, GfxTexture** texture) override;
  GfxResult CreateTextureWithData(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                  std::span<const std::uint32_t> pixels, std::string_view name,
                                  GfxTexture** texture) override;
  GfxResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format, bool discard,
                                      GfxSurface** surface) override;
  GfxResult SetRenderTarget(std::uint32_t index, GfxSurface* surface) override;
  GfxResult GetRenderTarget(std::uint32_t index, GfxSurface** surface) override;
  GfxResult SetDepthStencilSurface(GfxSurface* surface) override;
  GfxResult GetDepthStencilSurface(GfxSurface** surface) override;
  GfxResult CreateEffect(const EffectDesc& desc, GfxEffect** effect, std::string* errors = nullptr) override;

  // For tests.
  // The next `times` calls of `call` fail with `result` (before any other check), once
  // `after` calls of it have gone ahead as usual: one object of a batch made in order
  // can be refused alone.
  void FailNext(GfxCall call, GfxResult result, std::uint32_t times = 1, std::uint32_t after = 0);
  // The device is lost: TestCooperativeLevel says DeviceLost until AllowReset.
  void LoseDevice();
  // A lost device may now be reset: TestCooperativeLevel says DeviceNotReset.
  void AllowReset();
  const PresentParams& Params() const { return params_; }
  std::span<const DrawRecord> Draws() const { return draws_; }
  std::span<const ClearRecord> Clears() const { return clears_; }
  std::uint32_t PresentCount() const { return presents_; }
  std::uint32_t ResetCount() const { return resets_; }
  void ClearRecords();
  // Whether clears and draws are written down (they are from creation on); a device
  // that runs for long turns it off.
  void SetRecording(bool on) { recording_ = on; }
  bool Recording() const { return recording_; }
  // Live objects made by the device (parts of textures not counted), optionally of one pool.
  std::size_t LiveObjectCount(std::optional<Pool> pool = std::nullopt) const;
  // The labels of the live default-pool objects that would make a Reset fail.
  std::vector<std::string> ObjectsBlockingReset() const;
  // A live object by its number, or null.
  HeadlessResource* FindObject(std::uint32_t id) const;

  // For the headless objects.
  std::uint32_t NextObjectId() { return nextId_++; }
  void Track(HeadlessResource* object);
  void Untrack(HeadlessResource* object);
  std::optional<GfxResult> TakeFailure(GfxCall call) {
    // Every draw asks; outside the tests that arm failures there are none to look up.
    return failures_.empty() ? std::nullopt : TakeSetFailure(call);
  }
  // An effect pass starts (false when another effect's pass is in progress) or ends.
  bool BeginEffectPass(HeadlessEffect* effect) {
    if (activeEffect_ != nullptr) {
      return false;
    }
    activeEffect_ = effect;
    return true;
  }
  void EndEffectPass(HeadlessEffect* effect) {
    if (activeEffect_ == effect) {
      activeEffect_ = nullptr;
    }
  }
  // A buffer of the device was locked or unlocked: what a draw read of it may be stale.
  void BufferChanged() { ++bufferChanges_; }

  // Hooks for a backend built on this device; here they do nothing.
  // A tracked object is being destroyed (only its HeadlessResource part is left).
  virtual void ObjectDestroyed(const HeadlessResource& object) { (void)object; }
  // `size` bytes from `offset` of a buffer were written and unlocked.
  virtual void BufferWritten(const HeadlessResource& buffer, std::span<const std::uint8_t> bytes,
                             std::uint32_t offset, std::uint32_t size) {
    (void)buffer, (void)bytes, (void)offset, (void)size;
  }

protected:
  struct Stream {
    GfxRef<HeadlessVertexBuffer> buffer;
    std::uint32_t offset = 0;
    std::uint32_t stride = 0;
  };

  ~HeadlessDevice() override;

  // What is bound now, for a backend built on this device.
  bool Lost() const { return cooperation_ != Cooperation::Ok; }
  HeadlessSurface* BackBufferSurface() const { return backBuffer_.Get(); }
  HeadlessSurface* BoundTarget(std::uint32_t index) const { return targets_[index].Get(); }
  HeadlessSurface* BoundDepthStencil() const { return depth_.Get(); }
  HeadlessVertexDeclaration* BoundDeclaration() const { return declaration_.Get(); }
  const Stream& BoundStream(std::uint32_t stream) const { return streams_[stream]; }
  HeadlessIndexBuffer* BoundIndices() const { return indices_.Get(); }
  std::uint32_t StateValue(RenderState state) const { return states_[static_cast<std::uint32_t>(state)]; }
  const Viewport& CurrentViewport() const { return viewport_; }
  HeadlessEffect* ActiveEffect() const { return activeEffect_; }
  // Grows with every change of a target, depth, declaration, stream or indices: while it
  // stays the same, so do they.
  std::uint64_t BindingCount() const { return bindings_; }
  // The same for the render states and the viewport.
  std::uint64_t StateCount() const { return stateChanges_; }
  // Whether the surface is bound as a target or as the depth-stencil surface.
  bool IsBound(std::uint32_t surfaceId) const;

private:
  enum class Cooperation { Ok, Lost, NotReset };

  void MakeSwapChain();
  void ResetState();
  void UnbindAll();
  // The bound targets and depth agree in size (a clear or a draw may go ahead).
  bool TargetsConsistent() const;
  std::optional<GfxResult> TakeSetFailure(GfxCall call);
  // Every draw but one that passed before on a device that writes nothing down.
  [[gnu::noinline]] GfxResult DrawChecked(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                          std::uint32_t numVertices, std::uint32_t startIndex,
                                          std::uint32_t primitiveCount);
  // Out of line, so that a draw that passed before needs none of their registers.
  [[gnu::noinline]] GfxResult CheckDraw(std::int32_t baseVertex, std::uint32_t minIndex,
                                        std::uint32_t numVertices, std::uint32_t startIndex,
                                        std::uint32_t primitiveCount);
  [[gnu::noinline]] void RecordDraw(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                    std::uint32_t numVertices, std::uint32_t startIndex,
                                    std::uint32_t primitiveCount);

  // What a draw's checks take from the bound objects alone (their sizes, strides and
  // the declaration's extents, none of which changes while they stay bound), worked out
  // again only after a binding changed: a run of draws with the same bindings checks
  // just what can change between them (locks, indices, the call's own numbers).
  struct BoundShape {
    std::uint64_t bindings = 0; // the binding count it was worked out at
    bool targetsConsistent = false;
    bool streamsBound = false;     // every stream the declaration reads has a buffer wide enough
    std::uint32_t readStreams = 0; // bit s: the declaration reads stream s
    std::uint64_t capacity = 0;    // whole vertices every read stream can give
  };
  const BoundShape& Shape();
  // Binding again the object already bound is no change: the particles bind the same
  // quad for each of their draws.
  void Rebound() { ++bindings_; }

  // The last draw that passed its checks: the same call again, with nothing bound,
  // locked or unlocked since, passes them again without looking at each.
  struct PassedDraw {
    std::uint64_t bindings = 0;
    std::uint64_t bufferChanges = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t minIndex = 0;
    std::uint32_t numVertices = 0;
    std::uint32_t startIndex = 0;
    std::uint32_t primitiveCount = 0;
    bool operator==(const PassedDraw&) const = default;
  };

  PresentParams params_;
  Cooperation cooperation_ = Cooperation::Ok;
  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, HeadlessResource*> live_;

  GfxRef<HeadlessSurface> backBuffer_;
  GfxRef<HeadlessSurface> autoDepth_;
  std::array<GfxRef<HeadlessSurface>, kMaxRenderTargets> targets_;
  GfxRef<HeadlessSurface> depth_;
  GfxRef<HeadlessVertexDeclaration> declaration_;
  std::array<Stream, kMaxStreams> streams_;
  GfxRef<HeadlessIndexBuffer> indices_;
  std::array<std::uint32_t, kRenderStateCount> states_{};
  Viewport viewport_;
  bool inScene_ = false;
  HeadlessEffect* activeEffect_ = nullptr;
  std::uint64_t bindings_ = 1; // grows with every change of a target, depth, declaration, stream or indices
  BoundShape shape_;
  std::uint64_t stateChanges_ = 1; // grows with every change of a render state or the viewport
  std::uint64_t bufferChanges_ = 0;
  PassedDraw passed_; // bindings 0: none yet

  struct ArmedFailure {
    GfxResult result = GfxResult::Ok;
    std::uint32_t times = 0;
    std::uint32_t after = 0; // calls still to go ahead before the failures
  };
  std::map<GfxCall, ArmedFailure> failures_;
  std::vector<DrawRecord> draws_;
  std::vector<ClearRecord> clears_;
  std::uint32_t presents_ = 0;
  std::uint32_t resets_ = 0;
  bool recording_ = true;
};

// Whether present parameters describe a device the headless backend can make:
// InvalidCall for contradictory values, NotAvailable for formats it does not offer.
GfxResult CheckPresentParams(const PresentParams& params);

} // namespace plat::gfx
