#include "engine/render/CAnimationClip.h"

#include "engine/render/SkinnedMeshFile.h"

#include <algorithm>

namespace {

using Track = std::vector<const SkinnedKey*>;

// Each joint's keys in time order; of keys at one time the last in the file comes last,
// as it is the one its keyframe keeps.
std::vector<Track> TracksOf(const SkinnedMeshData& data) {
  std::vector<Track> tracks(data.joints.size());
  for (const SkinnedKey& key : data.keys) {
    tracks[key.joint].push_back(&key);
  }
  for (Track& track : tracks) {
    std::stable_sort(track.begin(), track.end(),
                     [](const SkinnedKey* a, const SkinnedKey* b) { return a->time < b->time; });
  }
  return tracks;
}

// The joint's own pose at `time`: its key there, a blend of the keys around it, or the
// nearest key before its first or after its last.
void PoseAt(const Track& track, double time, CMatrix& out) {
  const auto after = std::upper_bound(track.begin(), track.end(), time,
                                      [](double t, const SkinnedKey* key) { return t < key->time; });
  if (after == track.begin()) {
    out = track.front()->local;
    return;
  }
  const SkinnedKey& before = **(after - 1);
  if (after == track.end() || before.time == time) {
    out = before.local;
    return;
  }
  const SkinnedKey& next = **after;
  const auto t = static_cast<float>((time - before.time) / (next.time - before.time));
  next.local.Lerp(before.local, t, out);
  // Two finite keys far apart can overflow in their difference.
  if (!out.IsFinite()) {
    out = before.local;
  }
}

// The joint's pose under its parent when the mesh was bound to the skeleton, from the
// two bone offsets (each the inverse of its joint's bind pose in the mesh).
CMatrix BindPose(const SkinnedMeshData& data, std::size_t joint) {
  CMatrix pose = data.joints[joint].boneOffset.InverseOrIdentity();
  if (const std::int32_t parent = data.joints[joint].parent; parent >= 0) {
    pose = pose.Times(data.joints[static_cast<std::size_t>(parent)].boneOffset);
  }
  if (!pose.IsFinite()) {
    pose.SetIdentity();
  }
  return pose;
}

} // namespace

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

  // A keyframe comes from any joint's key, and a joint without a key at its time would
  // stand there in the identity: a joint that an exporter keyed once because it holds
  // still, or at times of its own, was pulled to its parent's origin and back between
  // its keys. Such a node takes the joint's own track at the keyframe's time. A joint
  // left without any track, as exporters leave those that never move, stands in its
  // bind pose: in the identity its part of the mesh sat at its parent's origin.
  const std::vector<Track> tracks = TracksOf(data);
  for (std::size_t j = 0; j < jointCount; ++j) {
    if (tracks[j].empty()) {
      const CMatrix bind = BindPose(data, j);
      for (AnimationKeyframe& frame : keyframes) {
        frame.nodes[j].local = bind;
      }
      continue;
    }
    for (AnimationKeyframe& frame : keyframes) {
      PoseAt(tracks[j], frame.start, frame.nodes[j].local);
    }
  }

  // A length left unset (0, or less) would hold the clip in its first pose for good and
  // end at once every action that waits for it: the clip runs until its last key.
  if (!(length > 0.0)) {
    double lastKey = 0.0;
    for (const AnimationKeyframe& frame : keyframes) {
      lastKey = std::max(lastKey, frame.start);
    }
    if (lastKey > 0.0) {
      length = lastKey;
    }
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
