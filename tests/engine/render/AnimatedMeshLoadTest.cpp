/*
 * Loads skinned mesh files through the manager's LoadAnimation and checks what ends up in the
 * resource table, the vertex buffer, the mesh's action clips and the owner's instance and
 * animation. With -1 as its last argument the call finds or builds a mesh; with a mesh index it
 * puts a clip into one of that mesh's actions. The files are written by the tests themselves,
 * whole or deliberately damaged, so the exact contents are known. The last two groups check that a
 * clip's skeleton covers the mesh's weighted joints, and that vertex weights are scaled to add up
 * to one.
 */
#include "support/engine/ResourceTestSupport.h"

#include "engine/objects/CAnimationController.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/CGPUAnimatedMesh.h"
#include "engine/render/SkinnedMeshFile.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "tools/formats/MebSkinnedWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace quill::test {
namespace {

// The fixture writes these below "resources/", while the loads go up one folder first, so the
// working directory has to be a folder beside resources.
constexpr const char* kBase = "../resources/meshes/walker.meb";
constexpr const char* kRun = "../resources/meshes/walker_run.meb";
constexpr const char* kJump = "../resources/meshes/walker_jump.meb";

class AnimatedMeshLoadTest : public ResourceTest {
protected:
  // The three files share one two-joint skeleton and differ in clip length (2, 1 and 3), which
  // lets a test tell which clip it holds. Only walker.meb names a texture; the other two have
  // none.
  AnimatedMeshLoadTest() {
    tools::SkinnedMeb textured = tools::TwoJointSkinnedMeb(2.0);
    textured.texturePaths = {"maps/walker.tga"};
    Write("resources/meshes/walker.meb", AsText(tools::WriteSkinnedMeb(textured)));
    Write("resources/meshes/walker_run.meb", AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb(1.0))));
    Write("resources/meshes/walker_jump.meb", AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb(3.0))));
  }

  // The cast is unchecked, so the index must be that of an animated mesh.
  CGPUAnimatedMesh* Skinned(std::int32_t index) {
    return static_cast<CGPUAnimatedMesh*>(manager.GetResource(index));
  }
};

TEST_F(AnimatedMeshLoadTest, FirstFileBuildsTheMesh) {
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, kBase, 0, -1);
  // The mesh takes the last place in the table, so the shader and texture it uses already have
  // theirs before it.
  ASSERT_EQ(mesh, manager.ResourceCount() - 1);
  CGPUAnimatedMesh& skinned = *Skinned(mesh);
  EXPECT_EQ(skinned.Kind(), VideoResourceKind::AnimatedMesh);
  EXPECT_TRUE(skinned.loaded);
  EXPECT_EQ(skinned.vertexCount, 3u);
  EXPECT_EQ(skinned.triangleCount, 1u);
  // Three vertices of 72 bytes make 216, and one triangle's three 16-bit indices add 6, so 222
  // bytes are counted.
  EXPECT_EQ(manager.BufferBytes(), 3u * 72 + 6);
  EXPECT_NE(skinned.VertexBuffer(), nullptr);
  // The shader is asked for before the texture.
  EXPECT_LT(skinned.shaderIndex, skinned.textureIndex);
  EXPECT_STREQ(manager.GetResource(skinned.shaderIndex)->FileName(),
               "../resources/shaders/SmoothSkinTextured.fx");
  // The file names "maps/walker.tga"; the folder is dropped and the bare name is looked for among
  // the game's textures.
  EXPECT_STREQ(manager.GetResource(skinned.textureIndex)->FileName(), "../resources/textures/walker.tga");
  EXPECT_EQ(owner.instance->meshIndex, mesh);
  EXPECT_EQ(owner.instance->ambient, (RenderColor{1, 1, 1, 1}));

  CAnimationClip* clip = manager.GetAnimationClipIndex(mesh, 0);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name, kBase);
  EXPECT_EQ(clip->meshIndex, mesh);
  EXPECT_EQ(clip->jointNames, (std::vector<std::string>{"root", "joint101"}));
  EXPECT_EQ(owner.animation.clip, clip);
  // One node for each of the clip's two joints.
  EXPECT_EQ(owner.animation.nodes.size(), 2u);
}

TEST_F(AnimatedMeshLoadTest, ASecondObjectSharesTheMeshAndItsClips) {
  TestOwner first;
  const std::int32_t mesh = manager.LoadAnimation(first, kBase, 0, -1);
  ASSERT_EQ(manager.LoadAnimation(first, kRun, 1, mesh), mesh);
  TestOwner second;
  // Set beforehand so the check below can show that LoadAnimation resets the instance even when
  // the mesh is already in the table.
  second.instance->translucent = true;
  EXPECT_EQ(manager.LoadAnimation(second, kBase, 0, -1), mesh);
  // Three loads have succeeded by now, but the one that added the run clip to an existing mesh is
  // not a use: the two base loads, one per object, make 2.
  EXPECT_EQ(manager.GetResource(mesh)->useCount, 2);
  EXPECT_FALSE(second.instance->translucent);
  const CAnimationClip* run = manager.GetAnimationClipIndex(mesh, 1);
  // The same clip file for an action that holds it returns at once.
  EXPECT_EQ(manager.LoadAnimation(second, kRun, 1, mesh), mesh);
  // The same pointer shows that the clip was neither read again nor replaced.
  EXPECT_EQ(manager.GetAnimationClipIndex(mesh, 1), run);
}

TEST_F(AnimatedMeshLoadTest, ReplacingAClipKeepsTheOldOneForItsPlayers) {
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, kBase, 0, -1);
  manager.LoadAnimation(owner, kRun, 1, mesh);
  CAnimationClip* run = manager.GetAnimationClipIndex(mesh, 1);
  CAnimationController other; // another object still playing the clip
  // The controller works on the clip itself, so it would read freed memory if replacing the
  // action's clip destroyed it.
  other.Init(run);

  // A different file for an action that already has a clip puts the new clip in its place.
  EXPECT_EQ(manager.LoadAnimation(owner, kJump, 1, mesh), mesh);
  CAnimationClip* jump = manager.GetAnimationClipIndex(mesh, 1);
  ASSERT_NE(jump, run);
  EXPECT_EQ(jump->name, kJump);
  EXPECT_EQ(jump->length, 3.0);
  other.Update(0.25f, CMatrix()); // reads the replaced clip: it must still be alive
  // The controller still plays the run clip, of length 1, although the action now holds the jump
  // clip, of length 3.
  EXPECT_EQ(other.Current()->clip->length, 1.0);
}

TEST_F(AnimatedMeshLoadTest, FailedLoadsReturnFailureAndChangeNothing) {
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, kBase, 0, -1);
  const std::int32_t count = manager.ResourceCount();
  // Kept to show after the failures that the mesh still has this very clip.
  CAnimationClip* base = manager.GetAnimationClipIndex(mesh, 0);

  EXPECT_EQ(manager.LoadAnimation(owner, "../resources/meshes/gone.meb", 0, -1), -1);
  auto boxes = plat::RecordedMessageBoxes();
  // Exactly one box also shows that the successful load before it reported nothing.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error: Missing File");
  EXPECT_EQ(boxes[0].text, "File: \"../resources/meshes/gone.meb\" not found");

  auto bytes = tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb());
  // Half of a good file: it begins correctly but its data ends too early. It is tried both as a
  // new mesh and as a clip for an existing one, as the two paths must each refuse it.
  bytes.resize(bytes.size() / 2);
  Write("resources/meshes/cut.meb", AsText(bytes));
  EXPECT_EQ(manager.LoadAnimation(owner, "../resources/meshes/cut.meb", 0, -1), -1);
  EXPECT_EQ(manager.LoadAnimation(owner, "../resources/meshes/cut.meb", 0, mesh), -1);
  // A base that is not a skinned mesh.
  EXPECT_EQ(manager.LoadAnimation(owner, kRun, 1, mesh + 99), -1);

  // After four refused loads the table has not grown, and the owner still points at the mesh and
  // clip of its last good load.
  EXPECT_EQ(manager.ResourceCount(), count);
  EXPECT_EQ(manager.GetAnimationClipIndex(mesh, 0), base);
  EXPECT_EQ(owner.animation.clip, base);
  EXPECT_EQ(owner.instance->meshIndex, mesh);
}

// A missing file has its own box, a file of another version is passed over silently,
// and a damaged one is reported; none of them adds to the table.
TEST_F(AnimatedMeshLoadTest, EachFailureHasItsOwnReport) {
  tools::SkinnedMeb version2 = tools::TwoJointSkinnedMeb();
  version2.version = 2;
  Write("resources/meshes/v2.meb", AsText(tools::WriteSkinnedMeb(version2)));
  auto cut = tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb());
  // Keeps just the first 40 bytes of a good file.
  cut.resize(40);
  Write("resources/meshes/cut40.meb", AsText(cut));
  // The length is given because the text contains a zero byte, at which a plain C string would end
  // after one character.
  Write("resources/meshes/tiny.meb", std::string("\1\0", 2));
  tools::SkinnedMeb stray = tools::TwoJointSkinnedMeb();
  // The skeleton has joints 0 and 1, so bone 7 does not exist. The weight below makes the slot
  // count; a slot without weight may name a bone past the skeleton, as the weight cases at the end
  // show.
  stray.vertices[1].bones[1] = 7;
  stray.vertices[1].weights[1] = 0.5f;
  Write("resources/meshes/stray.meb", AsText(tools::WriteSkinnedMeb(stray)));
  tools::SkinnedMeb keyless = tools::TwoJointSkinnedMeb();
  // Joints without a single track leave the clip nothing to play, and the file is refused as
  // damaged.
  keyless.tracks.clear();
  Write("resources/meshes/keyless.meb", AsText(tools::WriteSkinnedMeb(keyless)));

  struct Case {
    const char* path;
    const char* caption; // null: no box
  };
  const Case cases[] = {
      {"../resources/meshes/gone.meb", "Error: Missing File"},
      {"../resources/meshes/v2.meb", nullptr},
      {"../resources/meshes/cut40.meb", "Error"},
      {"../resources/meshes/tiny.meb", "Error"},
      {"../resources/meshes/stray.meb", "Error"},
      {"../resources/meshes/keyless.meb", "Error"},
  };
  for (const Case& c : cases) {
    // Boxes pile up across loads, so the record is emptied for each case; otherwise the count of
    // one would fail from the second reported case on.
    plat::ClearRecordedMessageBoxes();
    TestOwner owner;
    const std::int32_t count = manager.ResourceCount();
    EXPECT_EQ(manager.LoadAnimation(owner, c.path, 0, -1), -1) << c.path;
    EXPECT_EQ(manager.ResourceCount(), count) << c.path;
    const auto boxes = plat::RecordedMessageBoxes();
    if (c.caption == nullptr) {
      EXPECT_TRUE(boxes.empty()) << c.path;
    } else {
      // Stops the test when there is no box, so boxes[0] is not read from an empty list.
      ASSERT_EQ(boxes.size(), 1u) << c.path;
      EXPECT_EQ(boxes[0].caption, c.caption) << c.path;
    }
  }
}

// Asking for a clip is not a pure read: an action the mesh does not know gets an entry with no
// clip, so the count goes from 1 to 2 on asking for action 7. A mesh index of -1 just gives null.
TEST_F(AnimatedMeshLoadTest, ActionLookUpAddsAnEmptyEntry) {
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, kBase, 0, -1);
  EXPECT_EQ(Skinned(mesh)->Actions().size(), 1u);
  EXPECT_EQ(manager.GetAnimationClipIndex(mesh, 7), nullptr);
  EXPECT_EQ(Skinned(mesh)->Actions().size(), 2u);
  EXPECT_EQ(manager.GetAnimationClipIndex(-1, 0), nullptr);
  // Loading into the empty entry fills it.
  EXPECT_EQ(manager.LoadAnimation(owner, kRun, 7, mesh), mesh);
  EXPECT_NE(manager.GetAnimationClipIndex(mesh, 7), nullptr);
}

TEST_F(AnimatedMeshLoadTest, ReleaseRenamesTheMeshSoItIsBuiltAgain) {
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, kBase, 0, -1);
  // Read before Release, which gives the texture's use back; the count is checked through this
  // index afterwards.
  const std::int32_t texture = Skinned(mesh)->textureIndex;
  Skinned(mesh)->Release();
  // The table entry stays, so other indices remain valid, but under this name a search for the
  // file's path no longer finds the emptied mesh.
  EXPECT_STREQ(manager.GetResource(mesh)->FileName(), "INVALID");
  EXPECT_FALSE(Skinned(mesh)->loaded);
  EXPECT_EQ(Skinned(mesh)->VertexBuffer(), nullptr);
  EXPECT_TRUE(Skinned(mesh)->Actions().empty());
  EXPECT_EQ(manager.GetResource(texture)->useCount, 0);

  TestOwner again;
  const std::int32_t rebuilt = manager.LoadAnimation(again, kBase, 0, -1);
  EXPECT_NE(rebuilt, mesh);
  // The rebuilt mesh is added at the end of the table rather than in the released place.
  EXPECT_EQ(rebuilt, manager.ResourceCount() - 1);
}

// The run file serves as a base here: a file becomes a mesh or a clip by how it is loaded, not by
// its contents. Without a texture path the texture index stays -1 and the untextured effect is
// chosen.
TEST_F(AnimatedMeshLoadTest, MeshWithoutTexturesUsesThePlainSkinEffect) {
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, kRun, 0, -1);
  EXPECT_EQ(Skinned(mesh)->textureIndex, -1);
  EXPECT_STREQ(manager.GetResource(Skinned(mesh)->shaderIndex)->FileName(),
               "../resources/shaders/SmoothSkin.fx");
}

// An action's clip file carries a skeleton of its own, of which the mesh takes the pose.
// One that lacks joints the mesh's vertices are weighted to would leave those joints'
// palette matrices unposed (zero, or the last clip's pose): that part of the model
// drawn at its origin or frozen while the rest moves. Such a file is refused as damaged
// and the action keeps the clip it had; a skeleton with joints the mesh never uses poses
// every part.
struct SkeletonCase {
  const char* name;
  // Joints in the action's file; the mesh itself has three and is weighted to the last.
  std::uint32_t clipJoints;
  bool accepted;
};

void PrintTo(const SkeletonCase& c, std::ostream* out) {
  *out << c.name;
}

class ActionSkeletonTest : public AnimatedMeshLoadTest, public ::testing::WithParamInterface<SkeletonCase> {
protected:
  // The two-joint mesh with joints past it, the last one holding a vertex.
  static tools::SkinnedMeb WithJoints(std::uint32_t joints, bool bindLast) {
    // Starts from two joints and grows or cuts the skeleton to the count asked for. With bindLast
    // the third vertex is tied to the last joint, which makes that joint one a clip must pose.
    tools::SkinnedMeb mesh = tools::TwoJointSkinnedMeb(2.0);
    while (mesh.joints.size() < joints) {
      // Each new joint hangs from the one before it. The third is named "joint123" and has parent
      // 1, the fourth "joint124" with parent 2.
      tools::SkinnedMeb::Joint& joint = mesh.joints.emplace_back();
      joint.name = "joint" + std::to_string(120 + mesh.joints.size());
      joint.parent = static_cast<std::int32_t>(mesh.joints.size()) - 2;
      // A new joint gets a track with a single default key, so it is posed as well.
      tools::SkinnedMeb::Track& track = mesh.tracks.emplace_back();
      track.joint = static_cast<std::uint32_t>(mesh.joints.size() - 1);
      track.keys.resize(1);
    }
    // Takes effect only when fewer than two joints are wanted, since the loop above has already
    // added any that were lacking.
    mesh.joints.resize(joints);
    // A track for a joint that was cut would name one the file does not have.
    std::erase_if(mesh.tracks, [&](const tools::SkinnedMeb::Track& t) { return t.joint >= joints; });
    // The file's own vertices stay on its own skeleton.
    for (tools::SkinnedMeb::Vertex& v : mesh.vertices) {
      // Otherwise a file cut to the root could be refused for its own vertices, and the test would
      // not show that the missing joints are the reason.
      v.bones[0] = std::min(v.bones[0], joints - 1);
    }
    if (bindLast) {
      mesh.vertices[2].bones[0] = joints - 1;
    }
    return mesh;
  }
};

TEST_P(ActionSkeletonTest, AClipMustPoseEveryJointTheMeshIsWeightedTo) {
  const SkeletonCase& c = GetParam();
  // The mesh has a vertex on joint 2. The idle clip has the same three joints and is the clip the
  // action must still hold after a refusal.
  Write("resources/meshes/three.meb", AsText(tools::WriteSkinnedMeb(WithJoints(3, true))));
  Write("resources/meshes/idle.meb", AsText(tools::WriteSkinnedMeb(WithJoints(3, false))));
  Write("resources/meshes/action.meb", AsText(tools::WriteSkinnedMeb(WithJoints(c.clipJoints, false))));
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, "../resources/meshes/three.meb", 0, -1);
  ASSERT_GE(mesh, 0);
  ASSERT_EQ(manager.LoadAnimation(owner, "../resources/meshes/idle.meb", 1, mesh), mesh);
  CAnimationClip* const idle = manager.GetAnimationClipIndex(mesh, 1);
  // Leaves only the boxes of the load under test to be counted.
  plat::ClearRecordedMessageBoxes();

  const std::int32_t loaded = manager.LoadAnimation(owner, "../resources/meshes/action.meb", 1, mesh);
  CAnimationClip* const held = manager.GetAnimationClipIndex(mesh, 1);
  const auto boxes = plat::RecordedMessageBoxes();
  if (c.accepted) {
    EXPECT_EQ(loaded, mesh);
    // A different clip shows that the action took the new file instead of keeping the idle one.
    ASSERT_NE(held, idle);
    EXPECT_EQ(held->jointNames.size(), c.clipJoints);
    EXPECT_TRUE(boxes.empty());
    return;
  }
  EXPECT_EQ(loaded, -1);
  EXPECT_EQ(held, idle) << "the action keeps the clip it had";
  // The idle load made that clip the owner's current one, and the refused load must not change it.
  EXPECT_EQ(owner.animation.clip, idle);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_NE(boxes[0].text.find("action.meb"), std::string::npos) << boxes[0].text;
}

// The mesh needs joint 2, so files with one or two joints fall short. Three joints are just
// enough, and in the file with four, joint 3 is extra and does no harm.
INSTANTIATE_TEST_SUITE_P(Exports, ActionSkeletonTest,
                         ::testing::Values(SkeletonCase{"a_joint_short_of_the_mesh", 2, false},
                                           SkeletonCase{"the_root_alone", 1, false},
                                           SkeletonCase{"the_same_skeleton", 3, true},
                                           SkeletonCase{"joints_the_mesh_does_not_use", 4, true}),
                         [](const ::testing::TestParamInfo<SkeletonCase>& info) {
                           return std::string(info.param.name);
                         });

// The skinned effects add up each vertex's four bones by their weights: weights that
// do not add up to one draw the vertex scaled towards the model's origin, or at it when
// they are all zero. Exporters write raw influences, rounded ones, or none for a vertex
// that follows no bone in particular.
struct WeightsCase {
  const char* name;
  float weights[4];
  // Bones by slot, matching the weights; a slot with weight 0 still carries an index.
  std::uint32_t bones[4];
  float drawn[4]; // the weights in the vertex buffer
};

void PrintTo(const WeightsCase& c, std::ostream* out) {
  *out << c.name;
}

class SkinWeightsTest : public AnimatedMeshLoadTest, public ::testing::WithParamInterface<WeightsCase> {};

TEST_P(SkinWeightsTest, EachVertexIsDrawnByWeightsThatAddUpToOne) {
  const WeightsCase& c = GetParam();
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(2.0);
  // Only the second vertex is changed, and it is the one read back below.
  for (int k = 0; k < 4; ++k) {
    source.vertices[1].weights[k] = c.weights[k];
    source.vertices[1].bones[k] = c.bones[k];
  }
  Write("resources/meshes/weighted.meb", AsText(tools::WriteSkinnedMeb(source)));
  TestOwner owner;
  const std::int32_t mesh = manager.LoadAnimation(owner, "../resources/meshes/weighted.meb", 0, -1);
  ASSERT_GE(mesh, 0);
  ASSERT_NE(Skinned(mesh)->VertexBuffer(), nullptr);
  void* data = nullptr;
  ASSERT_EQ(Skinned(mesh)->VertexBuffer()->Lock(0, 0, &data), plat::gfx::GfxResult::Ok);
  SkinnedMeshVertex vertex;
  // Skips one vertex to reach the second. The bytes are copied out because the pointer is good
  // only until Unlock.
  std::memcpy(&vertex, static_cast<const std::uint8_t*>(data) + sizeof vertex, sizeof vertex);
  Skinned(mesh)->VertexBuffer()->Unlock();
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(vertex.boneWeights[k], c.drawn[k]) << "slot " << k;
    // Indices are stored as floats and pass through unchanged, even one past the skeleton.
    EXPECT_EQ(vertex.boneIndices[k], static_cast<float>(c.bones[k])) << "slot " << k;
  }
}

// Weights are divided by their sum: 1 and 1 become 0.5 each, and 0.5 and 0.25, with a sum of 0.75,
// become 2/3 and 1/3. With a sum of 0 there is nothing to divide by, so one slot gets the full
// weight: slot 0 when its bone 1 exists, but slot 1 when slot 0 names bone 59 of a two-joint
// skeleton.
INSTANTIATE_TEST_SUITE_P(
    Exports, SkinWeightsTest,
    ::testing::Values(
        WeightsCase{"weights_adding_up_to_one_stay_as_written",
                    {0.25f, 0.75f, 0.0f, 0.0f},
                    {0, 1, 0, 0},
                    {0.25f, 0.75f, 0.0f, 0.0f}},
        WeightsCase{"raw_influences_adding_up_to_two",
                    {1.0f, 1.0f, 0.0f, 0.0f},
                    {0, 1, 0, 0},
                    {0.5f, 0.5f, 0.0f, 0.0f}},
        WeightsCase{"weights_adding_up_to_less_than_one",
                    {0.5f, 0.25f, 0.0f, 0.0f},
                    {1, 0, 0, 0},
                    {2.0f / 3.0f, 1.0f / 3.0f, 0.0f, 0.0f}},
        WeightsCase{"no_weight_at_all", {0.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}},
        // An unweighted slot may name any bone of the palette.
        WeightsCase{"no_weight_and_a_first_bone_past_the_skeleton",
                    {0.0f, 0.0f, 0.0f, 0.0f},
                    {59, 1, 0, 0},
                    {0.0f, 1.0f, 0.0f, 0.0f}}),
    [](const ::testing::TestParamInfo<WeightsCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
