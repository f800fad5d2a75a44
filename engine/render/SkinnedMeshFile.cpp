#include "engine/render/SkinnedMeshFile.h"

#include "engine/render/MeshFileCommon.h"
#include "platform/system/ByteReader.h"

#include <algorithm>
#include <cmath>

namespace {

using meshfile::Fail;
using meshfile::ReadFloats;

constexpr std::size_t kFileVertexBytes = 76;
constexpr std::uint32_t kMaxIndexedVertices = 65536;
constexpr std::size_t kFileKeyBytes = 4 + 8 + 64 + 64;
// The smallest joint record: unused word, empty name, parent, empty word list, matrix.
constexpr std::size_t kMinJointBytes = 4 + 4 + 4 + 4 + 64;
// The smallest track: joint index and key count.
constexpr std::size_t kMinTrackBytes = 8;

bool ReadVertex(plat::ByteReader& r, SkinnedMeshVertex& v) {
  ReadFloats(r, v.position, 3);
  ReadFloats(r, v.normal, 3);
  ReadFloats(r, v.uv0, 2);
  ReadFloats(r, v.uv1, 2);
  r.Skip(4);
  ReadFloats(r, v.boneWeights, 4);
  for (float& index : v.boneIndices) {
    std::uint32_t bone = 0;
    r.U32(bone);
    if (bone >= kMaxSkinJoints) {
      return false;
    }
    index = static_cast<float>(bone);
  }
  return true;
}

// Each joint's chain of parents must reach a root within the joint count.
bool ParentsFormTree(const std::vector<SkinnedJoint>& joints) {
  for (std::size_t j = 0; j < joints.size(); ++j) {
    std::int32_t p = joints[j].parent;
    std::size_t steps = 0;
    while (p >= 0) {
      if (++steps > joints.size()) {
        return false;
      }
      p = joints[static_cast<std::size_t>(p)].parent;
    }
  }
  return true;
}

// The palette's matrices past the skeleton are never posed: a vertex weighted to one
// would be pulled towards the model's origin. A slot of no weight may name any bone, as
// tools fill the unused ones.
bool BonesInSkeleton(const std::vector<SkinnedMeshVertex>& vertices, std::uint32_t jointCount) {
  for (const SkinnedMeshVertex& v : vertices) {
    for (int k = 0; k < 4; ++k) {
      if (v.boneIndices[k] >= static_cast<float>(jointCount) && v.boneWeights[k] != 0.0f) {
        return false;
      }
    }
  }
  return true;
}

// Weights below zero or that are not numbers mean nothing to the skinned effects: the
// vertex would be drawn mirrored through the model's origin, or not at all.
bool WeightsAreInfluences(const std::vector<SkinnedMeshVertex>& vertices) {
  for (const SkinnedMeshVertex& v : vertices) {
    for (const float w : v.boneWeights) {
      if (!std::isfinite(w) || w < 0.0f) {
        return false;
      }
    }
  }
  return true;
}

// How far a vertex's weights may add up from one and be kept as written: the rounding of
// four floats, and then some.
constexpr double kWeightSlack = 1e-4;

// The skinned effects add a vertex's bones up by its weights, so weights that do not add
// up to one draw it scaled towards the model's origin, and at the origin when there are
// none. Raw or coarsely rounded influences are scaled to add up to one; a vertex without
// weight follows whole the first bone it names that the skeleton has (the first joint
// when it names none).
void WeightsAddUpToOne(std::vector<SkinnedMeshVertex>& vertices, std::uint32_t jointCount) {
  for (SkinnedMeshVertex& v : vertices) {
    double sum = 0.0;
    for (const float w : v.boneWeights) {
      sum += w;
    }
    if (sum > 0.0) {
      if (std::abs(sum - 1.0) > kWeightSlack) {
        for (float& w : v.boneWeights) {
          w = static_cast<float>(w / sum);
        }
      }
      continue;
    }
    int slot = 0;
    while (slot < 4 && !(v.boneIndices[slot] < static_cast<float>(jointCount))) {
      ++slot;
    }
    if (slot == 4) {
      slot = 0;
      v.boneIndices[0] = 0.0f;
    }
    v.boneWeights[slot] = 1.0f;
  }
}

// Each distinct key time becomes a keyframe holding a node for every joint, found and
// placed by a walk over the keyframes before it: keys of a file a few megabytes long,
// each at a time of its own, would take gigabytes and minutes to build.
bool KeyTimesFitTheClip(const std::vector<SkinnedKey>& keys) {
  std::vector<double> times;
  times.reserve(keys.size());
  for (const SkinnedKey& key : keys) {
    times.push_back(key.time);
  }
  std::sort(times.begin(), times.end());
  const auto distinct = std::unique(times.begin(), times.end()) - times.begin();
  return static_cast<std::size_t>(distinct) <= kMaxSkinKeyTimes;
}

} // namespace

bool ReadSkinnedMesh(std::span<const std::uint8_t> bytes, SkinnedMeshData& out, std::string& error) {
  out = {};
  plat::ByteReader r(bytes);
  std::uint32_t version = 0;
  if (!r.U32(version)) {
    return Fail(error, "the file ends inside its header");
  }
  if (version != kSkinnedMeshVersion) {
    return Fail(error, "the file's version is not 1");
  }
  std::string unused;
  if (!meshfile::ReadNameAndTextures(r, unused, out.texturePaths, error)) {
    return false;
  }

  std::uint32_t vertexCount = 0;
  if (!meshfile::ReadCount(r, kFileVertexBytes, vertexCount)) {
    return Fail(error, "the vertex count is larger than the file");
  }
  // The index buffer keeps 16 bits of each index: past this count a triangle naming a
  // later vertex would be drawn with an earlier one, the mesh torn up without a word.
  if (vertexCount > kMaxIndexedVertices) {
    return Fail(error, "the mesh has more vertices than its 16-bit indices reach");
  }
  out.vertices.resize(vertexCount);
  for (SkinnedMeshVertex& v : out.vertices) {
    if (!ReadVertex(r, v)) {
      return Fail(error, "a vertex is bound to a bone past the 60-bone palette");
    }
  }

  if (!meshfile::ReadTriangleIndices(r, vertexCount, out.indices, error)) {
    return false;
  }

  std::uint32_t jointCount = 0;
  if (!meshfile::ReadCount(r, kMinJointBytes, jointCount)) {
    return Fail(error, "the joint count is larger than the file");
  }
  if (jointCount > kMaxSkinJoints) {
    return Fail(error, "the skeleton has more joints than the 60-bone palette");
  }
  out.joints.resize(jointCount);
  for (SkinnedJoint& joint : out.joints) {
    r.Skip(4);
    if (!meshfile::ReadString(r, joint.name)) {
      return Fail(error, "a joint name runs past the end of the file");
    }
    r.I32(joint.parent);
    if (joint.parent >= static_cast<std::int32_t>(jointCount)) {
      return Fail(error, "a joint's parent does not exist");
    }
    std::uint32_t words = 0;
    if (!meshfile::ReadCount(r, 4, words) || !r.Skip(std::size_t{4} * words)) {
      return Fail(error, "a joint's word list runs past the end of the file");
    }
    if (!meshfile::ReadMatrix(r, joint.boneOffset.m)) {
      return Fail(error, "a bone offset runs past the end of the file");
    }
    // Every pose goes through the offsets, and from the pose the joints that carry
    // the hand, the hat and the gun: one NaN would put them all out of the world.
    if (!joint.boneOffset.IsFinite()) {
      return Fail(error, "a bone offset is not all numbers");
    }
  }
  if (!ParentsFormTree(out.joints)) {
    return Fail(error, "the joints' parents form a loop");
  }
  if (!WeightsAreInfluences(out.vertices)) {
    return Fail(error, "a vertex weight is below zero or not a number");
  }
  if (!BonesInSkeleton(out.vertices, jointCount)) {
    return Fail(error, "a vertex is weighted to a joint the skeleton does not have");
  }

  if (!meshfile::ReadString(r, unused)) {
    return Fail(error, "the animation name runs past the end of the file");
  }
  if (!r.F64(out.clipLength)) {
    return Fail(error, "the file ends before the clip length");
  }
  if (!std::isfinite(out.clipLength)) {
    return Fail(error, "the clip length is not a number");
  }

  std::uint32_t tracks = 0;
  if (!meshfile::ReadCount(r, kMinTrackBytes, tracks)) {
    return Fail(error, "the track count is larger than the file");
  }
  for (std::uint32_t t = 0; t < tracks; ++t) {
    std::uint32_t joint = 0;
    std::uint32_t keys = 0;
    r.U32(joint);
    if (!meshfile::ReadCount(r, kFileKeyBytes, keys)) {
      return Fail(error, "a track's key count is larger than the file");
    }
    if (joint >= jointCount) {
      return Fail(error, "a track names a joint that does not exist");
    }
    for (std::uint32_t k = 0; k < keys; ++k) {
      SkinnedKey key;
      key.joint = joint;
      r.Skip(4);
      r.F64(key.time);
      meshfile::ReadMatrix(r, key.local.m);
      r.Skip(64);
      if (!std::isfinite(key.time)) {
        return Fail(error, "a key's time is not a number");
      }
      if (!key.local.IsFinite()) {
        return Fail(error, "a key's matrix is not all numbers");
      }
      out.keys.push_back(key);
    }
  }
  if (!r.Ok()) {
    return Fail(error, "the file ends early");
  }
  // A clip without a keyframe poses no joint: the palette would stay all zero and the
  // model be drawn as a point, or its action stand frozen, without a word.
  if (out.keys.empty()) {
    return Fail(error, "the animation has no keys");
  }
  if (!KeyTimesFitTheClip(out.keys)) {
    return Fail(error, "the animation has more key times than a clip may hold");
  }
  WeightsAddUpToOne(out.vertices, jointCount);
  return true;
}
