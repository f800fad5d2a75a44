#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/gl/GlApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace plat::gfx::gl {

// How the device's conventions (those of the renderer and its effect files) map onto
// OpenGL. Everything that depends on them is decided here and nowhere else.
//
//  - Matrices: a GLSL mat4 is the math helpers' matrix itself, rows as rows, so a stage
//    writes `p * gWVP`; a float4x3 is a mat3x4 (four rows of three). Both go up as GL's
//    columns, turned so by MatrixColumns: GL's own transposing (the transpose flag)
//    compares and copies one float at a time, and was most of what a send cost.
//  - Clip space: depth runs from 0 to w, and y points up on the screen. Every vertex
//    stage ends with y negated and z taken from 0..w to GL's -w..w (PrepareVertexStage).
//  - Rows: every image the device draws into is a texture or renderbuffer whose row 0
//    is the image's top row (the negated y puts the top of clip space at GL's window
//    row 0), and a loaded image goes up first row first, so texture coordinate v = 0 is
//    the top for loaded and rendered textures alike, and gl_FragCoord.y counts rows
//    from the top. Present flips the back buffer onto the window, whose row 0 GL keeps
//    at the bottom.
//  - Facing: with y negated, a triangle that is clockwise on the screen is
//    counter-clockwise in GL's window coordinates.
//  - Vertex input: a declaration's usage and index give the attribute location
//    (AttributeLocation, the table of EffectFormat.md); colours are 32-bit words read
//    as normalised bytes B, G, R, A.
//  - Sampling: textures have one level (no texture uses mipmaps). Textures made from
//    data filter linearly and wrap; render targets and depth textures are sampled
//    point by point and clamp to their edge. X8R8G8B8 reads alpha 1.

// `count` matrices of four rows of four floats (4x4) or of three (4x3), each written
// to `columns` column after column, as GL takes them without its transpose flag.
template <std::size_t Columns> void MatrixColumns(const float* rows, std::size_t count, float* columns) {
  static_assert(Columns == 3 || Columns == 4);
  for (std::size_t m = 0; m < count; ++m, rows += 4 * Columns, columns += 4 * Columns) {
#if defined(__SSE2__)
    if constexpr (Columns == 4) {
      __m128 r0 = _mm_loadu_ps(rows);
      __m128 r1 = _mm_loadu_ps(rows + 4);
      __m128 r2 = _mm_loadu_ps(rows + 8);
      __m128 r3 = _mm_loadu_ps(rows + 12);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(columns, r0);
      _mm_storeu_ps(columns + 4, r1);
      _mm_storeu_ps(columns + 8, r2);
      _mm_storeu_ps(columns + 12, r3);
      continue;
    }
#endif
    for (std::size_t c = 0; c < Columns; ++c) {
      for (std::size_t r = 0; r < 4; ++r) {
        columns[c * 4 + r] = rows[r * Columns + c];
      }
    }
  }
}

// Locations 0..13: Position 0, BlendWeight 1, BlendIndices 2, Normal 3, TexCoord n
// 4 + n (n 0..7), Color n 12 + n (n 0..1).
inline constexpr std::uint32_t kAttributeLocations = 14;
std::uint32_t AttributeLocation(DeclUsage usage, std::uint8_t usageIndex);

// The attribute pointer of an element: its component count (GL_BGRA for colours), type
// and whether it is normalised.
struct AttributeFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
  bool operator==(const AttributeFormat&) const = default;
};
AttributeFormat AttributeFormatOf(DeclType type);

// A vertex stage as GL compiles it: the source with its main renamed and a main of the
// backend's after it, which calls it and then takes gl_Position to GL's conventions.
// One line goes in after the `#version` line; StageLine maps a line the compiler
// reports back to the line of the stage as written (1-based).
struct PreparedStage {
  std::string source;
  std::uint32_t insertedAfter = 0; // the stage line after which one line went in; 0: none
};
PreparedStage PrepareVertexStage(std::string_view source);
std::uint32_t StageLine(const PreparedStage& stage, std::uint32_t compiledLine);

// Render states.
GLenum BlendFactor(std::uint32_t blend);
// Whether to cull and which GL face (GL_CCW taken as front).
struct CullSetting {
  bool enabled;
  GLenum face;
};
CullSetting CullFor(std::uint32_t cull);

// GL's storage of a device format.
struct TextureFormat {
  GLenum internalFormat;
  GLenum format;
  GLenum type;
};
TextureFormat TextureFormatOf(Format format);

// The window rows of a flipped blit of `height` rows: source rows 0..height land from
// the window's top down.
struct BlitRows {
  GLint y0;
  GLint y1;
};
BlitRows PresentRows(std::int32_t windowHeight);

} // namespace plat::gfx::gl
