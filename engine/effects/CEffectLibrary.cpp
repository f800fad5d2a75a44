/*
 * Keeps one loaded prototype for each row of a fixed table and makes the effects of play by
 * copying them. Loading fills the list first, then builds two shared quads and writes their mesh
 * indices into the prototypes' render instances, from which later copies take them. Table row,
 * list position and the caller's index are the same number throughout. Before loading and after a
 * release the list is empty, so a creation request gives null. Where the pool runs out, creation
 * undoes the steps already taken and gives null too.
 */
#include "engine/effects/CEffectLibrary.h"

#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CBillboardTextureEffect.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CTestEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/effects/EffectVertex.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FillBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/system/MessageBox.h"

#include <memory>

namespace {

using EffectClass = CEffectLibrary::EffectClass;
using Quad = CEffectLibrary::Quad;

// A row's position is the template index callers pass, so moving a row changes which effect they
// get: index 2 is PuddingSplat, a decal on the decal quad.
constexpr std::array<CEffectLibrary::TemplateInfo, CEffectLibrary::kTemplateCount> kTemplates = {{
    {"TestParticle", EffectClass::Particle, Quad::Particle},
    {"MusicNotes", EffectClass::Particle, Quad::Particle},
    {"PuddingSplat", EffectClass::Decal, Quad::Decal},
    {"PuddingDrops", EffectClass::Particle, Quad::Particle},
    {"PuddingSplatEnd", EffectClass::Decal, Quad::Decal},
    {"TapiocaRadius", EffectClass::Decal, Quad::Decal},
    {"RurMarker", EffectClass::Decal, Quad::Decal},
    {"WaddlerMarker", EffectClass::Decal, Quad::Decal},
    {"WalkerMarker", EffectClass::Decal, Quad::Decal},
    {"WheelerMarker", EffectClass::Decal, Quad::Decal},
    {"ThoughtBubble", EffectClass::ThoughtBubble, Quad::Particle},
    {"LaserDot", EffectClass::Billboard, Quad::Particle},
    {"EnergyDrink", EffectClass::Geometry, Quad::Particle},
    {"Whistle", EffectClass::Geometry, Quad::Particle},
    {"GunSmoke", EffectClass::Particle, Quad::Particle},
    {"Confetti", EffectClass::Particle, Quad::Particle},
    {"RetireeStun", EffectClass::Geometry, Quad::Particle},
    {"DeathPoof", EffectClass::Particle, Quad::Particle},
    {"SmokePoof", EffectClass::Particle, Quad::Particle},
    {"SlotMachine", EffectClass::Particle, Quad::Particle},
}};

// The quads are made in memory; their names are none a script could give as a file.
constexpr const char* kQuadNames[2] = {"<particle quad>", "<decal quad>"};
// Indexed by the value of Quad, as are the names above and quads_, so the particle entry must stay
// first.
constexpr const char* kQuadShaders[2] = {"../resources/shaders/Particle.fx", "../resources/shaders/Decal.fx"};

// Null when the pool cannot hold the object.
IEffect* NewEffect(EffectClass effectClass) {
  switch (effectClass) {
  case EffectClass::Particle:
    return PoolNew<CTestEffect>();
  case EffectClass::Geometry:
    return PoolNew<CGeometryEffect>();
  case EffectClass::Decal:
    return PoolNew<CFloorDecalEffect>();
  case EffectClass::ThoughtBubble:
    return PoolNew<CThoughtBubbleEffect>();
  case EffectClass::Billboard:
    return PoolNew<CBillboardTextureEffect>();
  }
  return nullptr;
}

} // namespace

const std::array<CEffectLibrary::TemplateInfo, CEffectLibrary::kTemplateCount>& CEffectLibrary::Table() {
  return kTemplates;
}

std::string CEffectLibrary::ScriptPath(std::int32_t templateIndex) {
  // An index outside the table makes at() throw, a negative one included since the cast turns it
  // into a huge number; Template answers such an index with null instead.
  return std::string("../resources/scripts/") +
         kTemplates.at(static_cast<std::size_t>(templateIndex)).script + ".effect";
}

CEffectLibrary& CEffectLibrary::GetInstance() {
  static CEffectLibrary library;
  return library;
}

IEffect* CEffectLibrary::Template(std::int32_t index) const {
  if (index < 0 || index >= TemplateCount()) {
    return nullptr;
  }
  return templates_[static_cast<std::size_t>(index)];
}

void CEffectLibrary::LoadTemplates(const CRenderer& renderer) {
  // Must run before video_ is replaced below, because the release finds the old quads through the
  // manager that was stored with them.
  ReleaseTemplates();
  CVideoManager& video = GameServices::Video();
  const CLockGuard hold(video.RenderLock());
  renderer_ = &renderer;
  video_ = &video;
  try {
    // With room for the whole table taken here, the push_back calls in the loop never allocate and
    // so cannot raise halfway through.
    templates_.reserve(kTemplateCount);
  } catch (const CPoolBadAlloc&) {
    return; // no room for even the list: the game runs without effects
  }
  for (std::int32_t index = 0; index < kTemplateCount; ++index) {
    // A template the pool cannot hold stays null, and no copy of it is made.
    IEffect* const effect = NewEffect(kTemplates[static_cast<std::size_t>(index)].effectClass);
    if (effect != nullptr) {
      // Without room for an instance the template still loads its script; BuildQuads and
      // CreateEffect both check for the missing instance.
      if (PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>()) {
        instance->ambient = {1, 1, 1, 1};
        instance->diffuse = {0, 0, 0, 0};
        instance->customRender = true;
        instance->translucent = true;
        instance->visible = true;
        instance->owner = effect;
        effect->ReplaceRenderInstance(std::move(instance));
      }
      effect->Load(ScriptPath(index));
    }
    // A null is pushed as well, which keeps each later template at its own table index.
    templates_.push_back(effect);
  }

  if (plat::gfx::GfxDevice* const device = renderer.Device()) {
    const plat::gfx::GfxResult result =
        device->CreateVertexDeclaration(kEffectVertexLayout, declaration_.Out());
    if (plat::gfx::Failed(result)) {
      plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(result), plat::kMessageBoxOk);
    }
    device->SetVertexDeclaration(declaration_.Get());
  }
  // Comes after the loop because the quads are bound by walking the filled template list.
  BuildQuads(video);
}

void CEffectLibrary::BuildQuads(CVideoManager& video) {
  for (const Quad quad : {Quad::Particle, Quad::Decal}) {
    const auto which = static_cast<std::size_t>(quad);
    const auto& vertices = quad == Quad::Particle ? kParticleQuadVertices : kDecalQuadVertices;
    auto mesh = std::make_unique<CGPUMesh>(video);
    mesh->SetFileName(kQuadNames[which]);
    // The vertices are a reference to an array object, so sizeof gives the bytes of the whole
    // array and not of a pointer. A failed vertex buffer skips the index buffer, and the fill
    // below is then skipped as well.
    const bool made = video.CreateVertexBuffer(sizeof vertices, mesh->vertexBuffer.Out()) &&
                      video.CreateIndexBuffer(sizeof kEffectQuadIndices, mesh->indexBuffer.Out());
    mesh->generated = false;
    mesh->fileBacked = false;
    mesh->vertexCount = static_cast<std::uint32_t>(vertices.size());
    mesh->triangleCount = static_cast<std::uint32_t>(kEffectQuadIndices.size() / 3);
    mesh->shaderIndex = video.LoadShader(kQuadShaders[which]);
    mesh->useCount = 1;
    if (!made || !FillBuffer(mesh->vertexBuffer.Get(), vertices.data(), sizeof vertices) ||
        !FillBuffer(mesh->indexBuffer.Get(), kEffectQuadIndices.data(), sizeof kEffectQuadIndices)) {
      // Nothing half-made is drawn.
      mesh->vertexBuffer.Reset();
      mesh->indexBuffer.Reset();
    }
    mesh->loaded = true;
    // The mesh is appended even when its buffers were dropped, so the templates get an index
    // either way and drawing has to cope with empty buffers.
    quads_[which] = video.AppendMesh(std::move(mesh));
    for (std::int32_t index = 0; index < TemplateCount(); ++index) {
      if (kTemplates[static_cast<std::size_t>(index)].quad != quad) {
        continue;
      }
      if (IEffect* const effect = Template(index)) {
        if (CRenderInstance* const instance = effect->GetRenderInstance()) {
          // Only the template's instance is changed here; CreateEffect copies the whole instance,
          // which is how a copy gets its mesh.
          instance->meshIndex = quads_[which];
        }
      }
    }
  }
}

void CEffectLibrary::ReleaseTemplates() {
  for (IEffect* const effect : templates_) {
    PoolDelete(effect);
  }
  // Swapping with an empty vector gives the storage back to the pool, where clear() would keep it.
  // It also brings TemplateCount to 0, which makes Template return null for each index.
  PoolVector<IEffect*>().swap(templates_);
  declaration_.Reset();
  // Null before the first load and after a release, so releasing twice leaves the quads alone.
  if (video_ != nullptr) {
    for (std::int32_t& quad : quads_) {
      IVideoResource* const resource = video_->GetResource(quad);
      // The cast below holds only for a mesh, so the kind is checked first. The mesh object keeps
      // its place in the video manager's table and loses just its buffers.
      if (resource != nullptr && resource->Kind() == VideoResourceKind::Mesh) {
        auto* const mesh = static_cast<CGPUMesh*>(resource);
        mesh->vertexBuffer.Reset();
        mesh->indexBuffer.Reset();
      }
      quad = -1;
    }
  }
  video_ = nullptr;
  renderer_ = nullptr;
}

IEffect* CEffectLibrary::CreateEffect(const CMatrix& world, std::int32_t templateIndex, std::uint32_t flags) {
  IEffect* const source = Template(templateIndex);
  if (source == nullptr) {
    return nullptr;
  }
  // The class comes from the same row as the source's, since a CopyTo such as the billboard's does
  // nothing for a target of another class.
  IEffect* const effect = NewEffect(kTemplates[static_cast<std::size_t>(templateIndex)].effectClass);
  if (effect == nullptr) {
    return nullptr;
  }
  PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>();
  if (!instance) {
    PoolDelete(effect);
    return nullptr;
  }
  if (const CRenderInstance* const from = source->GetRenderInstance()) {
    *instance = *from;
  }
  // The lock, world and owner are set after the assignment above, which would otherwise leave the
  // template's values in them.
  instance->CreateLock();
  instance->world = world;
  instance->owner = effect;
  // The move below empties the smart pointer, and the render map still needs the address.
  CRenderInstance* const placed = instance.get();
  effect->ReplaceRenderInstance(std::move(instance));
  // Placed before the copy: what the copy takes from the template (a particle effect's
  // first particles) is set about where the copy stands.
  try {
    source->CopyTo(*effect);
  } catch (const CPoolBadAlloc&) {
    // Nothing else knows the effect yet, so deleting it directly is enough; its instance goes with
    // it.
    PoolDelete(effect);
    return nullptr;
  }

  // The registry's list and map take their room from the pool as well: an effect that
  // finds no place in them is not made, as one without room for itself, rather than
  // raising through the actor that asked for it and the game's loop.
  CObjectRegistry& registry = GameServices::Registry();
  // Flags of 0 give an effect both owned and drawn by the registry; kCallerOwns alone (1) gives
  // one that is drawn but that the caller must destroy; both flags (3) keep it out of the list and
  // the map.
  const bool registryOwns = (flags & kCallerOwns) == 0;
  if (registryOwns) {
    try {
      registry.AddObject(effect);
    } catch (const CPoolBadAlloc&) {
      PoolDelete(effect);
      return nullptr;
    }
  }
  if ((flags & kNotDrawn) == 0) {
    try {
      registry.AddRenderInstance(effect, placed);
    } catch (const CPoolBadAlloc&) {
      if (registryOwns) {
        // The registry already lists the effect, so it must do the destroying; a plain PoolDelete
        // would leave a dangling pointer in its list.
        registry.DestroyObject(effect);
      } else {
        PoolDelete(effect);
      }
      return nullptr;
    }
  }
  return effect;
}
