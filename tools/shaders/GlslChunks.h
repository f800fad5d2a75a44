#pragma once

// Pieces of GLSL the sample effects share. GLSL has no include, so an effect's stage
// is its pieces one after the other; the file holds the whole text. Attribute
// locations follow the table of EffectFormat.md; matrices are the math helpers' own,
// so points go on the left (p * gWVP).
namespace tools::shaders::glsl {

inline constexpr const char* kVersion = "#version 330 core\n";

// The frame's brightness ("gamma", 0.5 leaves colours as they are) and saturation.
inline constexpr const char* kGrade = R"(
vec3 Grade(vec3 c, float gamma, float saturation) {
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  return mix(vec3(luma), c, saturation) * (2.0 * gamma);
}
)";

// The static mesh vertex (40 bytes): position, normal, two texture coordinates.
inline constexpr const char* kStaticInputs = R"(
layout(location = 0) in vec3 position;
layout(location = 3) in vec3 normal;
layout(location = 4) in vec2 texCoord;
vec4 ModelPoint() { return vec4(position, 1.0); }
vec3 ModelNormal() { return normal; }
)";

// The skinned mesh vertex (72 bytes): the static one and four bone indices and weights,
// blended through the palette of 60 bones (four rows of three columns each).
inline constexpr const char* kSkinnedInputs = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 blendWeight;
layout(location = 2) in vec4 blendIndices;
layout(location = 3) in vec3 normal;
layout(location = 4) in vec2 texCoord;
uniform mat3x4 worldMatrixArray[60];
vec3 Skin(vec4 p) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 4; ++i) {
    int bone = clamp(int(blendIndices[i] + 0.5), 0, 59);
    sum += (p * worldMatrixArray[bone]) * blendWeight[i];
  }
  return sum;
}
vec4 ModelPoint() { return vec4(Skin(vec4(position, 1.0)), 1.0); }
vec3 ModelNormal() { return Skin(vec4(normal, 0.0)); }
)";

// A screen quad (24 or 28 bytes): position and texture coordinate, colour unused.
inline constexpr const char* kQuadInputs = R"(
layout(location = 0) in vec3 position;
layout(location = 4) in vec2 texCoord;
)";

// Where a full-screen pass reads the targets: the pixel's own texel (rows from the top).
inline constexpr const char* kScreenUv = R"(
vec2 ScreenUv(float width, float height) { return gl_FragCoord.xy / vec2(width, height); }
)";

} // namespace tools::shaders::glsl
