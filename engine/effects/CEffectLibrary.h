#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/render/IEffectTemplates.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxVertexDeclaration.h"

#include <array>
#include <cstdint>
#include <string>

class CMatrix;
class CVideoManager;
class IEffect;

// The game's visual effects: one prototype (template) per ".effect" script, read once
// when the renderer starts, and the copies made of them during play. The template index,
// not the script, decides each template's class; each class's Load checks that the
// script declares its effect type. The library also owns the effect vertex declaration
// and builds the two quads (particle and decal) the effects draw, which it appends to
// the video manager's resource table.
class CEffectLibrary final : public IEffectTemplates {
public:
  static constexpr std::int32_t kTemplateCount = 20;
  // CreateEffect's flags.
  static constexpr std::uint32_t kCallerOwns = 1u << 0; // not handed to the registry
  static constexpr std::uint32_t kNotDrawn = 1u << 1;   // not in the render map

  enum class EffectClass : std::uint8_t { Particle, Geometry, Decal, ThoughtBubble, Billboard };
  enum class Quad : std::uint8_t { Particle, Decal };
  struct TemplateInfo {
    const char* script; // "../resources/scripts/<script>.effect"
    EffectClass effectClass;
    Quad quad;
  };
  // The templates in index order.
  static const std::array<TemplateInfo, kTemplateCount>& Table();
  static std::string ScriptPath(std::int32_t templateIndex);

  static CEffectLibrary& GetInstance();

  // Under the video manager's "renderLock": the twenty templates, each with a render
  // instance of its own (white ambient, clear diffuse, custom-render, translucent,
  // visible, owned by the template) and its script read; the effect declaration, made
  // the device's current one; the particle quad and the decal quad, whose indices the
  // templates' instances take. A library loaded again first gives back what it held.
  void LoadTemplates(const CRenderer& renderer) override;
  // Destroys every template (with its instance), the declaration and the quads'
  // buffers; the library is empty again, and CreateEffect makes nothing.
  void ReleaseTemplates() override;

  // A copy of template `templateIndex` at `world`: a fresh object of the template's
  // class from the game's pool with the template's description, a render instance
  // copied from the template's with a lock and key colour of its own and the world
  // matrix, owned by the registry and in its render map unless the flags say otherwise.
  // Null for an index outside the templates, or when the pool cannot hold the copy or its
  // place in the registry's list or render map.
  IEffect* CreateEffect(const CMatrix& world, std::int32_t templateIndex, std::uint32_t flags);

  std::int32_t TemplateCount() const { return static_cast<std::int32_t>(templates_.size()); }
  // Null outside the templates.
  IEffect* Template(std::int32_t index) const;
  // What the effects draw through: null until loaded.
  const CRenderer* Renderer() const { return renderer_; }
  plat::gfx::GfxVertexDeclaration* Declaration() const { return declaration_.Get(); }
  // Resource indices of the two quads, -1 until loaded.
  std::int32_t QuadIndex(Quad quad) const { return quads_[static_cast<std::size_t>(quad)]; }

private:
  CEffectLibrary() = default;

  // The particle quad, then the decal quad, each bound to the templates that draw it.
  void BuildQuads(CVideoManager& video);

  PoolVector<IEffect*> templates_;
  plat::gfx::GfxRef<plat::gfx::GfxVertexDeclaration> declaration_;
  const CRenderer* renderer_ = nullptr;
  CVideoManager* video_ = nullptr;
  std::array<std::int32_t, 2> quads_ = {-1, -1};
};
