#include "engine/objects/CAnimationInstance.h"

#include "engine/render/CAnimationClip.h"
#include "platform/system/StringUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// How many lengths a time may lie outside the clip before it is brought back by
// division rather than by repeated steps.
constexpr double kStepWrapLimit = 4.0;

void CombineDown(CAnimationNode& node, const CMatrix& parentCombined) {
  plat::gfx::MatrixMultiply(&node.combined, node.combined, parentCombined);
  for (CAnimationNode* child : node.children) {
    CombineDown(*child, node.combined);
  }
}

} // namespace

void CAnimationInstance::SetClip(CAnimationClip* newClip) {
  time = 0.0;
  clip = newClip;
  if (clip != nullptr) {
    WrapTime();
  }
  nodes.clear();
  if (clip == nullptr || clip->keyframes.empty()) {
    return;
  }
  const std::vector<CAnimationFrame>& source = clip->keyframes.front().nodes;
  nodes.resize(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    std::size_t j = source.size();
    for (std::size_t k = 0; k < source.size(); ++k) {
      if (source[i].parent == &source[k]) {
        j = k;
        break;
      }
    }
    if (j < source.size() && nodes[i].parent == nullptr) {
      nodes[i].parent = &nodes[j];
      nodes[j].children.push_back(&nodes[i]);
    }
  }
}

void CAnimationInstance::WrapTime() {
  const double length = clip != nullptr ? clip->length : 0.0;
  if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(time)) {
    time = 0.0;
    return;
  }
  if (time >= kStepWrapLimit * length || time < -kStepWrapLimit * length) {
    time = std::fmod(time, length);
  }
  while (time >= length) {
    time -= length;
  }
  while (time < 0.0) {
    time += length;
  }
}

CMatrix CAnimationInstance::InverseWorld(const CMatrix& world) {
  CMatrix inverseWorld;
  if (plat::gfx::MatrixInverse(&inverseWorld, nullptr, world) == nullptr) {
    inverseWorld.SetIdentity();
  }
  return inverseWorld;
}

void CAnimationInstance::Sample(const CMatrix& world) {
  if (clip == nullptr || clip->keyframes.empty() || nodes.empty()) {
    return;
  }
  Sample(world, InverseWorld(world));
}

void CAnimationInstance::Sample(const CMatrix& world, const CMatrix& inverseWorld) {
  if (clip == nullptr || clip->keyframes.empty() || nodes.empty()) {
    return;
  }
  const auto& keyframes = clip->keyframes;
  const std::uint32_t count = static_cast<std::uint32_t>(keyframes.size());
  currentKeyframe = count - 1;
  nextKeyframe = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (keyframes[i].start + keyframes[i].duration > time) {
      currentKeyframe = i;
      nextKeyframe = i + 1 < count ? i + 1 : 0;
      break;
    }
  }

  const AnimationKeyframe& current = keyframes[currentKeyframe];
  const AnimationKeyframe& next = keyframes[nextKeyframe];
  float t = 0.0f;
  if (current.duration > 0.0) {
    t = (static_cast<float>(time) - static_cast<float>(current.start)) / static_cast<float>(current.duration);
  }
  // A span's blend stays between its two keys: before the first keyframe (a clip whose
  // first key comes after its start) it would run backwards past the first pose,
  // twisting every joint further out of shape the earlier the time.
  t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;

  const std::size_t n = std::min({nodes.size(), current.nodes.size(), next.nodes.size()});
  for (std::size_t j = 0; j < n; ++j) {
    next.nodes[j].local.Lerp(current.nodes[j].local, t, nodes[j].local);
  }
  for (CAnimationFrame& node : nodes) {
    node.combined = node.local;
  }

  // Each root hangs from the inverse of the world matrix and every node goes back
  // through the world matrix at the end: the pose stays in the mesh's own space. A
  // skeleton may have several roots, and a joint may be listed before its parent, so
  // every joint without a parent starts a walk of its own, not only the first.
  for (CAnimationFrame& node : nodes) {
    if (node.parent == nullptr) {
      CombineDown(node, inverseWorld);
    }
  }

  const std::size_t bones = std::min(nodes.size(), clip->boneOffsets.size());
  for (std::size_t b = 0; b < bones; ++b) {
    plat::gfx::MatrixMultiply(&nodes[b].combined, clip->boneOffsets[b], nodes[b].combined);
  }
  for (CAnimationFrame& node : nodes) {
    plat::gfx::MatrixMultiply(&node.combined, node.combined, world);
    // Keys and offsets that are each finite can overflow multiplied down a chain; such a
    // joint stands in the bind pose rather than hand infinity or NaN to the palette and
    // to what the game hangs from it.
    if (!node.combined.IsFinite()) {
      node.combined.SetIdentity();
    }
  }
}

std::int32_t FindJointByName(const CAnimationInstance& instance, std::string_view name) {
  if (instance.clip == nullptr) {
    return -1;
  }
  const auto& names = instance.clip->jointNames;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (plat::EqualsIgnoreCase(names[i], name)) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}
