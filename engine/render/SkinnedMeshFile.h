#pragma once

#include "engine/math/CMatrix.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The bone palette of an animated render instance holds this many matrices; a
// skeleton or a vertex that needs more cannot be drawn.
inline constexpr std::uint32_t kMaxSkinJoints = 60;

// The most distinct key times one clip may have: minutes of animation at thirty keys a
// second, far past what any action plays.
inline constexpr std::size_t kMaxSkinKeyTimes = 8192;

// The one version of the skinned file that the game reads.
inline constexpr std::uint32_t kSkinnedMeshVersion = 1;

// One vertex of a skinned mesh, as the vertex buffer holds it (72 bytes).
struct SkinnedMeshVertex {
  float position[3];
  float normal[3];
  float uv0[2];
  float uv1[2];
  float boneIndices[4];
  float boneWeights[4];
};
static_assert(sizeof(SkinnedMeshVertex) == 72);

struct SkinnedJoint {
  std::string name;
  std::int32_t parent = -1; // negative for a root
  CMatrix boneOffset;
};

// One key of one joint's track.
struct SkinnedKey {
  std::uint32_t joint = 0;
  double time = 0.0;
  CMatrix local;
};

// The contents of a skinned ".meb" file: mesh, skeleton and one animation.
struct SkinnedMeshData {
  std::vector<std::string> texturePaths;
  std::vector<SkinnedMeshVertex> vertices;
  std::vector<std::uint16_t> indices; // low 16 bits of each, three per triangle
  std::vector<SkinnedJoint> joints;
  double clipLength = 0.0;
  std::vector<SkinnedKey> keys; // in file order
};

// Reads a skinned mesh file. Refused with a reason in `error`: a version other than 1,
// a file that ends early or holds a count larger than what is left, more vertices than
// 16-bit indices reach, more joints than the palette holds, a parent or track joint
// that does not exist, a skeleton whose parents form a loop, a vertex bound to a bone
// past the palette or weighted to one past the skeleton, a vertex weight below zero or
// not a number, a triangle naming a missing vertex, an animation without a key or with
// more distinct key times than kMaxSkinKeyTimes, and times, bone offsets and key
// matrices that are not finite numbers. Each vertex's weights come out adding up to one.
bool ReadSkinnedMesh(std::span<const std::uint8_t> bytes, SkinnedMeshData& out, std::string& error);
