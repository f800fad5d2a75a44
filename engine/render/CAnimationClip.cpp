#include "engine/render/CAnimationClip.h"

#include "engine/render/SkinnedMeshFile.h"

#include <algorithm>

void CAnimationClip::Build(const SkinnedMeshData& data) {
  const std::size_t jointCount = data.joints.size();
  length = data.clipLength;
  jointNames.clear();
  boneOffsets.clear();
  keyframes.clear();
  for (const SkinnedJoint& joint : data.joints) {
    jointNames.push_back(joint.name);
    boneOffsets.push_back(joint.boneOffset);
  }

  for (const SkinnedKey& key : data.keys) {
    // A key joins the keyframe of its exact time; otherwise a new keyframe goes before
    // the first one that starts later than the key, the key's time taken in single
    // precision for this test.
    const double singleTime = static_cast<double>(static_cast<float>(key.time));
    auto at = std::find_if(keyframes.begin(), keyframes.end(), [&](const AnimationKeyframe& frame) {
      return frame.start == key.time || frame.start > singleTime;
    });
    if (at == keyframes.end() || at->start != key.time) {
      AnimationKeyframe fresh;
      fresh.start = key.time;
      fresh.nodes.resize(jointCount);
      at = keyframes.insert(at, std::move(fresh));
    }
    at->nodes[key.joint].local = key.local;
  }

  for (std::size_t i = 0; i < keyframes.size(); ++i) {
    const double end = i + 1 < keyframes.size() ? keyframes[i + 1].start : length;
    keyframes[i].duration = end - keyframes[i].start;
  }

  if (keyframes.empty()) {
    return;
  }
  std::vector<CAnimationFrame>& first = keyframes.front().nodes;
  for (std::size_t j = 0; j < jointCount; ++j) {
    const std::int32_t p = data.joints[j].parent;
    if (p >= 0 && first[j].parent == nullptr) {
      first[j].parent = &first[static_cast<std::size_t>(p)];
      first[static_cast<std::size_t>(p)].children.push_back(&first[j]);
    }
  }
}
