#pragma once

#include "platform/gfx/GfxTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat::gfx {

// What the headless device writes down for the tests: objects are named by their
// number on the device (0: none) and, where it helps, by their label.

struct TextureRef {
  std::uint32_t id = 0;
  std::uint32_t surfaceId = 0; // its level's surface, to find it among the bound targets
  std::string label;

  bool operator==(const TextureRef&) const = default;
};

// An effect's parameters as committed (at BeginPass or CommitChanges): the values the
// draws of that pass see. Only parameters that were ever set appear.
struct EffectSnapshot {
  std::uint32_t effectId = 0;
  std::string effect; // the effect file's path
  std::string technique;
  std::uint32_t passIndex = 0;
  std::string pass;
  std::map<std::string, std::vector<float>> values;
  std::map<std::string, TextureRef> textures;
};

struct DrawRecord {
  std::uint32_t frame = 0; // Presents before the draw
  PrimitiveType type = PrimitiveType::TriangleList;
  std::int32_t baseVertex = 0;
  std::uint32_t minIndex = 0;
  std::uint32_t numVertices = 0;
  std::uint32_t startIndex = 0;
  std::uint32_t primitiveCount = 0;

  std::uint32_t declarationId = 0;
  std::uint32_t vertexBufferId = 0; // stream 0
  std::uint32_t stride = 0;         // stream 0
  std::uint32_t indexBufferId = 0;
  std::array<std::uint32_t, kMaxRenderTargets> targetIds{};
  std::string target0; // label of target 0
  std::uint32_t depthStencilId = 0;
  std::array<std::uint32_t, kRenderStateCount> states{}; // indexed by RenderState
  Viewport viewport;

  EffectSnapshot effect;
  // A texture the effect samples is also a bound target (its result is undefined).
  bool samplesBoundTarget = false;

  std::uint32_t State(RenderState s) const { return states[static_cast<std::uint32_t>(s)]; }
};

struct ClearRecord {
  std::uint32_t frame = 0;
  std::uint32_t flags = 0;
  std::uint32_t color = 0;
  float z = 0.0f;
  std::uint32_t stencil = 0;
  std::array<std::uint32_t, kMaxRenderTargets> targetIds{};
  std::uint32_t depthStencilId = 0;
};

} // namespace plat::gfx
