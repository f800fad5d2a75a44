/*
 * Draws the frame's static and skinned objects, in the unlit and lit passes and into the two
 * shadow maps. Each pass walks one of the video manager's frame lists, skips items without a
 * drawable mesh or an effect, sets the effect's parameters and issues the draw. Init must have
 * made the vertex layouts and requested the effects before a pass runs. The skinned passes share
 * DrawSkinnedItem and caches of turned matrices and packed palettes, indexed by a record's place
 * in its list, so that later passes can reuse the work of earlier ones. Packed palettes are used
 * only between BeginFrame and EndFrame.
 */
#include "engine/render/CMeshRenderer.h"

#include "engine/base/GameServices.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CDeferredRenderer.h"
#include "engine/render/CGPUAnimatedMesh.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "engine/render/FrameRenderStates.h"
#include "engine/render/ICustomRender.h"
#include "engine/render/IGameCamera.h"
#include "engine/render/IRenderOwner.h"
#include "engine/render/ShadowLight.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/MeshShapes.h"
#include "platform/system/Clock.h"
#include "platform/system/MessageBox.h"

#include <array>
#include <cstring>
#include <numbers>

namespace {

using plat::gfx::DeclType;
using plat::gfx::DeclUsage;
using plat::gfx::GfxEffect;
using plat::gfx::VertexElement;

constexpr const char* kBasicEffect = "..\\Resources\\Shaders\\Basic.fx";
constexpr const char* kOutlineEffect = "..\\Resources\\Shaders\\StaticObjectOutline.fx";
constexpr const char* kStaticShadowEffect = "../resources/shaders/renderShadows.fx";
constexpr const char* kSkinnedShadowEffect = "../resources/shaders/renderShadowsAnimations.fx";
constexpr float kSphereRadius = 5.0f;
constexpr std::uint32_t kSphereSlices = 10;
constexpr std::uint32_t kSphereStacks = 10;

// The second number is the byte offset of the element: 12 + 12 + 8 + 8 bytes make the 40-byte
// static vertex. Offsets, vertex struct and stream stride have to change together.
constexpr VertexElement kStaticLayout[] = {
    {0, 0, DeclType::Float3, DeclUsage::Position, 0},
    {0, 12, DeclType::Float3, DeclUsage::Normal, 0},
    {0, 24, DeclType::Float2, DeclUsage::TexCoord, 0},
    {0, 32, DeclType::Float2, DeclUsage::TexCoord, 1},
};
// The static layout followed by four floats of bone indices at 40 and four of weights at 56, which
// ends the vertex at 72 bytes.
constexpr VertexElement kSkinnedLayout[] = {
    {0, 0, DeclType::Float3, DeclUsage::Position, 0},
    {0, 12, DeclType::Float3, DeclUsage::Normal, 0},
    {0, 24, DeclType::Float2, DeclUsage::TexCoord, 0},
    {0, 32, DeclType::Float2, DeclUsage::TexCoord, 1},
    {0, 40, DeclType::Float4, DeclUsage::BlendIndices, 0},
    {0, 56, DeclType::Float4, DeclUsage::BlendWeight, 0},
};

CVideoManager& Video() {
  return GameServices::Video();
}

// Seconds on the system's counter, divided as doubles and narrowed only at the end: 30,000,000
// ticks at 10,000,000 a second give 3.0.
float WorldTime() {
  return static_cast<float>(static_cast<double>(plat::QueryCounter()) /
                            static_cast<double>(plat::CounterFrequency()));
}

void MakeDeclaration(plat::gfx::GfxDevice& device, std::span<const VertexElement> layout,
                     plat::gfx::GfxRef<plat::gfx::GfxVertexDeclaration>& out) {
  const plat::gfx::GfxResult result = device.CreateVertexDeclaration(layout, out.Out());
  if (plat::gfx::Failed(result)) {
    plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(result), plat::kMessageBoxOk);
  }
}

// A skinned mesh faces the other way from its instance: turned by pi about Y first.
CMatrix SkinnedWorld(const CMatrix& world) {
  // The same turn for every draw: made once rather than from a sine and cosine each time.
  static const CMatrix turn = [] {
    // Built on the first call and shared by later ones, since the local is static.
    CMatrix m;
    plat::gfx::MatrixRotationY(&m, std::numbers::pi_v<float>);
    return m;
  }();
  // The turn comes first, so the mesh spins about its own origin: the turn has no translation, and
  // the instance's translation row comes through unchanged. The other order would swing the object
  // about the world's origin.
  return turn.Times(world);
}

// The palette as the effect takes it: each matrix's rows without their fourth column,
// packed already or from the matrices.
void SetPalette(GfxEffect& effect, plat::gfx::EffectParam param, const CAnimatedRenderInstance& item,
                const float* packed) {
  // Twelve floats are kept of each matrix, so the palette's matrix count times 12 must equal the
  // size of the packed buffer.
  static_assert(std::tuple_size_v<decltype(item.palette)> * 12 == CMeshRenderer::kPaletteFloats);
  static_assert(sizeof item.palette == std::tuple_size_v<decltype(item.palette)> * 16 * sizeof(float),
                "the palette's matrices lie one after another, 16 floats each");
  // The packed rows and the matrices give the effect the same values; a null pointer from
  // PaletteFor selects the slower way, so drawing never depends on the cache.
  if (packed != nullptr) {
    effect.SetValue(param, packed, CMeshRenderer::kPaletteFloats * sizeof(float));
    return;
  }
  effect.SetMatrixRows(param, item.palette.data(), static_cast<std::uint32_t>(item.palette.size()));
}

// The first three floats of each row of each matrix, their bits as they stand: each of
// the first three rows copied whole, its fourth float overwritten by the next row's
// first, the last row as three, so that nothing past the matrix's twelve is written.
void PackPalette(const CAnimatedRenderInstance& item, float* rows) {
  for (const CMatrix& matrix : item.palette) {
    // The copies land on floats 0 to 3, 3 to 6, 6 to 9 and 9 to 11, and have to run in this order:
    // a later copy puts right the float the one before it spilled into, such as float 3.
    std::memcpy(rows, matrix.m[0], 4 * sizeof(float));
    std::memcpy(rows + 3, matrix.m[1], 4 * sizeof(float));
    std::memcpy(rows + 6, matrix.m[2], 4 * sizeof(float));
    std::memcpy(rows + 9, matrix.m[3], 3 * sizeof(float));
    rows += 12;
  }
}

} // namespace

// The frame's camera as the object passes hand it to their effects.
struct PassCamera {
  // Both matrices are held by reference and must outlive this object; their product is a copy,
  // worked out once for the whole pass.
  const CMatrix& view;
  const CMatrix& projection;
  CMatrix viewProjection;
  // The view matrix's translation row, which the effects take as the camera position.
  float position[3];

  PassCamera(const CMatrix& v, const CMatrix& p)
      : view(v), projection(p), viewProjection(v.Times(p)), position{v.m[3][0], v.m[3][1], v.m[3][2]} {}
};

namespace {

// What an object's draw sets, found by name once for each effect in a pass over the
// list rather than at every draw: the look-ups were the largest cost of a frame. A name
// the effect lacks gives the empty handle, which sets nothing, as the name did.
struct ObjectParams {
  plat::gfx::EffectParam wvp, world, color, projection, worldTime, view, gamma, viewProjection;
  plat::gfx::EffectParam ambientLight, diffuseLight, lightPosition, cameraPosition, texture, diffuse, ambient;
  plat::gfx::EffectParam skinView, inverseWorldTranspose, sceneAmbience, saturation, palette;
  // Whether a draw of the pass has set the effect the values every draw of the pass sets
  // alike. Nothing else sets them during the pass, so the effect holds them until it
  // ends, and setting them again changed nothing: not what the draws commit, nor which
  // values count as changed.
  bool passValuesSet = false;

  // Lets ParamCache hold an array of these before any effect is known.
  ObjectParams() = default;
  explicit ObjectParams(GfxEffect& e)
      : wvp(e.ParameterByName("gWVP")), world(e.ParameterByName("gWorld")),
        color(e.ParameterByName("gColor")), projection(e.ParameterByName("gProjection")),
        worldTime(e.ParameterByName("worldTime")), view(e.ParameterByName("gView")),
        gamma(e.ParameterByName("gamma")), viewProjection(e.ParameterByName("matViewProjection")),
        ambientLight(e.ParameterByName("gAmbientLight")), diffuseLight(e.ParameterByName("gDiffuseLight")),
        lightPosition(e.ParameterByName("gLightPosition")),
        cameraPosition(e.ParameterByName("gCameraPosition")), texture(e.ParameterByName("rur1")),
        diffuse(e.ParameterByName("gDiffuseMtrl")), ambient(e.ParameterByName("gAmbientMtrl")),
        skinView(e.ParameterByName("mView")),
        inverseWorldTranspose(e.ParameterByName("gInverseWorldTranspose")),
        sceneAmbience(e.ParameterByName("gSceneAmbience")), saturation(e.ParameterByName("saturation")),
        palette(e.ParameterByName("worldMatrixArray")) {}
};

} // namespace

// The handles of the few effects one pass meets. It lives for one pass only: an effect
// released and another made at its address later would otherwise be given its handles.
class CMeshRenderer::ParamCache {
public:
  // A plain search, enough for so few entries. The reference stays good until its slot is given to
  // another effect, so a caller uses it for one draw and asks again for the next.
  ObjectParams& For(GfxEffect& effect) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (effects_[i] == &effect) {
        return params_[i];
      }
    }
    // The first eight effects fill the slots in turn; after that the oldest filling is replaced
    // first. A ninth effect takes slot 0 and a tenth slot 1.
    const std::size_t slot = count_ < kSlots ? count_++ : next_++ % kSlots;
    effects_[slot] = &effect;
    // The fresh entry also clears passValuesSet, so an effect that comes back after losing its
    // slot is given the pass's values again.
    params_[slot] = ObjectParams(effect);
    return params_[slot];
  }

private:
  static constexpr std::size_t kSlots = 8;
  std::array<const GfxEffect*, kSlots> effects_{};
  std::array<ObjectParams, kSlots> params_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

namespace {

// The lighting values every object pass sets alike.
void SetLight(GfxEffect& effect, const ObjectParams& p, const CRenderInstance& item) {
  // The size passed is that of the whole colour, so the parameter receives all its components in
  // one call.
  effect.SetValue(p.ambientLight, &item.ambient, sizeof item.ambient);
  effect.SetValue(p.diffuseLight, &item.diffuse, sizeof item.diffuse);
  effect.SetValue(p.lightPosition, CMeshRenderer::kLightPosition, sizeof CMeshRenderer::kLightPosition);
}

void SetCameraPosition(GfxEffect& effect, const ObjectParams& p, const PassCamera& camera) {
  effect.SetValue(p.cameraPosition, camera.position, sizeof camera.position);
}

void SetLighting(GfxEffect& effect, const ObjectParams& p, const CRenderInstance& item,
                 const PassCamera& camera) {
  SetLight(effect, p, item);
  SetCameraPosition(effect, p, camera);
}

void SetMaterial(GfxEffect& effect, const ObjectParams& p, const CRenderInstance& item) {
  effect.SetValue(p.diffuse, &item.diffuse, sizeof item.diffuse);
  effect.SetValue(p.ambient, &item.ambient, sizeof item.ambient);
}

// A mesh without a texture sets none: the effect would otherwise keep the texture of
// whatever it drew before, and the mesh would wear it.
void SetMeshTexture(GfxEffect& effect, const ObjectParams& p, const CVideoManager& video,
                    std::int32_t textureIndex) {
  effect.SetTexture(p.texture, ResolveTexture(video, textureIndex));
}

// What both shadow-caster passes hand their effects, found by name once for a pass
// rather than at every caster's draw.
struct CasterParams {
  // Unlike ObjectParams these are looked up without a cache, because a shadow pass uses a single
  // effect for all its casters.
  plat::gfx::EffectParam lightWorldView, farClip, nearClip, direction;

  explicit CasterParams(GfxEffect& e)
      : lightWorldView(e.ParameterByName("gLightWorldView")), farClip(e.ParameterByName("gFarClip")),
        nearClip(e.ParameterByName("gNearClip")), direction(e.ParameterByName("gDir")) {}
};

// The caster as the light sees it, the camera's depth range the distances are measured
// over, and the hemisphere.
void SetCasterValues(GfxEffect& effect, const CasterParams& p, const CMatrix& lightWorldView,
                     const IGameCamera& camera, float direction) {
  // Light view and direction differ between the two maps, so these values are set at each caster's
  // draw and not held back as pass values.
  effect.SetMatrix(p.lightWorldView, lightWorldView);
  effect.SetFloat(p.farClip, camera.FarPlane());
  effect.SetFloat(p.nearClip, camera.NearPlane());
  effect.SetFloat(p.direction, direction);
}

// The paraboloid maps: the front one faces world +z from the light, the back one -z.
constexpr RenderTargetId kShadowMaps[2] = {RenderTargetId::ShadowMap0, RenderTargetId::ShadowMap1};
// Paired by index with kShadowMaps and with the views in ForEachShadowMap: entry 0 is the front
// map with the front view, entry 1 the back map with the back view.
constexpr float kMapDirection[2] = {1.0f, -1.0f};

} // namespace

// Ties the joint limit to the packed palette size, so that changing one without the other stops
// the build.
static_assert(kMaxSkinJoints * 12 == CMeshRenderer::kPaletteFloats);

// Only a reference is kept, so the renderer must outlive this object.
CMeshRenderer::CMeshRenderer(const CRenderer& renderer) : renderer_(renderer) {}

// Returns true even when something could not be made: failures of the layouts and the sphere are
// shown in a box and startup goes on. Without a device only the effects are requested.
bool CMeshRenderer::Init() {
  CVideoManager& video = Video();
  plat::gfx::GfxDevice* const device = renderer_.Device();
  if (device != nullptr) {
    MakeDeclaration(*device, kSkinnedLayout, skinnedDeclaration_);
    MakeDeclaration(*device, kStaticLayout, staticDeclaration_);
  }
  basicEffect_ = video.LoadShader(kBasicEffect);
  outlineEffect_ = video.LoadShader(kOutlineEffect);
  // Dropped before the device test, so an earlier sphere does not survive an Init that has no
  // device or cannot make a new one.
  sphere_.Reset();
  if (device != nullptr) {
    const plat::gfx::GfxResult made =
        plat::gfx::CreateSphere(device, kSphereRadius, kSphereSlices, kSphereStacks, sphere_.Out());
    if (plat::gfx::Failed(made)) {
      plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(made), plat::kMessageBoxOk);
    }
  }
  staticShadowEffect_ = video.LoadShader(kStaticShadowEffect);
  skinnedShadowEffect_ = video.LoadShader(kSkinnedShadowEffect);
  return true;
}

void CMeshRenderer::Shutdown() {
  // Swapping with an empty temporary gives the storage back as the temporary dies; clear would
  // empty the cache but could keep its memory.
  SkinnedMatrixCache().swap(opaqueMatrices_);
  SkinnedMatrixCache().swap(translucentMatrices_);
  PaletteCache().swap(opaquePalettes_);
  PaletteCache().swap(translucentPalettes_);
  sphere_.Reset();
  skinnedDeclaration_.Reset();
  staticDeclaration_.Reset();
}

void CMeshRenderer::BeginFrame() {
  // From here PaletteFor may keep packed palettes; each is still checked against the move counter
  // before it is reused.
  inFrame_ = true;
}

void CMeshRenderer::EndFrame() {
  inFrame_ = false;
}

void CMeshRenderer::SetPassEffects(std::int32_t staticEffect, std::int32_t skinnedEffect) {
  // Kept until the next call, and read only by DrawStatic and DrawSkinned when they are asked to
  // use the pass effect.
  staticPassEffect_ = staticEffect;
  skinnedPassEffect_ = skinnedEffect;
}

GfxEffect* CMeshRenderer::ItemEffect(const CVideoManager& video, bool usePassEffect, std::int32_t passEffect,
                                     std::int32_t meshEffect) const {
  // Resolved from its index at each draw rather than kept as a pointer. The pass effect replaces
  // the mesh's own for the whole list.
  return ResolveEffect(video, usePassEffect ? passEffect : meshEffect);
}

void CMeshRenderer::SetCulling(const CRenderInstance& item) const {
  const plat::gfx::Cull cull = item.culling ? plat::gfx::Cull::Clockwise : plat::gfx::Cull::None;
  // The device is used without a test here, so a pass that draws objects needs a device before it
  // begins.
  renderer_.Device()->SetRenderState(plat::gfx::RenderState::CullMode, plat::gfx::RenderValue(cull));
}

const CGPUMesh* CMeshRenderer::StaticMesh(const CVideoManager& video, const CRenderInstance& item) {
  const IVideoResource* resource = video.GetResource(item.meshIndex);
  // The kind is tested before the cast, because an item's index may name another sort of resource;
  // such an item is skipped like one whose index gives no resource.
  if (resource == nullptr || resource->Kind() != VideoResourceKind::Mesh) {
    return nullptr;
  }
  const auto* mesh = static_cast<const CGPUMesh*>(resource);
  // A generated mesh has its own object and no separate buffers, so only that object is tested. A
  // file's mesh needs both buffers and non-zero counts, which rules out one loaded empty.
  const bool drawable = mesh->generated ? mesh->Object() != nullptr
                                        : mesh->vertexBuffer && mesh->indexBuffer && mesh->vertexCount > 0 &&
                                              mesh->triangleCount > 0;
  return drawable ? mesh : nullptr;
}

const CGPUAnimatedMesh* CMeshRenderer::SkinnedMesh(const CVideoManager& video, const CRenderInstance& item) {
  const IVideoResource* resource = video.GetResource(item.meshIndex);
  // A static mesh under this index is refused: its vertices carry no bone data for the skinned
  // layout.
  if (resource == nullptr || resource->Kind() != VideoResourceKind::AnimatedMesh) {
    return nullptr;
  }
  const auto* mesh = static_cast<const CGPUAnimatedMesh*>(resource);
  // The vertex buffer comes from the base class's object and the index buffer from the mesh, so
  // each is tested on its own.
  const bool drawable = mesh->VertexBuffer() != nullptr && mesh->indexBuffer && mesh->vertexCount > 0 &&
                        mesh->triangleCount > 0;
  return drawable ? mesh : nullptr;
}

void CMeshRenderer::DrawStaticMesh(const CGPUMesh& mesh) const {
  if (mesh.generated) {
    // The debug sphere: a generated mesh with buffers and a layout of its own.
    static_cast<plat::gfx::GfxMesh*>(mesh.Object())->DrawSubset(0);
    return;
  }
  plat::gfx::GfxDevice* const device = renderer_.Device();
  device->SetVertexDeclaration(staticDeclaration_.Get());
  // The stride must match both the declaration set above and the vertices Load wrote.
  device->SetStreamSource(0, mesh.vertexBuffer.Get(), 0, kStaticStride);
  device->SetIndices(mesh.indexBuffer.Get());
  device->DrawIndexedPrimitive(plat::gfx::PrimitiveType::TriangleList, 0, 0, mesh.vertexCount, 0,
                               mesh.triangleCount);
}

void CMeshRenderer::DrawSkinnedMesh(const CGPUAnimatedMesh& mesh) const {
  plat::gfx::GfxDevice* const device = renderer_.Device();
  // Set at each draw, because static and skinned meshes use different layouts and a generated mesh
  // brings its own.
  device->SetVertexDeclaration(skinnedDeclaration_.Get());
  device->SetStreamSource(0, mesh.VertexBuffer(), 0, kSkinnedStride);
  device->SetIndices(mesh.indexBuffer.Get());
  device->DrawIndexedPrimitive(plat::gfx::PrimitiveType::TriangleList, 0, 0, mesh.vertexCount, 0,
                               mesh.triangleCount);
}

void CMeshRenderer::DrawStatic(bool usePassEffect, std::int32_t group) {
  CVideoManager& video = Video();
  const PassCamera camera(video.View(), video.Projection());
  video.SortStaticTranslucent();
  ParamCache params;
  for (const CRenderInstance& item : video.FrameLists().staticOpaque) {
    // Group 0 draws the whole list. Any other value keeps only its own members: with group 2,
    // items of groups 0 and 1 are passed over.
    if (group != 0 && item.outlineGroup != group) {
      continue;
    }
    SetCulling(item);
    const CGPUMesh* const mesh = StaticMesh(video, item);
    if (mesh == nullptr) {
      continue;
    }
    GfxEffect* const effect = ItemEffect(video, usePassEffect, staticPassEffect_, mesh->shaderIndex);
    if (effect == nullptr || !item.visible) {
      continue;
    }
    // The view and projection are multiplied once for the pass, leaving one product per object
    // here.
    const CMatrix wvp = item.world.Times(camera.viewProjection);
    // A world gone NaN or infinite in the motion that moved it, or so far out that the
    // product runs past the floats, has no place on the screen or in a shadow map: the
    // object is left out of the pass rather than handed to the device. Any such element
    // of the world makes its row of the product so.
    if (!wvp.IsFinite()) {
      continue;
    }
    // Asked for only after the item has passed its tests, so skipped items take no slot in the
    // cache.
    ObjectParams& p = params.For(*effect);
    DrawWithEffect(*effect, "Basic", [&] {
      // Read before the flag is set further down: the effect's first draw in this pass sets the
      // shared values, and later draws set only what belongs to the object.
      const bool passValues = !p.passValuesSet;
      effect->SetMatrix(p.wvp, wvp);
      effect->SetMatrix(p.world, item.world);
      effect->SetFloat(p.color, item.keyColor);
      if (passValues) {
        effect->SetMatrix(p.projection, camera.projection);
      }
      // Not a pass value: the clock moves on between draws, so it is read afresh for each object.
      effect->SetFloat(p.worldTime, WorldTime());
      if (passValues) {
        effect->SetMatrix(p.view, camera.view);
        effect->SetFloat(p.gamma, renderer_.Brightness());
        effect->SetMatrix(p.viewProjection, camera.viewProjection);
      }
      // Written out here rather than through SetLighting, because the colours belong to the item
      // while the light and camera positions are set once per pass.
      effect->SetValue(p.ambientLight, &item.ambient, sizeof item.ambient);
      effect->SetValue(p.diffuseLight, &item.diffuse, sizeof item.diffuse);
      if (passValues) {
        effect->SetValue(p.lightPosition, kLightPosition, sizeof kLightPosition);
        SetCameraPosition(*effect, p, camera);
      }
      // Set for every item, an untextured one included, as the effect keeps its texture from one
      // draw to the next.
      SetMeshTexture(*effect, p, video, mesh->textureIndex);
      SetMaterial(*effect, p, item);
      p.passValuesSet = true;
      // Everything the draw depends on has to be set before this call, and the call has to come
      // before the draw.
      effect->CommitChanges();
      DrawStaticMesh(*mesh);
    });
  }
}

// Returns the turned world and its inverse transpose for a record, reusing the entry at its place
// while the world is unchanged. The index is the record's place in the list, not its position in
// draw order, so a new sort that only notes an order does not upset the cache. The reference may
// point into the cache or at the caller's scratch, and holds only until the next call.
const CMeshRenderer::SkinnedMatrices& CMeshRenderer::MatricesFor(SkinnedMatrixCache& cache, std::size_t index,
                                                                 const CAnimatedRenderInstance& item,
                                                                 SkinnedMatrices& scratch) {
  SkinnedMatrices* at = &scratch;
  if (index < cache.size()) {
    at = &cache[index];
  } else {
    try {
      // Growing may move the entries, which is why the pointer is taken again afterwards.
      cache.resize(index + 1);
      at = &cache[index];
    } catch (const CPoolBadAlloc&) {
      // The pool has no room: the pointer still names the caller's scratch, and marking it unknown
      // makes this item's matrices be worked out anew. The object is drawn either way, only
      // without the saving.
      scratch.known = false;
    }
  }
  // Compared bit for bit: the matrices are a function of the world's bits, NaNs included.
  if (!at->known || std::memcmp(at->source.m, item.world.m, sizeof item.world.m) != 0) {
    at->source = item.world;
    at->world = SkinnedWorld(item.world);
    // Taken from the turned world, so that it matches the matrix the mesh is drawn with.
    at->inverseTranspose = at->world.InverseOrIdentity().Transposed();
    at->known = true;
  }
  return *at;
}

// Returns a record's palette packed to twelve floats a matrix, or null when it cannot be cached;
// SetPalette then takes the matrices instead. The pointer leads into the cache and holds until the
// cache next grows.
const float* CMeshRenderer::PaletteFor(PaletteCache& cache, std::size_t index,
                                       const CAnimatedRenderInstance& item) const {
  if (!inFrame_) {
    return nullptr;
  }
  if (index >= cache.size()) {
    // Running out of pool memory is no error here: the caller only loses the packed copy.
    try {
      cache.resize(index + 1);
    } catch (const CPoolBadAlloc&) {
      return nullptr;
    }
  }
  PackedPalette& packed = cache[index];
  const std::uint64_t moves = Video().FrameLists().AnimatedMoves();
  // The entry remembers the move count it was packed at. Packed at 41 and asked for at 41, it is
  // returned as it stands; at 42 a record may have been collected or moved, so it is packed again.
  if (packed.moves != moves) {
    PackPalette(item, packed.rows.data());
    packed.moves = moves;
  }
  return packed.rows.data();
}

// The shared draw of the skinned passes. The caller has already chosen the mesh and effect; this
// sets the common parameters, those the pass asks for through values, and then whatever extra
// adds. The pass-wide values are set at an effect's first draw only, so draws sharing one
// ParamCache must pass the same values: a flag turned on at a later draw would not be acted on.
template <class Extra>
void CMeshRenderer::DrawSkinnedItem(const CVideoManager& video, const PassCamera& camera, GfxEffect& effect,
                                    const CAnimatedRenderInstance& item, const SkinnedMatrices& matrices,
                                    const float* packed, const CGPUAnimatedMesh& mesh,
                                    const SkinnedValues& values, ParamCache& params, Extra&& extra) const {
  const CMatrix& world = matrices.world;
  const CMatrix wvp = world.Times(camera.viewProjection);
  // Tested before the effect is looked up or begun, so a skipped item leaves no trace in either.
  if (!wvp.IsFinite()) {
    return;
  }
  const CMatrix& inverseTranspose = matrices.inverseTranspose;
  ObjectParams& p = params.For(effect);
  DrawWithEffect(effect, "SmoothSkinnedAnimation", [&] {
    const bool passValues = !p.passValuesSet;
    effect.SetMatrix(p.wvp, wvp);
    // The palette is the item's own and is set at every draw, whichever form it comes in.
    SetPalette(effect, p.palette, item, packed);
    if (passValues) {
      effect.SetMatrix(p.skinView, camera.view);
      if (values.projection) {
        effect.SetMatrix(p.projection, camera.projection);
      }
      effect.SetFloat(p.gamma, renderer_.Brightness());
      if (values.view) {
        effect.SetMatrix(p.view, camera.view);
      }
    }
    // The turned world, not the item's: the effect must see the same matrix that went into the
    // product above.
    effect.SetMatrix(p.world, world);
    if (values.worldTime) {
      effect.SetFloat(p.worldTime, WorldTime());
    }
    effect.SetFloat(p.color, item.keyColor);
    effect.SetMatrix(p.inverseWorldTranspose, inverseTranspose);
    effect.SetValue(p.ambientLight, &item.ambient, sizeof item.ambient);
    effect.SetValue(p.diffuseLight, &item.diffuse, sizeof item.diffuse);
    if (passValues) {
      effect.SetValue(p.lightPosition, kLightPosition, sizeof kLightPosition);
      if (values.cameraPosition) {
        SetCameraPosition(effect, p, camera);
      }
    }
    p.passValuesSet = true;
    SetMaterial(effect, p, item);
    SetMeshTexture(effect, p, video, mesh.textureIndex);
    // Runs after the common values and before the commit, so a pass can add its own parameters, or
    // override common ones, in time for this draw.
    extra(world);
    effect.CommitChanges();
    DrawSkinnedMesh(mesh);
  });
}

void CMeshRenderer::DrawSkinned(bool usePassEffect, std::int32_t group) {
  CVideoManager& video = Video();
  const PassCamera camera(video.View(), video.Projection());
  video.SortAnimatedOpaque();
  ParamCache params;
  SkinnedMatrices scratch;
  // The view refers to the list and its noted order without copying them, so it is taken after the
  // sort, and nothing may sort or collect this list while the loop runs.
  const auto list = video.FrameLists().AnimatedOpaqueInOrder();
  for (std::size_t index = 0; index < list.size(); ++index) {
    const CAnimatedRenderInstance& item = list[index];
    if (group != 0 && item.outlineGroup != group) {
      continue;
    }
    SetCulling(item);
    const CGPUAnimatedMesh* const mesh = SkinnedMesh(video, item);
    if (mesh == nullptr) {
      continue;
    }
    GfxEffect* const effect = ItemEffect(video, usePassEffect, skinnedPassEffect_, mesh->shaderIndex);
    if (effect == nullptr || !item.visible) {
      continue;
    }
    // Both caches are indexed by the slot. If the noted order is 2, 0, 1, the first item drawn
    // uses entry 2, and another pass finds it there again even if the order has changed.
    DrawSkinnedItem(video, camera, *effect, item,
                    MatricesFor(opaqueMatrices_, list.Slot(index), item, scratch),
                    PaletteFor(opaquePalettes_, list.Slot(index), item), *mesh,
                    SkinnedValues{true, true, true, true}, params, [](const CMatrix&) {});
  }
}

// Draws the static translucent list with each mesh's own effect, or lets the owner draw itself. It
// does no sort of its own: the list is read in the order its last sort left, and DrawStatic and
// DrawStaticShadowCasters are the passes here that sort it.
void CMeshRenderer::DrawStaticLit() {
  CVideoManager& video = Video();
  const float ambience = renderer_.Deferred().SceneAmbience();
  const PassCamera camera(video.View(), video.Projection());
  ParamCache params;
  const auto list = video.FrameLists().StaticTranslucentInOrder();
  for (std::size_t index = 0; index < list.size(); ++index) {
    const CRenderInstance& item = list[index];
    // Set before the custom branch too, so an owner that draws itself starts from its item's
    // culling mode.
    SetCulling(item);
    if (item.customRender && item.owner != nullptr) {
      // Only a visual effect knows how to draw itself; any other owner marked so has
      // nothing to be called.
      if (auto* const custom = dynamic_cast<ICustomRender*>(item.owner)) {
        // The matrices go in before Render, so that the owner draws with this pass's camera. Its
        // item needs no mesh and its visible flag is not consulted.
        custom->SetMatrices(camera.view, camera.projection);
        custom->Render();
      }
      continue;
    }
    const CGPUMesh* const mesh = StaticMesh(video, item);
    if (mesh == nullptr) {
      continue;
    }
    GfxEffect* const effect = ResolveEffect(video, mesh->shaderIndex);
    if (effect == nullptr || !item.visible) {
      continue;
    }
    const CMatrix wvp = item.world.Times(camera.viewProjection);
    if (!wvp.IsFinite()) {
      continue;
    }
    // Worked out at each draw: the matrix cache serves skinned records only.
    const CMatrix inverseTranspose = item.world.InverseOrIdentity().Transposed();
    const ObjectParams& p = params.For(*effect);
    // This pass sets all its values at every draw and leaves passValuesSet alone; the cache serves
    // it only for the parameter look-ups.
    DrawWithEffect(*effect, "Basic", [&] {
      effect->SetMatrix(p.wvp, wvp);
      effect->SetMatrix(p.world, item.world);
      effect->SetMatrix(p.inverseWorldTranspose, inverseTranspose);
      effect->SetFloat(p.sceneAmbience, ambience);
      effect->SetFloat(p.gamma, renderer_.Brightness());
      SetLighting(*effect, p, item, camera);
      effect->SetFloat(p.saturation, renderer_.Saturation());
      SetMeshTexture(*effect, p, video, mesh->textureIndex);
      SetMaterial(*effect, p, item);
      effect->CommitChanges();
      DrawStaticMesh(*mesh);
    });
  }
}

// The counterpart of DrawSkinned for the translucent list. It takes no group and no pass effect,
// and it has caches of its own, because slot numbers of the two lists overlap: slot 0 exists in
// both.
void CMeshRenderer::DrawSkinnedLit() {
  CVideoManager& video = Video();
  const PassCamera camera(video.View(), video.Projection());
  video.SortAnimatedTranslucent();
  ParamCache params;
  SkinnedMatrices scratch;
  const auto list = video.FrameLists().AnimatedTranslucentInOrder();
  for (std::size_t index = 0; index < list.size(); ++index) {
    const CAnimatedRenderInstance& item = list[index];
    SetCulling(item);
    const CGPUAnimatedMesh* const mesh = SkinnedMesh(video, item);
    if (mesh == nullptr) {
      continue;
    }
    GfxEffect* const effect = ResolveEffect(video, mesh->shaderIndex);
    if (effect == nullptr || !item.visible) {
      continue;
    }
    DrawSkinnedItem(video, camera, *effect, item,
                    MatricesFor(translucentMatrices_, list.Slot(index), item, scratch),
                    PaletteFor(translucentPalettes_, list.Slot(index), item), *mesh,
                    SkinnedValues{false, false, false, true}, params, [](const CMatrix&) {});
  }
}

bool CMeshRenderer::BindShadowMap(std::size_t map) const {
  const CRenderTargets& targets = renderer_.Targets();
  // A map without its depth surface is refused before any target is bound.
  plat::gfx::GfxSurface* const depth = targets.ShadowMapDepth(map);
  return depth != nullptr &&
         BindTargets(*renderer_.Device(), targets.Surface(kShadowMaps[map]), nullptr, nullptr, depth);
}

// Runs perMap once for each map with that map's targets bound, handing it the matching view and
// direction. It stops at the first map that cannot be bound: if the front one fails, the back one
// is not tried either.
template <class PerMap>
void CMeshRenderer::ForEachShadowMap(const ShadowLight& light, PerMap&& perMap) const {
  const CMatrix* const views[2] = {&light.frontView, &light.backView};
  for (std::size_t map = 0; map < std::size(kShadowMaps); ++map) {
    if (!BindShadowMap(map)) {
      return;
    }
    perMap(*views[map], kMapDirection[map]);
  }
}

void CMeshRenderer::RenderShadowCasters(const ShadowLight& light) const {
  plat::gfx::GfxDevice* const device = renderer_.Device();
  if (device == nullptr || GameServices::Installed().camera == nullptr) {
    return;
  }
  // Both maps are cleared before any caster is drawn, in a round of their own. The static and
  // skinned passes below bind the same maps again and add to them; a clear inside either pass
  // would wipe what the other had drawn.
  ForEachShadowMap(light, [&](const CMatrix&, float) {
    device->Clear(plat::gfx::kClearTarget | plat::gfx::kClearZBuffer, 0xFFFFFFFF, 1.0f, 0);
  });
  DrawStaticShadowCasters(light);
  DrawSkinnedShadowCasters(light);
}

void CMeshRenderer::DrawStaticShadowCasters(const ShadowLight& light) const {
  const IGameCamera* const camera = GameServices::Installed().camera;
  CVideoManager& video = Video();
  GfxEffect* const effect = ResolveEffect(video, staticShadowEffect_);
  // Tested again because this method uses the camera itself; without its effect the static casters
  // are left out while the skinned ones may still be drawn.
  if (camera == nullptr || effect == nullptr) {
    return;
  }
  const CasterParams caster(*effect);
  ForEachShadowMap(light, [&](const CMatrix& view, float direction) {
    video.SortStaticTranslucent();
    for (const CRenderInstance& item : video.FrameLists().staticOpaque) {
      // Only the depth along z chooses the hemisphere; x and y do not count.
      if ((item.world.m[3][2] - light.position.z) * direction < 0.0f) {
        continue;
      }
      const CGPUMesh* const mesh = StaticMesh(video, item);
      if (mesh == nullptr || !item.visible || !item.castsShadow) {
        continue;
      }
      const CMatrix lightWorldView = item.world.Times(view);
      // The test is on the product with the light's view; the camera's view plays no part in this
      // pass.
      if (!lightWorldView.IsFinite()) {
        continue;
      }
      DrawWithEffect(*effect, "Basic", [&] {
        SetCasterValues(*effect, caster, lightWorldView, *camera, direction);
        effect->CommitChanges();
        DrawStaticMesh(*mesh);
      });
    }
  });
}

// Draws the skinned casters from the opaque list into both maps. There is no hemisphere test on
// the origin as for static casters: each one goes to both maps, and the direction is handed to the
// effect. It shares the opaque caches with DrawSkinned, so whichever runs first in a frame fills
// them for the other.
void CMeshRenderer::DrawSkinnedShadowCasters(const ShadowLight& light) const {
  const IGameCamera* const camera = GameServices::Installed().camera;
  CVideoManager& video = Video();
  GfxEffect* const effect = ResolveEffect(video, skinnedShadowEffect_);
  if (camera == nullptr || effect == nullptr) {
    return;
  }
  const PassCamera passCamera(video.View(), video.Projection());
  // Shared by both maps, so the values common to the pass are set once; what changes from map to
  // map goes through the extra step of each draw.
  ParamCache params;
  const CasterParams caster(*effect);
  SkinnedMatrices scratch;
  ForEachShadowMap(light, [&](const CMatrix& view, float direction) {
    video.SortAnimatedOpaque();
    const auto list = video.FrameLists().AnimatedOpaqueInOrder();
    for (std::size_t index = 0; index < list.size(); ++index) {
      const CAnimatedRenderInstance& item = list[index];
      const CGPUAnimatedMesh* const mesh = SkinnedMesh(video, item);
      if (mesh == nullptr || !item.visible || !item.castsShadow) {
        continue;
      }
      // The caster as it is drawn: turned like every skinned mesh, so that its shadow
      // is the shadow of what is seen.
      const SkinnedMatrices& matrices = MatricesFor(opaqueMatrices_, list.Slot(index), item, scratch);
      const CMatrix lightWorldView = matrices.world.Times(view);
      // DrawSkinnedItem makes its own test with the camera's matrices, so a caster is drawn only
      // when both products are finite.
      if (!lightWorldView.IsFinite()) {
        continue;
      }
      // The lambda refers to locals of this loop, which is sound because DrawSkinnedItem calls it
      // before returning and does not keep it.
      DrawSkinnedItem(
          video, passCamera, *effect, item, matrices, PaletteFor(opaquePalettes_, list.Slot(index), item),
          *mesh, SkinnedValues{false, true, false, false}, params,
          [&](const CMatrix&) { SetCasterValues(*effect, caster, lightWorldView, *camera, direction); });
    }
  });
}
