// Seeds of fuzz_skinned_mesh: skeletons from the tools' writer whose clips the target
// plays: two joints with two keys each, a chain of joints with vertices bound to four
// bones and tracks keyed out of order (keys of one time share a keyframe), a skeleton
// without tracks (refused), one with two roots, one whose first joint hangs from the
// second, and a root keyed at both ends of the floats.
#include <string>

#include "engine/render/SkinnedMeshFile.h"
#include "fuzz/support/SeedSet.h"
#include "tools/formats/MebSkinnedWriter.h"

namespace {

tools::SkinnedMeb Chain() {
  tools::SkinnedMeb mesh;
  mesh.name = "chain";
  mesh.texturePaths = {"Waddler.png"};
  mesh.animationName = "walk";
  mesh.clipLength = 1.5;
  constexpr std::uint32_t kJoints = 6;
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    tools::SkinnedMeb::Joint joint;
    joint.name = "joint" + std::to_string(100 + j);
    joint.parent = static_cast<std::int32_t>(j) - 1;
    tools::SetTranslation(joint.offset, 0, -static_cast<float>(j), 0);
    mesh.joints.push_back(joint);
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    tools::SkinnedMeb::Vertex v;
    v.position[0] = static_cast<float>(i & 1);
    v.position[1] = static_cast<float>(i);
    v.normal[2] = 1.0f;
    v.weights[0] = 0.4f;
    v.weights[1] = 0.3f;
    v.weights[2] = 0.2f;
    v.weights[3] = 0.1f;
    for (std::uint32_t k = 0; k < 4; ++k) {
      v.bones[k] = (i + k) % kJoints;
    }
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 1, 3, 2};
  const double times[][3] = {{0.0, 0.5, 1.0}, {1.0, 0.0, 0.75}, {0.25, 0.5, 1.25}};
  for (std::uint32_t t = 0; t < 3; ++t) {
    tools::SkinnedMeb::Track track;
    track.joint = t * 2;
    for (const double time : times[t]) {
      tools::SkinnedMeb::Key key;
      key.time = time;
      tools::SetTranslation(key.local, static_cast<float>(time), static_cast<float>(t), 0);
      track.keys.push_back(key);
    }
    mesh.tracks.push_back(track);
  }
  return mesh;
}

// A root held at one end of the floats until 0.1 s and at the other from 0.2 s to
// 0.4 s: the poses at 0 s and 0.3 s are each finite, their difference is not.
tools::SkinnedMeb FarEnds() {
  tools::SkinnedMeb mesh = tools::TwoJointSkinnedMeb(0.5);
  mesh.tracks.pop_back();
  mesh.tracks[0].keys.clear();
  for (const double time : {0.0, 0.1, 0.2, 0.4}) {
    tools::SkinnedMeb::Key key;
    key.time = time;
    tools::SetTranslation(key.local, time < 0.15 ? 3e38f : -3e38f, 0, 0);
    mesh.tracks[0].keys.push_back(key);
  }
  return mesh;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(FileReader(ReadSkinnedMesh));
  seeds.Add("two-joints", tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb()));
  seeds.Add("chain", tools::WriteSkinnedMeb(Chain()));

  tools::SkinnedMeb still = tools::TwoJointSkinnedMeb(0.0);
  still.tracks.clear();
  seeds.AddRefused("no-tracks", tools::WriteSkinnedMeb(still));

  tools::SkinnedMeb twoRoots = tools::TwoJointSkinnedMeb(3.0);
  twoRoots.joints[1].parent = -1;
  twoRoots.tracks.pop_back();
  seeds.Add("two-roots", tools::WriteSkinnedMeb(twoRoots));

  tools::SkinnedMeb childFirst = tools::TwoJointSkinnedMeb(2.0);
  childFirst.joints[0].parent = 1;
  childFirst.joints[1].parent = -1;
  seeds.Add("child-first", tools::WriteSkinnedMeb(childFirst));
  seeds.Add("far-ends", tools::WriteSkinnedMeb(FarEnds()));
}
