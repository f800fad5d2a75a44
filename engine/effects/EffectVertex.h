#pragma once

#include "platform/gfx/GfxTypes.h"

#include <array>
#include <cstdint>

// The vertex of both effect quads (32 bytes): position, texture coordinate, the
// corner code u + 2v, the corner code again (not declared) and an ARGB colour.
struct EffectVertex {
  float position[3];
  float u;
  float v;
  float corner;
  float cornerAgain;
  std::uint32_t color;
};
static_assert(sizeof(EffectVertex) == 32);

inline constexpr std::uint32_t kEffectVertexStride = sizeof(EffectVertex);

inline constexpr plat::gfx::VertexElement kEffectVertexLayout[] = {
    {0, 0, plat::gfx::DeclType::Float3, plat::gfx::DeclUsage::Position, 0},
    {0, 12, plat::gfx::DeclType::Float2, plat::gfx::DeclUsage::TexCoord, 0},
    {0, 20, plat::gfx::DeclType::Float1, plat::gfx::DeclUsage::TexCoord, 1},
    {0, 28, plat::gfx::DeclType::Color, plat::gfx::DeclUsage::Color, 0},
};

// Two triangles over the four corners, 16-bit.
inline constexpr std::array<std::uint16_t, 6> kEffectQuadIndices = {0, 1, 2, 2, 3, 0};

// The particle quad sits wholly at the origin: where and how large each sprite is
// comes from the effect parameters its users set.
inline constexpr std::array<EffectVertex, 4> kParticleQuadVertices = {{
    {{0, 0, 0}, 0, 0, 0, 0, 0xFFFFFFFF},
    {{0, 0, 0}, 1, 0, 1, 1, 0xFFFFFFFF},
    {{0, 0, 0}, 1, 1, 3, 3, 0xFFFFFFFF},
    {{0, 0, 0}, 0, 1, 2, 2, 0xFFFFFFFF},
}};

// The decal quad spans -1..1 in x and y at z = 0.
inline constexpr std::array<EffectVertex, 4> kDecalQuadVertices = {{
    {{-1, 1, 0}, 0, 0, 0, 0, 0xFFFFFFFF},
    {{1, 1, 0}, 1, 0, 1, 1, 0xFFFFFFFF},
    {{1, -1, 0}, 1, 1, 3, 3, 0xFFFFFFFF},
    {{-1, -1, 0}, 0, 1, 2, 2, 0xFFFFFFFF},
}};
