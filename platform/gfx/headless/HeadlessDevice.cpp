/*
 * Stands in for a graphics device without drawing a pixel: it creates resources, tracks what is
 * bound, judges each call as a real driver would and, when recording, writes clears and draws
 * down. Creation calls validate their arguments and hand out objects tied to this device, and the
 * setters accept only such objects. Binding changes go with Rebound(), so the checks cached in
 * shape_ and passed_ hold only while bindings_ stays the same. Draws need an open scene, an active
 * effect and consistent bindings. A lost device needs AllowReset() and then a successful Reset(),
 * and armed failures make chosen calls fail on demand.
 */
#include "platform/gfx/headless/HeadlessDevice.h"

#include "platform/gfx/EffectDesc.h"
#include "platform/gfx/headless/HeadlessEffect.h"
#include "platform/gfx/headless/HeadlessTexture.h"

#include <algorithm>
#include <set>
#include <type_traits>
#include <typeinfo>

namespace plat::gfx {
namespace {

// Larger requests fail as a real device without the memory would, rather than
// allocating whatever size a caller computed.
constexpr std::uint32_t kMaxSurfaceSize = 8192;
// This is 67,108,864 bytes; a buffer of exactly that size is still accepted, and one byte more
// gives OutOfVideoMemory.
constexpr std::uint32_t kMaxBufferBytes = 64u * 1024 * 1024;
constexpr std::size_t kMaxDeclarationElements = 32;

bool SizeOk(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxSurfaceSize && height <= kMaxSurfaceSize;
}

bool IsColorFormat(Format f) {
  return f == Format::A8R8G8B8 || f == Format::X8R8G8B8 || f == Format::R32F;
}

// A headless object of kind T made by `device`, or null (another backend's object,
// another device's, or an orphan). T is final, so its exact type tells what a
// dynamic_cast would, without the cast's walk of the hierarchy at every call.
template <class T, class I> T* Mine(const HeadlessDevice* device, I* object) {
  // Comparing typeid matches the exact type only, so an object of a class derived from T would be
  // refused. Keeping T final rules that case out.
  static_assert(std::is_final_v<T>);
  // The null test has to come first, because typeid on a dereferenced null pointer throws.
  if (object == nullptr || typeid(*object) != typeid(T)) {
    return nullptr;
  }
  T* const mine = static_cast<T*>(object);
  return mine->Owner() == device ? mine : nullptr;
}

// Id 0 stands for an empty slot in the records, and IsBound() relies on that by never matching 0.
std::uint32_t IdOf(const HeadlessResource* r) {
  return r != nullptr ? r->Id() : 0;
}

// Tells whether a value is legal for a state. A state without a case here falls through to false,
// so a new RenderState is refused by SetRenderState() until it gets a case.
bool RenderStateValueOk(RenderState state, std::uint32_t value) {
  switch (state) {
  case RenderState::ZEnable:
  case RenderState::ZWriteEnable:
  case RenderState::AlphaBlendEnable:
    return value <= 1;
  case RenderState::SrcBlend:
  case RenderState::DestBlend:
    return value >= RenderValue(Blend::Zero) && value <= RenderValue(Blend::InvSrcAlpha);
  case RenderState::CullMode:
    return value >= RenderValue(Cull::None) && value <= RenderValue(Cull::CounterClockwise);
  case RenderState::ColorWriteEnable:
    return value <= kColorWriteAll;
  }
  return false;
}

} // namespace

// Checks run in a fixed order, and the first that fails decides the result. InvalidCall means the
// parameters contradict the rules, while NotAvailable means a well-formed request for a format
// this device does not offer. Nothing is changed, so Reset() can call this before it touches any
// state.
GfxResult CheckPresentParams(const PresentParams& p) {
  // A back buffer count of 0 passes, as do 1 to 3.
  if (!SizeOk(p.backBufferWidth, p.backBufferHeight) || p.backBufferCount > 3) {
    return GfxResult::InvalidCall;
  }
  switch (p.backBufferFormat) {
  // Only a windowed device may leave the format open; MakeSwapChain() then picks X8R8G8B8.
  case Format::Unknown:
    if (!p.windowed) {
      return GfxResult::InvalidCall;
    }
    break;
  case Format::X8R8G8B8:
  case Format::A8R8G8B8:
    break;
  default:
    return GfxResult::NotAvailable;
  }
  if (p.windowed && p.refreshRate != 0) {
    return GfxResult::InvalidCall;
  }
  // The depth format matters only when automatic depth is asked for. With it on, Unknown is a
  // contradiction and gives InvalidCall, and a real format other than D24S8 gives NotAvailable.
  if (p.enableAutoDepthStencil && p.autoDepthStencilFormat != Format::D24S8) {
    return p.autoDepthStencilFormat == Format::Unknown ? GfxResult::InvalidCall : GfxResult::NotAvailable;
  }
  if (p.presentationInterval != PresentInterval::Default &&
      p.presentationInterval != PresentInterval::Immediate) {
    return GfxResult::InvalidCall;
  }
  return GfxResult::Ok;
}

// The parameters are not checked here, so the caller has to have run them through
// CheckPresentParams(). The swap chain comes first because ResetState() binds the surfaces it
// makes.
HeadlessDevice::HeadlessDevice(const PresentParams& params) : params_(params) {
  MakeSwapChain();
  ResetState();
}

// The device drops its own references before the loop, so that the objects left in live_ are those
// somebody else still holds.
HeadlessDevice::~HeadlessDevice() {
  UnbindAll();
  backBuffer_.Reset();
  autoDepth_.Reset();
  // What the application still holds outlives the device and fails every call.
  for (auto& [id, object] : live_) {
    object->Orphan();
  }
}

// Builds the surfaces from params_, so Reset() has to store the new parameters before calling
// this. The new surfaces are not bound yet; ResetState() does that.
void HeadlessDevice::MakeSwapChain() {
  const Format format =
      params_.backBufferFormat == Format::Unknown ? Format::X8R8G8B8 : params_.backBufferFormat;
  backBuffer_ = GfxRef<HeadlessSurface>::Adopt(
      new HeadlessSurface(this,
                          SurfaceDesc{format, kUsageRenderTarget, Pool::Default, params_.backBufferWidth,
                                      params_.backBufferHeight},
                          "back buffer"));
  // Dropped before the test, so that a reset which turns automatic depth off does not keep the
  // earlier depth buffer.
  autoDepth_.Reset();
  if (params_.enableAutoDepthStencil) {
    autoDepth_ = GfxRef<HeadlessSurface>::Adopt(
        new HeadlessSurface(this,
                            SurfaceDesc{params_.autoDepthStencilFormat, kUsageDepthStencil, Pool::Default,
                                        params_.backBufferWidth, params_.backBufferHeight},
                            "depth buffer"));
  }
}

// Brings bindings, render states, viewport and scene flag to their defaults, for a new device and
// after a successful reset. Armed failures, records and the present count are left alone.
void HeadlessDevice::ResetState() {
  UnbindAll();
  targets_[0] = backBuffer_;
  depth_ = autoDepth_;
  // UnbindAll() has already called this, but target 0 and the depth surface were bound after that,
  // and results cached for the empty bindings must not be used for these.
  Rebound();
  // Depth testing starts on only if the device made its own depth buffer.
  states_[static_cast<std::uint32_t>(RenderState::ZEnable)] = params_.enableAutoDepthStencil ? 1 : 0;
  states_[static_cast<std::uint32_t>(RenderState::ZWriteEnable)] = 1;
  states_[static_cast<std::uint32_t>(RenderState::AlphaBlendEnable)] = 0;
  states_[static_cast<std::uint32_t>(RenderState::SrcBlend)] = RenderValue(Blend::One);
  states_[static_cast<std::uint32_t>(RenderState::DestBlend)] = RenderValue(Blend::Zero);
  states_[static_cast<std::uint32_t>(RenderState::CullMode)] = RenderValue(Cull::CounterClockwise);
  states_[static_cast<std::uint32_t>(RenderState::ColorWriteEnable)] = kColorWriteAll;
  viewport_ = Viewport{0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f};
  // The states are written directly and not through SetRenderState(), so the whole return to
  // defaults counts as one change.
  ++stateChanges_;
  // A scene left open before the reset is closed by it, and the caller has to call BeginScene()
  // again before drawing.
  inScene_ = false;
}

// Releases targets, depth surface, declaration, streams and indices, but leaves render states and
// viewport as they were. Without target 0, TargetsConsistent() is false, so clears and draws are
// refused on a device that is not lost.
void HeadlessDevice::UnbindAll() {
  Rebound();
  for (auto& t : targets_) {
    t.Reset();
  }
  depth_.Reset();
  declaration_.Reset();
  for (auto& s : streams_) {
    s = Stream{};
  }
  indices_.Reset();
}

// --- Cooperation, reset, present -------------------------------------------------

GfxResult HeadlessDevice::TestCooperativeLevel() {
  switch (cooperation_) {
  case Cooperation::Ok:
    return GfxResult::Ok;
  case Cooperation::Lost:
    return GfxResult::DeviceLost;
  case Cooperation::NotReset:
    return GfxResult::DeviceNotReset;
  }
  return GfxResult::DriverError;
}

// Lists the labels of Default-pool objects that somebody besides the device still refers to.
// Managed objects survive a reset and are skipped. For example, the back buffer bound as target 0
// accounts for two of the device's references, backBuffer_ and targets_[0]; if a caller keeps the
// pointer from GetRenderTarget(), the count is three and the back buffer blocks.
std::vector<std::string> HeadlessDevice::ObjectsBlockingReset() const {
  std::vector<std::string> blocking;
  for (const auto& entry : live_) {
    const HeadlessResource* object = entry.second;
    if (object->ResourcePool() != Pool::Default) {
      continue;
    }
    // The references the device itself holds do not count.
    std::uint32_t own = 0;
    const auto holds = [&](const GfxRef<HeadlessSurface>& s) {
      if (!s) {
        return false;
      }
      if (s.Get() == object) {
        return true;
      }
      // A bound surface may belong to a texture, and then the binding counts as the device's own
      // hold on that texture too. The cast brings both pointers to the same base type before they
      // are compared.
      const HeadlessTexture* t = s->Texture();
      return t != nullptr && static_cast<const HeadlessResource*>(t) == object;
    };
    for (const auto& t : targets_) {
      own += holds(t) ? 1 : 0;
    }
    own += holds(depth_) ? 1 : 0;
    own += holds(backBuffer_) ? 1 : 0;
    own += holds(autoDepth_) ? 1 : 0;
    // Labels are not unique: CreateTexture() names every render target alike, so the same text can
    // appear more than once.
    if (object->References() > own) {
      blocking.push_back(object->Label());
    }
  }
  return blocking;
}

// Success replaces the swap chain and restores the defaults. The order of the tests decides what a
// failed reset leaves behind: wrong parameters change nothing, a lost device stays lost, and
// blocking objects strip the bindings.
GfxResult HeadlessDevice::Reset(const PresentParams& params) {
  if (const auto failure = TakeFailure(GfxCall::Reset)) {
    // A failure armed by FailNext() leaves a working device waiting for a reset. A lost one stays
    // Lost, so AllowReset() is still needed.
    if (cooperation_ == Cooperation::Ok) {
      cooperation_ = Cooperation::NotReset;
    }
    return *failure;
  }
  if (const GfxResult check = CheckPresentParams(params); Failed(check)) {
    return check;
  }
  // Lost is left only through AllowReset(); until then even correct parameters are refused.
  if (cooperation_ == Cooperation::Lost) {
    return GfxResult::DeviceLost;
  }
  if (!ObjectsBlockingReset().empty() || activeEffect_ != nullptr) {
    // As a driver does: the failed reset leaves the device waiting for a good one.
    UnbindAll();
    cooperation_ = Cooperation::NotReset;
    return GfxResult::InvalidCall;
  }
  // MakeSwapChain() reads params_ and ResetState() binds what it makes, so these three steps must
  // keep their order.
  params_ = params;
  MakeSwapChain();
  ResetState();
  cooperation_ = Cooperation::Ok;
  ++resets_;
  return GfxResult::Ok;
}

// A successful present moves presents_ on, which is the frame number stamped on clear and draw
// records. A failed one does not, so records made after it still belong to the same frame.
GfxResult HeadlessDevice::Present() {
  if (const auto failure = TakeFailure(GfxCall::Present)) {
    return *failure;
  }
  if (Lost()) {
    return GfxResult::DeviceLost;
  }
  // The scene has to be closed with EndScene() before the frame can be presented.
  if (inScene_) {
    return GfxResult::InvalidCall;
  }
  ++presents_;
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::BeginScene() {
  // Scenes do not nest. A second BeginScene() fails and leaves the first scene open, so one
  // EndScene() still closes it.
  if (inScene_) {
    return GfxResult::InvalidCall;
  }
  inScene_ = true;
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::EndScene() {
  if (!inScene_) {
    return GfxResult::InvalidCall;
  }
  inScene_ = false;
  return GfxResult::Ok;
}

// Every further target must match target 0 in size exactly, while the depth surface may be larger
// but not smaller. With a 640 by 480 target, a 1024 by 1024 depth surface passes and a 512 by 512
// one fails on its width. Formats are not compared.
bool HeadlessDevice::TargetsConsistent() const {
  const HeadlessSurface* t0 = targets_[0].Get();
  if (t0 == nullptr) {
    return false;
  }
  const SurfaceDesc d0 = t0->GetDesc();
  for (std::uint32_t i = 1; i < kMaxRenderTargets; ++i) {
    if (targets_[i]) {
      const SurfaceDesc d = targets_[i]->GetDesc();
      if (d.width != d0.width || d.height != d0.height) {
        return false;
      }
    }
  }
  if (depth_) {
    const SurfaceDesc d = depth_->GetDesc();
    if (d.width < d0.width || d.height < d0.height) {
      return false;
    }
  }
  return true;
}

// Validates a clear and, if recording, notes it; no surface contents change. A lost device answers
// Ok before looking at the arguments, so bad flags go unreported then. No open scene is required.
GfxResult HeadlessDevice::Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) {
  if (Lost()) {
    return GfxResult::Ok;
  }
  constexpr std::uint32_t kKnown = kClearTarget | kClearZBuffer | kClearStencil;
  // The depth test is written as a negated range so that NaN, which fails every comparison, is
  // refused too. It applies even when only colour is cleared.
  if (flags == 0 || (flags & ~kKnown) != 0 || !(z >= 0.0f && z <= 1.0f)) {
    return GfxResult::InvalidCall;
  }
  if ((flags & (kClearZBuffer | kClearStencil)) != 0 && !depth_) {
    return GfxResult::InvalidCall;
  }
  if (!TargetsConsistent()) {
    return GfxResult::InvalidCall;
  }
  // Tested after the checks, so that a clear gets the same result whether or not the device
  // records.
  if (!recording_) {
    return GfxResult::Ok;
  }
  ClearRecord record{presents_, flags, color, z, stencil, {}, IdOf(depth_.Get())};
  // The ids are filled in slot by slot, and an empty slot is written as 0.
  for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    record.targetIds[i] = IdOf(targets_[i].Get());
  }
  clears_.push_back(record);
  return GfxResult::Ok;
}

// --- States ------------------------------------------------------------------

GfxResult HeadlessDevice::SetRenderState(RenderState state, std::uint32_t value) {
  // The enumerator serves directly as an index into states_, so the range test guards the array
  // access below.
  if (static_cast<std::uint32_t>(state) >= kRenderStateCount || !RenderStateValueOk(state, value)) {
    return GfxResult::InvalidCall;
  }
  std::uint32_t& current = states_[static_cast<std::uint32_t>(state)];
  // Only a real change is counted; setting a state to the value it already has leaves
  // stateChanges_ alone.
  if (current != value) {
    current = value;
    ++stateChanges_;
  }
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::GetRenderState(RenderState state, std::uint32_t* value) const {
  if (value == nullptr || static_cast<std::uint32_t>(state) >= kRenderStateCount) {
    return GfxResult::InvalidCall;
  }
  *value = states_[static_cast<std::uint32_t>(state)];
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::SetViewport(const Viewport& v) {
  // A refused reset leaves nothing bound, target 0 included, until a reset succeeds.
  if (!targets_[0]) {
    return GfxResult::InvalidCall;
  }
  const SurfaceDesc d = targets_[0]->GetDesc();
  // The extent is compared with the space left rather than by adding, because x plus width could
  // wrap around in 32 bits. On a target 640 wide, x 600 leaves 40, so a width of 100 is refused.
  // The test of x comes first and keeps the subtraction from going below zero. The negated depth
  // test refuses NaN.
  if (v.width == 0 || v.height == 0 || v.x >= d.width || v.y >= d.height || v.width > d.width - v.x ||
      v.height > d.height - v.y || !(v.minZ >= 0.0f && v.minZ <= v.maxZ && v.maxZ <= 1.0f)) {
    return GfxResult::InvalidCall;
  }
  viewport_ = v;
  // Unlike a render state, a viewport counts as a change even if it equals the current one.
  ++stateChanges_;
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::GetViewport(Viewport* viewport) const {
  if (viewport == nullptr) {
    return GfxResult::InvalidCall;
  }
  *viewport = viewport_;
  return GfxResult::Ok;
}

// --- Buffers and declarations --------------------------------------------------

GfxResult HeadlessDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, Pool pool,
                                             GfxVertexBuffer** buffer) {
  // The creation calls share this order. A null out pointer is refused before an armed failure is
  // looked up, so it does not use one up. The out pointer is then cleared, so every later failure
  // leaves it null. An armed failure comes before the argument checks and hides what they would
  // have said.
  if (buffer == nullptr) {
    return GfxResult::InvalidCall;
  }
  *buffer = nullptr;
  if (const auto failure = TakeFailure(GfxCall::CreateVertexBuffer)) {
    return *failure;
  }
  // Write-only is the one usage flag a buffer may carry.
  if (length == 0 || (usage & ~kUsageWriteOnly) != 0 || (pool != Pool::Default && pool != Pool::Managed)) {
    return GfxResult::InvalidCall;
  }
  if (length > kMaxBufferBytes) {
    return GfxResult::OutOfVideoMemory;
  }
  *buffer = new HeadlessVertexBuffer(this, BufferDesc{length, usage, pool, Format::Unknown});
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format,
                                            Pool pool, GfxIndexBuffer** buffer) {
  if (buffer == nullptr) {
    return GfxResult::InvalidCall;
  }
  *buffer = nullptr;
  if (const auto failure = TakeFailure(GfxCall::CreateIndexBuffer)) {
    return *failure;
  }
  // The shortest index buffer holds one 16-bit index, which takes 2 bytes.
  if (length < 2 || format != Format::Index16 || (usage & ~kUsageWriteOnly) != 0 ||
      (pool != Pool::Default && pool != Pool::Managed)) {
    return GfxResult::InvalidCall;
  }
  if (length > kMaxBufferBytes) {
    return GfxResult::OutOfVideoMemory;
  }
  *buffer = new HeadlessIndexBuffer(this, BufferDesc{length, usage, pool, format});
  return GfxResult::Ok;
}

// Accepts between 1 and kMaxDeclarationElements elements in any order, provided that no usage and
// index pair appears twice and no bytes of a stream are claimed twice. Elements of different
// streams may have the same offset.
GfxResult HeadlessDevice::CreateVertexDeclaration(std::span<const VertexElement> elements,
                                                  GfxVertexDeclaration** declaration) {
  if (declaration == nullptr) {
    return GfxResult::InvalidCall;
  }
  *declaration = nullptr;
  if (const auto failure = TakeFailure(GfxCall::CreateVertexDeclaration)) {
    return *failure;
  }
  if (elements.empty() || elements.size() > kMaxDeclarationElements) {
    return GfxResult::InvalidCall;
  }
  std::set<std::pair<DeclUsage, std::uint8_t>> usages;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const VertexElement& e = elements[i];
    // The usage test takes Color as the last enumerator; a usage added after it would be refused
    // here.
    if (e.stream >= kMaxStreams || e.offset % 4 != 0 || DeclTypeSize(e.type) == 0 ||
        static_cast<std::uint8_t>(e.usage) > static_cast<std::uint8_t>(DeclUsage::Color)) {
      return GfxResult::InvalidCall;
    }
    // Texture coordinates may use indices 0 to 7 and colours 0 and 1; every other usage has only
    // index 0.
    const std::uint8_t maxIndex = e.usage == DeclUsage::TexCoord ? 7 : (e.usage == DeclUsage::Color ? 1 : 0);
    if (e.usageIndex > maxIndex || !usages.insert({e.usage, e.usageIndex}).second) {
      return GfxResult::InvalidCall;
    }
    // Two elements of one stream may not share bytes.
    for (std::size_t j = 0; j < i; ++j) {
      // Both ranges are half open, so elements may touch. After a 12-byte element at offset 0, one
      // at offset 12 passes because 12 is not below 12, while one at offset 8 is refused.
      const VertexElement& o = elements[j];
      if (o.stream == e.stream && e.offset < o.offset + DeclTypeSize(o.type) &&
          o.offset < e.offset + DeclTypeSize(e.type)) {
        return GfxResult::InvalidCall;
      }
    }
  }
  *declaration = new HeadlessVertexDeclaration(this, elements);
  return GfxResult::Ok;
}

// What is bound passed these checks and stays this device's own while bound, so the
// same object bound again is accepted and changes nothing, without looking at its type:
// the effects bind the same quad for every particle they draw.
GfxResult HeadlessDevice::SetVertexDeclaration(GfxVertexDeclaration* declaration) {
  if (declaration != nullptr && declaration == static_cast<GfxVertexDeclaration*>(declaration_.Get())) {
    return GfxResult::Ok;
  }
  auto* mine = Mine<HeadlessVertexDeclaration>(this, declaration);
  // Mine() gives null both for a null argument and for an object it refuses. Testing the argument
  // as well tells a request to unbind from an error.
  if (declaration != nullptr && mine == nullptr) {
    return GfxResult::InvalidCall;
  }
  if (mine != declaration_.Get()) {
    declaration_ = GfxRef<HeadlessVertexDeclaration>::Share(mine);
    Rebound();
  }
  return GfxResult::Ok;
}

// Binds a vertex buffer to a stream, or empties the stream when the buffer is null. The stride is
// not compared with the declaration here, since the two may be set in either order; Shape() does
// that when a draw needs it.
GfxResult HeadlessDevice::SetStreamSource(std::uint32_t stream, GfxVertexBuffer* buffer, std::uint32_t offset,
                                          std::uint32_t stride) {
  if (stream >= kMaxStreams) {
    return GfxResult::InvalidCall;
  }
  const Stream& current = streams_[stream];
  if (buffer != nullptr && buffer == static_cast<GfxVertexBuffer*>(current.buffer.Get()) &&
      offset == current.offset && stride == current.stride) {
    return GfxResult::Ok;
  }
  auto* mine = Mine<HeadlessVertexBuffer>(this, buffer);
  // The offset must be a multiple of 4 and fall inside the buffer: with 64 bytes, 60 is accepted
  // and 64 is not.
  if (buffer != nullptr &&
      (mine == nullptr || stride == 0 || offset % 4 != 0 || offset >= mine->GetDesc().length)) {
    return GfxResult::InvalidCall;
  }
  Stream& bound = streams_[stream];
  // Offset and stride mean nothing without a buffer and are stored as 0. Emptying an empty stream
  // with some other stride therefore changes nothing and keeps the cached checks valid.
  const std::uint32_t boundOffset = mine ? offset : 0;
  const std::uint32_t boundStride = mine ? stride : 0;
  if (mine != bound.buffer.Get() || boundOffset != bound.offset || boundStride != bound.stride) {
    bound = Stream{GfxRef<HeadlessVertexBuffer>::Share(mine), boundOffset, boundStride};
    Rebound();
  }
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::SetIndices(GfxIndexBuffer* buffer) {
  if (buffer != nullptr && buffer == static_cast<GfxIndexBuffer*>(indices_.Get())) {
    return GfxResult::Ok;
  }
  auto* mine = Mine<HeadlessIndexBuffer>(this, buffer);
  if (buffer != nullptr && mine == nullptr) {
    return GfxResult::InvalidCall;
  }
  if (mine != indices_.Get()) {
    indices_ = GfxRef<HeadlessIndexBuffer>::Share(mine);
    Rebound();
  }
  return GfxResult::Ok;
}

// --- Drawing -----------------------------------------------------------------

const HeadlessDevice::BoundShape& HeadlessDevice::Shape() {
  // The result depends only on what is bound, so it is worked out once and reused until bindings_
  // changes. Locks are left out because they come and go without a rebind; CheckDraw() looks at
  // them itself.
  if (shape_.bindings == bindings_) {
    return shape_;
  }
  BoundShape shape;
  shape.bindings = bindings_;
  shape.targetsConsistent = TargetsConsistent();
  // Without a declaration this is false and the loop below does not run, which keeps declaration_
  // from being used while null.
  shape.streamsBound = static_cast<bool>(declaration_);
  // How many whole vertices every stream the declaration reads can give.
  shape.capacity = UINT64_MAX;
  for (std::uint32_t s = 0; s < kMaxStreams && shape.streamsBound; ++s) {
    const std::uint32_t extent = declaration_->StreamExtent(s);
    // An extent of 0 means that the declaration reads nothing from this stream, so whatever is
    // bound there does not matter.
    if (extent == 0) {
      continue;
    }
    // One bit stands for each stream, so kMaxStreams may not exceed the 32 bits of the mask.
    shape.readStreams |= 1u << s;
    const Stream& stream = streams_[s];
    if (!stream.buffer || stream.stride < extent) {
      shape.streamsBound = false;
      break;
    }
    const std::uint64_t length = stream.buffer->GetDesc().length;
    const std::uint64_t first = std::uint64_t{stream.offset} + extent;
    // The last vertex needs only its extent, not a whole stride. With 100 bytes, offset 0, extent
    // 20 and stride 32, (100 - 20) / 32 + 1 gives 3 vertices; the third ends at byte 84 and a
    // fourth would end at 116. The test for a buffer shorter than one vertex also keeps the
    // unsigned subtraction from wrapping.
    shape.capacity = std::min(shape.capacity, length < first ? 0 : (length - first) / stream.stride + 1);
  }
  shape_ = shape;
  return shape_;
}

// Does the full validation of a draw, from cheap tests to the scan of the index range, and stores
// the draw in passed_ only once everything has held.
GfxResult HeadlessDevice::CheckDraw(std::int32_t baseVertex, std::uint32_t minIndex,
                                    std::uint32_t numVertices, std::uint32_t startIndex,
                                    std::uint32_t primitiveCount) {
  // The scene flag and the active effect are not part of PassedDraw, so they have to be tested
  // before a match with passed_ can count.
  if (!inScene_ || activeEffect_ == nullptr || !declaration_ || !indices_ || primitiveCount == 0 ||
      numVertices == 0) {
    return GfxResult::InvalidCall;
  }
  // Holding bindings_ and bufferChanges_ beside the arguments makes a remembered draw stale as
  // soon as something is rebound, locked or unlocked.
  const PassedDraw draw{bindings_,   bufferChanges_, baseVertex,    minIndex,
                        numVertices, startIndex,     primitiveCount};
  if (draw == passed_) {
    return GfxResult::Ok;
  }
  const BoundShape& shape = Shape();
  if (!shape.targetsConsistent || !shape.streamsBound) {
    return GfxResult::InvalidCall;
  }
  // Only streams the declaration reads are tested; a locked buffer on another stream does not stop
  // the draw.
  for (std::uint32_t s = 0; s < kMaxStreams; ++s) {
    if ((shape.readStreams & (1u << s)) != 0 && streams_[s].buffer->Store().Locked()) {
      return GfxResult::InvalidCall;
    }
  }
  const std::uint64_t capacity = shape.capacity;
  if (indices_->Store().Locked()) {
    return GfxResult::InvalidCall;
  }
  // A triangle takes three indices. The sum is done in 64 bits because 1,500,000,000 triangles
  // need 4,500,000,000 indices, more than 32 bits hold. Once end is within the index count,
  // narrowing it for IndexRange() loses nothing.
  const std::uint64_t end = std::uint64_t{startIndex} + std::uint64_t{primitiveCount} * 3;
  if (end > indices_->IndexCount()) {
    return GfxResult::InvalidCall;
  }
  // Every index must lie in the range the draw names and fetch a whole vertex; both
  // bounds hold for all of them when they hold for the smallest and the largest.
  const std::uint64_t rangeEnd = std::uint64_t{minIndex} + numVertices;
  const HeadlessIndexBuffer::Range range = indices_->IndexRange(startIndex, static_cast<std::uint32_t>(end));
  // The base vertex is signed and may shift indices down, so -2 with a lowest index of 1 gives -1
  // and is refused. With base vertex 4 and indices 0 to 3, the draw fetches vertices 4 to 7 and
  // needs a capacity of at least 8. The test for a negative lowest precedes the cast of highest to
  // unsigned.
  const std::int64_t lowest = std::int64_t{baseVertex} + range.low;
  const std::int64_t highest = std::int64_t{baseVertex} + range.high;
  if (range.low < minIndex || range.high >= rangeEnd || lowest < 0 ||
      static_cast<std::uint64_t>(highest) >= capacity) {
    return GfxResult::InvalidCall;
  }
  passed_ = draw;
  return GfxResult::Ok;
}

// The draw that passed last, again with nothing bound, locked or unlocked since, on a
// device that has no failure armed, is not lost and writes nothing down, passes and does
// nothing more: a particle effect draws so once for each of its particles. That way
// holds no register across a call; any other draw takes the whole way.
GfxResult HeadlessDevice::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex,
                                               std::uint32_t minIndex, std::uint32_t numVertices,
                                               std::uint32_t startIndex, std::uint32_t primitiveCount) {
  // Any armed failure, even one for another call, rules out the short way, because the long way
  // has to count it down. The primitive type is tested separately since PassedDraw does not hold
  // it.
  if (failures_.empty() && !Lost() && !recording_ && type == PrimitiveType::TriangleList && inScene_ &&
      activeEffect_ != nullptr &&
      PassedDraw{bindings_, bufferChanges_, baseVertex, minIndex, numVertices, startIndex, primitiveCount} ==
          passed_) {
    return GfxResult::Ok;
  }
  return DrawChecked(type, baseVertex, minIndex, numVertices, startIndex, primitiveCount);
}

GfxResult HeadlessDevice::DrawChecked(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                      std::uint32_t numVertices, std::uint32_t startIndex,
                                      std::uint32_t primitiveCount) {
  // This comes before the test for a lost device, so an armed draw failure is reported, and its
  // count used up, even while the device is lost.
  if (!failures_.empty()) {
    if (const auto failure = TakeSetFailure(GfxCall::DrawIndexedPrimitive)) {
      return *failure;
    }
  }
  // Draws on a lost device succeed without any check, just as Clear() does, so callers learn of
  // the loss from Present() or TestCooperativeLevel().
  if (Lost()) {
    return GfxResult::Ok;
  }
  if (type != PrimitiveType::TriangleList) {
    return GfxResult::InvalidCall;
  }
  // The draw that passed last, again with nothing bound, locked or unlocked since,
  // passes again: the rest of what CheckDraw asks held for it and still does.
  const bool passedBefore = inScene_ && activeEffect_ != nullptr &&
                            PassedDraw{bindings_,   bufferChanges_, baseVertex,    minIndex,
                                       numVertices, startIndex,     primitiveCount} == passed_;
  if (!passedBefore) {
    if (const GfxResult check = CheckDraw(baseVertex, minIndex, numVertices, startIndex, primitiveCount);
        Failed(check)) {
      return check;
    }
  }
  if (recording_) {
    RecordDraw(type, baseVertex, minIndex, numVertices, startIndex, primitiveCount);
  }
  return GfxResult::Ok;
}

// Apart from the draw, so that a device that does not record sets up none of it.
void HeadlessDevice::RecordDraw(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                std::uint32_t numVertices, std::uint32_t startIndex,
                                std::uint32_t primitiveCount) {
  // Declaration, indices, target 0 and active effect are used below without null tests. That holds
  // only because DrawChecked() calls this after the draw has passed; a new caller would have to
  // ensure the same.
  DrawRecord r;
  r.frame = presents_;
  r.type = type;
  r.baseVertex = baseVertex;
  r.minIndex = minIndex;
  r.numVertices = numVertices;
  r.startIndex = startIndex;
  r.primitiveCount = primitiveCount;
  r.declarationId = declaration_->Id();
  // Only stream 0 goes into the record, with id 0 if the declaration reads from other streams and
  // nothing is bound there.
  r.vertexBufferId = IdOf(streams_[0].buffer.Get());
  r.stride = streams_[0].stride;
  r.indexBufferId = indices_->Id();
  for (std::uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    r.targetIds[i] = IdOf(targets_[i].Get());
  }
  r.target0 = targets_[0]->Label();
  r.depthStencilId = IdOf(depth_.Get());
  r.states = states_;
  r.viewport = viewport_;
  r.effect = activeEffect_->Committed();
  for (const auto& [name, texture] : r.effect.textures) {
    // Set as soon as one of the effect's textures has its surface bound as a target or as depth,
    // which means the draw reads what it is writing to.
    r.samplesBoundTarget = r.samplesBoundTarget || IsBound(texture.surfaceId);
  }
  draws_.push_back(std::move(r));
}

// --- Textures and surfaces -------------------------------------------------------

GfxResult HeadlessDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                        std::uint32_t usage, Format format, Pool pool, GfxTexture** texture) {
  if (texture == nullptr) {
    return GfxResult::InvalidCall;
  }
  *texture = nullptr;
  if (const auto failure = TakeFailure(GfxCall::CreateTexture)) {
    return *failure;
  }
  // Exactly one mip level is supported; 0, which could ask for a full chain, is refused as well.
  if (!SizeOk(width, height) || levels != 1 || (usage & ~(kUsageRenderTarget | kUsageDepthStencil)) != 0 ||
      (pool != Pool::Default && pool != Pool::Managed)) {
    return GfxResult::InvalidCall;
  }
  const bool target = (usage & kUsageRenderTarget) != 0;
  const bool depth = (usage & kUsageDepthStencil) != 0;
  if (target && depth) {
    return GfxResult::InvalidCall;
  }
  // Render targets and depth textures may live only in the Default pool, so one still held by a
  // caller blocks Reset().
  if ((target || depth) && pool != Pool::Default) {
    return GfxResult::InvalidCall;
  }
  // A depth texture must be D24S8, and any other texture must have one of the formats
  // IsColorFormat() lists, with or without the render target flag.
  if (depth ? format != Format::D24S8 : !IsColorFormat(format)) {
    return GfxResult::InvalidCall;
  }
  const char* label = target ? "render target" : (depth ? "depth texture" : "texture");
  *texture = new HeadlessTexture(this, SurfaceDesc{format, usage, pool, width, height}, label, {});
  return GfxResult::Ok;
}

// Creates a plain texture from one 32-bit value per pixel, without padding between rows. The
// pixels are copied, so the caller's memory need not outlive the call. R32F, which CreateTexture()
// accepts, is refused here.
GfxResult HeadlessDevice::CreateTextureWithData(std::uint32_t width, std::uint32_t height, Format format,
                                                Pool pool, std::span<const std::uint32_t> pixels,
                                                std::string_view name, GfxTexture** texture) {
  if (texture == nullptr) {
    return GfxResult::InvalidCall;
  }
  *texture = nullptr;
  // Shares the CreateTexture entry, so a failure armed for that call can be used up by either
  // function.
  if (const auto failure = TakeFailure(GfxCall::CreateTexture)) {
    return *failure;
  }
  // The pixel count must match exactly: a 64 by 32 texture needs 2048 values.
  if (!SizeOk(width, height) || (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) ||
      (pool != Pool::Default && pool != Pool::Managed) || pixels.size() != std::size_t{width} * height) {
    return GfxResult::InvalidCall;
  }
  *texture = new HeadlessTexture(this, SurfaceDesc{format, 0, pool, width, height}, std::string(name),
                                 std::vector<std::uint32_t>(pixels.begin(), pixels.end()));
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                                    bool discard, GfxSurface** surface) {
  (void)discard; // nothing here keeps depth between frames
  if (surface == nullptr) {
    return GfxResult::InvalidCall;
  }
  *surface = nullptr;
  if (const auto failure = TakeFailure(GfxCall::CreateDepthStencilSurface)) {
    return *failure;
  }
  if (!SizeOk(width, height) || format != Format::D24S8) {
    return GfxResult::InvalidCall;
  }
  *surface = new HeadlessSurface(this, SurfaceDesc{format, kUsageDepthStencil, Pool::Default, width, height},
                                 "depth-stencil surface");
  return GfxResult::Ok;
}

// Target 0 can be replaced but not emptied, while the others accept null. Sizes are not compared
// here, so targets can be exchanged one at a time; TargetsConsistent() judges the set when it is
// used.
GfxResult HeadlessDevice::SetRenderTarget(std::uint32_t index, GfxSurface* surface) {
  if (index >= kMaxRenderTargets) {
    return GfxResult::InvalidCall;
  }
  auto* mine = Mine<HeadlessSurface>(this, surface);
  if ((surface != nullptr && (mine == nullptr || (mine->GetDesc().usage & kUsageRenderTarget) == 0)) ||
      (index == 0 && mine == nullptr)) {
    return GfxResult::InvalidCall;
  }
  if (mine != targets_[index].Get()) {
    targets_[index] = GfxRef<HeadlessSurface>::Share(mine);
    Rebound();
  }
  // Setting target 0 spreads the viewport over the whole surface, even if the same surface was
  // bound already. A caller that wants a smaller viewport has to set it afterwards.
  if (index == 0) {
    const SurfaceDesc d = mine->GetDesc();
    viewport_ = Viewport{0, 0, d.width, d.height, 0.0f, 1.0f};
    ++stateChanges_;
  }
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::GetRenderTarget(std::uint32_t index, GfxSurface** surface) {
  if (surface == nullptr) {
    return GfxResult::InvalidCall;
  }
  *surface = nullptr;
  if (index >= kMaxRenderTargets) {
    return GfxResult::InvalidCall;
  }
  if (!targets_[index]) {
    return GfxResult::NotFound;
  }
  // The caller receives a reference of its own and has to release it; until then the extra
  // reference can make Reset() refuse.
  targets_[index]->AddRef();
  *surface = targets_[index].Get();
  return GfxResult::Ok;
}

// Null detaches the depth surface, after which Clear() refuses the depth and stencil flags. The
// size is checked against target 0 only when drawing or clearing.
GfxResult HeadlessDevice::SetDepthStencilSurface(GfxSurface* surface) {
  auto* mine = Mine<HeadlessSurface>(this, surface);
  if (surface != nullptr && (mine == nullptr || (mine->GetDesc().usage & kUsageDepthStencil) == 0)) {
    return GfxResult::InvalidCall;
  }
  if (mine != depth_.Get()) {
    depth_ = GfxRef<HeadlessSurface>::Share(mine);
    Rebound();
  }
  return GfxResult::Ok;
}

GfxResult HeadlessDevice::GetDepthStencilSurface(GfxSurface** surface) {
  if (surface == nullptr) {
    return GfxResult::InvalidCall;
  }
  *surface = nullptr;
  if (!depth_) {
    return GfxResult::NotFound;
  }
  // As with GetRenderTarget(), this reference belongs to the caller.
  depth_->AddRef();
  *surface = depth_.Get();
  return GfxResult::Ok;
}

// --- Effects -----------------------------------------------------------------

GfxResult HeadlessDevice::CreateEffect(const EffectDesc& desc, GfxEffect** effect, std::string* errors) {
  // Emptied before anything can fail, so a string reused between calls does not keep old text.
  if (errors != nullptr) {
    errors->clear();
  }
  if (effect == nullptr) {
    return GfxResult::InvalidCall;
  }
  *effect = nullptr;
  if (const auto failure = TakeFailure(GfxCall::CreateEffect)) {
    return *failure;
  }
  // all_of is true for an empty list, so the list of techniques needs its own test. A single
  // technique without passes makes the whole effect unusable.
  const bool usable =
      !desc.techniques.empty() && std::all_of(desc.techniques.begin(), desc.techniques.end(),
                                              [](const EffectTechniqueDesc& t) { return !t.passes.empty(); });
  if (!usable) {
    return GfxResult::InvalidData;
  }
  *effect = new HeadlessEffect(this, desc);
  return GfxResult::Ok;
}

// --- Test controls and bookkeeping ---------------------------------------------

void HeadlessDevice::FailNext(GfxCall call, GfxResult result, std::uint32_t times, std::uint32_t after) {
  // Zero times disarms the call instead of arming it; the decrement in TakeSetFailure() relies on
  // a stored count never being 0.
  if (times == 0) {
    failures_.erase(call);
    return;
  }
  // Arming a call again replaces what was left of the earlier setting. With times 2 and after 1,
  // the next call goes through, the two after it fail and the fourth goes through again.
  failures_[call] = {result, times, after};
}

std::optional<GfxResult> HeadlessDevice::TakeSetFailure(GfxCall call) {
  const auto it = failures_.find(call);
  if (it == failures_.end()) {
    return std::nullopt;
  }
  ArmedFailure& armed = it->second;
  // The calls to let through are used up first; times is not touched until after has reached 0.
  if (armed.after > 0) {
    --armed.after;
    return std::nullopt;
  }
  // Copied out because erasing the entry below ends the life of what armed refers to.
  const GfxResult result = armed.result;
  if (--armed.times == 0) {
    failures_.erase(it);
  }
  return result;
}

void HeadlessDevice::LoseDevice() {
  cooperation_ = Cooperation::Lost;
}

// Lets a lost device be reset, as when a real one becomes available again. The way back is Lost,
// then NotReset through this call, then Ok through Reset(). In the other two states it does
// nothing.
void HeadlessDevice::AllowReset() {
  if (cooperation_ == Cooperation::Lost) {
    cooperation_ = Cooperation::NotReset;
  }
}

// The present count goes on, so later records keep counting frames from where the earlier ones
// stopped.
void HeadlessDevice::ClearRecords() {
  draws_.clear();
  clears_.clear();
}

std::size_t HeadlessDevice::LiveObjectCount(std::optional<Pool> pool) const {
  // This asks whether a pool was given at all, not which one; without one, objects of all pools
  // are counted.
  if (!pool) {
    return live_.size();
  }
  return static_cast<std::size_t>(std::count_if(
      live_.begin(), live_.end(), [&](const auto& entry) { return entry.second->ResourcePool() == *pool; }));
}

// The pointer comes without a new reference, so it is good only as long as somebody else keeps the
// object alive.
HeadlessResource* HeadlessDevice::FindObject(std::uint32_t id) const {
  const auto it = live_.find(id);
  return it != live_.end() ? it->second : nullptr;
}

// live_ holds plain pointers and no references, so being tracked does not keep an object alive.
// Untrack() has to run before the object is gone.
void HeadlessDevice::Track(HeadlessResource* object) {
  live_[object->Id()] = object;
}

void HeadlessDevice::Untrack(HeadlessResource* object) {
  // The entry goes first, so that FindObject() no longer finds the object while ObjectDestroyed()
  // runs. The object itself must still be valid for that call.
  live_.erase(object->Id());
  ObjectDestroyed(*object);
}

bool HeadlessDevice::IsBound(std::uint32_t surfaceId) const {
  // An empty slot has id 0, and a texture without a surface id must not be taken for a bound one.
  if (surfaceId == 0) {
    return false;
  }
  for (const auto& t : targets_) {
    if (t && t->Id() == surfaceId) {
      return true;
    }
  }
  return depth_ && depth_->Id() == surfaceId;
}

} // namespace plat::gfx
