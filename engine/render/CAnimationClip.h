#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/CAnimationFrame.h"

#include <cstdint>
#include <string>
#include <vector>

struct SkinnedMeshData;

// A point of a clip's timeline: every joint's local matrix from `start` for
// `duration` seconds.
struct AnimationKeyframe {
  double start = 0.0;
  double duration = 0.0;
  std::vector<CAnimationFrame> nodes; // one per joint, in joint order
};

// One action's animation of a skinned mesh.
class CAnimationClip {
public:
  // Names are paths of the clip files, shorter than this.
  static constexpr std::size_t kMaxName = 264;

  CAnimationClip() = default;
  CAnimationClip(const CAnimationClip&) = delete;
  CAnimationClip& operator=(const CAnimationClip&) = delete;

  // Fills the clip from a skinned file's skeleton and keys: one keyframe per distinct
  // key time, sorted, each lasting until the next (the last until the clip's end), each
  // joint posed there by its own keys (in its bind pose when it has none); parent links
  // among the nodes of the first keyframe. A length the file leaves unset (0 or less)
  // becomes the time of the last key.
  void Build(const SkinnedMeshData& data);

  std::string name;
  double length = 0.0;
  std::int32_t meshIndex = -1;
  std::vector<std::string> jointNames;
  std::vector<CMatrix> boneOffsets;
  std::vector<AnimationKeyframe> keyframes;
};
