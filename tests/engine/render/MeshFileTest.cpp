/*
 * Checks the readers for static meshes, skinned meshes and bitmap fonts against files built in
 * memory. Most tests take a small valid description from tools, change one value in it, turn it
 * into bytes with the matching writer and pass those bytes to the reader. The reader returns a
 * bool and fills a data struct and an error text, so tests of good input look at the struct and
 * tests of bad input look at the return value and usually the text. Three skinned tests go a step
 * further and hand the data to CAnimationClip::Build, which needs a successful read first.
 */
#include "engine/render/BitmapFontFile.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/SkinnedMeshFile.h"
#include "engine/render/StaticMeshFile.h"
#include "support/engine/OutsideStaticMeshes.h"
#include "tools/formats/BffWriter.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

// The span borrows the vector's storage, so the vector must outlive it and n must not exceed its
// size.
std::span<const std::uint8_t> Prefix(const std::vector<std::uint8_t>& bytes, std::size_t n) {
  return {bytes.data(), n};
}

TEST(StaticMeshFileTest, OneTriangleWithNegatedNormals) {
  const auto bytes = tools::WriteStaticMeb(tools::OneTriangleStaticMeb({"a/b/tex.png"}));
  StaticMeshData mesh;
  std::string error;
  ASSERT_TRUE(ReadStaticMesh(bytes, mesh, error)) << error;
  EXPECT_EQ(mesh.name, "triangle");
  ASSERT_EQ(mesh.texturePaths.size(), 1u);
  EXPECT_EQ(mesh.texturePaths[0], "a/b/tex.png");
  ASSERT_EQ(mesh.vertices.size(), 3u);
  EXPECT_EQ(mesh.vertices[1].position[0], 1.0f);
  for (const StaticMeshVertex& v : mesh.vertices) {
    EXPECT_EQ(v.normal[0], -1.0f);
    // A zero that had its sign flipped passes here too, since -0.0f compares equal to 0.0f.
    EXPECT_EQ(v.normal[1], 0.0f);
  }
  EXPECT_EQ(mesh.vertices[2].uv0[0], 1.0f);
  EXPECT_EQ(mesh.vertices[2].uv1[1], 0.5f);
  EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST(StaticMeshFileTest, IndicesKeepTheirLow16Bits) {
  tools::StaticMeb source = tools::OneTriangleStaticMeb();
  // 65537 is 0x10001, whose low 16 bits are 1; 0x20000 leaves 0; 2 fits and stays. All three
  // results name one of the triangle's vertices, which is why the file is accepted.
  source.indices = {65537, 2, 0x20000};
  StaticMeshData mesh;
  std::string error;
  ASSERT_TRUE(ReadStaticMesh(tools::WriteStaticMeb(source), mesh, error)) << error;
  EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{1, 2, 0}));
}

TEST(StaticMeshFileTest, ALargeMeshWhoseTrianglesStayWithin16BitsIsRead) {
  tools::StaticMeb source = tools::OneTriangleStaticMeb();
  // More vertices than 16 bits can number is no ground for refusal by itself. What counts is which
  // vertices the triangles name, and 65535 is the last one a 16-bit index reaches.
  source.vertices.resize(65540);
  // 0x20001 names no vertex of this mesh: its low 16 bits name vertex 1.
  source.indices = {65535, 0x20001, 2};
  StaticMeshData mesh;
  std::string error;
  ASSERT_TRUE(ReadStaticMesh(tools::WriteStaticMeb(source), mesh, error)) << error;
  EXPECT_EQ(mesh.vertices.size(), 65540u);
  EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{65535, 1, 2}));
}

TEST(StaticMeshFileTest, EveryTruncationIsRefused) {
  const auto bytes = tools::WriteStaticMeb(tools::OneTriangleStaticMeb({"tex.png"}));
  // Starts at the empty file and stops one byte short of the whole, the only length that is valid.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // Declared inside the loop so that a message left by a shorter prefix cannot satisfy the check
    // for this one.
    StaticMeshData mesh;
    std::string error;
    EXPECT_FALSE(ReadStaticMesh(Prefix(bytes, n), mesh, error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
}

TEST(StaticMeshFileTest, MalformedFilesAreRefused) {
  // The name "triangle" takes 4 + 9 bytes after the 24-byte header; with no texture
  // paths the vertex count sits at offset 41.
  struct Case {
    const char* what;
    std::vector<std::uint32_t> indices;
    // Offset of the four bytes to overwrite, or kNoPatch. Counting from the 24-byte header: the
    // name's length is at 24, the texture count at 24 + 4 + 9 = 37 and the vertex count at 37 + 4
    // = 41.
    std::size_t patchAt;
    // The default is the triangle's own three. The far-index cases raise it so that the index
    // names a vertex that exists: with 65537 vertices, 65536 is the last one, and it is refused
    // for being out of 16-bit reach, not for being absent.
    std::size_t vertices = 3;
  };
  constexpr std::size_t kNoPatch = 0;
  const Case cases[] = {
      {"an index past the vertices", {0, 1, 3}, kNoPatch},
      {"a huge vertex count", {0, 1, 2}, 41},
      {"a name longer than the file", {0, 1, 2}, 24},
      {"a huge texture count", {0, 1, 2}, 37},
      // The index buffer holds 16 bits: vertex 65536 would be drawn as vertex 0.
      {"a vertex past the reach of 16-bit indices", {0, 1, 65536}, kNoPatch, 65537},
      {"a far vertex of a larger mesh", {70000, 1, 2}, kNoPatch, 70001},
  };
  for (const Case& c : cases) {
    tools::StaticMeb source = tools::OneTriangleStaticMeb();
    source.vertices.resize(c.vertices);
    source.indices = c.indices;
    std::vector<std::uint8_t> bytes = tools::WriteStaticMeb(source);
    if (c.patchAt != kNoPatch) {
      // The field becomes 0xEEEEEEEE, about four billion, far more than the file can hold. Four
      // equal bytes give that number in either byte order.
      for (std::size_t i = 0; i < 4; ++i) {
        bytes[c.patchAt + i] = 0xEE;
      }
    }
    StaticMeshData mesh;
    std::string error;
    EXPECT_FALSE(ReadStaticMesh(bytes, mesh, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Holds no state of its own; it only carries the parameter type for the cases below.
class StaticMeshOutsideFileTest : public ::testing::TestWithParam<quill::test::OutsideMeshCase> {};

TEST_P(StaticMeshOutsideFileTest, IsReadOrRefusedWithAReason) {
  const quill::test::OutsideMeshCase& c = GetParam();
  StaticMeshData mesh;
  std::string error;
  const bool read = ReadStaticMesh(c.make(), mesh, error);
  // An ASSERT, because the checks below depend on the outcome being the expected one: a wrongly
  // accepted or refused file ends the test here with the reader's message.
  ASSERT_EQ(read, c.accepted) << error;
  if (!read) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(mesh.name, c.meshName);
  EXPECT_EQ(mesh.texturePaths, c.texturePaths);
  EXPECT_EQ(mesh.vertices.size(), c.vertices);
  // Triangles are stored as separate triples, so two triangles need six indices even where they
  // share vertices.
  EXPECT_EQ(mesh.indices.size(), std::size_t{3} * c.triangles);
  // A case that lists no indices has only their number checked, by the line above.
  if (!c.indices.empty()) {
    EXPECT_EQ(mesh.indices, c.indices);
  }
}

// The name generator must give a different name for each case, made of letters, digits and
// underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Files, StaticMeshOutsideFileTest,
                         ::testing::ValuesIn(quill::test::OutsideStaticMeshes()),
                         [](const auto& info) { return quill::test::OutsideMeshCaseName(info.param); });

TEST(SkinnedMeshFileTest, TwoJointsWithTheirHierarchyAndKeys) {
  const auto bytes = tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb(2.0));
  SkinnedMeshData mesh;
  std::string error;
  ASSERT_TRUE(ReadSkinnedMesh(bytes, mesh, error)) << error;
  ASSERT_EQ(mesh.vertices.size(), 3u);
  // Normals are kept as they are in the skinned files; bone indices become floats.
  EXPECT_EQ(mesh.vertices[0].normal[0], 1.0f);
  EXPECT_EQ(mesh.vertices[1].boneIndices[0], 1.0f);
  EXPECT_EQ(mesh.vertices[0].boneWeights[0], 1.0f);
  ASSERT_EQ(mesh.joints.size(), 2u);
  EXPECT_EQ(mesh.joints[0].parent, -1);
  EXPECT_EQ(mesh.joints[1].parent, 0);
  EXPECT_EQ(mesh.joints[1].name, "joint101");
  // Row 3 of a matrix holds the translation, so [3][1] is the move along y.
  EXPECT_EQ(mesh.joints[1].boneOffset.m[3][1], -1.0f);
  EXPECT_EQ(mesh.clipLength, 2.0);
  ASSERT_EQ(mesh.keys.size(), 4u);

  CAnimationClip clip;
  clip.Build(mesh);
  // The four keys fall on two distinct times, and Build makes one keyframe per time.
  ASSERT_EQ(clip.keyframes.size(), 2u);
  EXPECT_EQ(clip.keyframes[0].start, 0.0);
  EXPECT_EQ(clip.keyframes[0].duration, 1.0);
  EXPECT_EQ(clip.keyframes[1].duration, 1.0);
  // A reference and not a copy: the parent and child links are addresses of nodes inside this
  // keyframe, and nodes in a copied list would have other addresses.
  const auto& first = clip.keyframes[0].nodes;
  EXPECT_EQ(first[0].parent, nullptr);
  EXPECT_EQ(first[1].parent, &first[0]);
  ASSERT_EQ(first[0].children.size(), 1u);
  EXPECT_EQ(first[0].children[0], &first[1]);
  EXPECT_EQ(clip.keyframes[1].nodes[1].local.m[3][0], 2.0f);
  EXPECT_EQ(clip.keyframes[1].nodes[1].parent, nullptr); // links live in keyframe 0 only
}

TEST(SkinnedMeshFileTest, KeysOutOfOrderMakeSortedKeyframes) {
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(3.0);
  source.tracks.resize(2);
  source.tracks[0].keys.resize(2);
  // The later key comes first in the track, so the keyframes are in order only if the times are
  // sorted somewhere between the file and the clip.
  source.tracks[0].keys[0].time = 0.5;
  source.tracks[0].keys[1].time = 0.0;
  source.tracks[1].keys.resize(1);
  source.tracks[1].keys[0].time = 0.5;
  tools::SetTranslation(source.tracks[1].keys[0].local, 0, 9, 0);
  SkinnedMeshData mesh;
  std::string error;
  ASSERT_TRUE(ReadSkinnedMesh(tools::WriteSkinnedMeb(source), mesh, error)) << error;
  CAnimationClip clip;
  clip.Build(mesh);
  ASSERT_EQ(clip.keyframes.size(), 2u);
  EXPECT_EQ(clip.keyframes[0].start, 0.0);
  EXPECT_EQ(clip.keyframes[1].start, 0.5);
  EXPECT_EQ(clip.keyframes[0].duration, 0.5);
  // A keyframe lasts until the next one starts, and the last until the clip ends: 0.5 - 0.0 = 0.5
  // for the first, 3.0 - 0.5 = 2.5 for this one.
  EXPECT_EQ(clip.keyframes[1].duration, 2.5);
  EXPECT_EQ(clip.keyframes[1].nodes[1].local.m[3][1], 9.0f);
  // No key of its own at 0.0: the joint holds its only key there too.
  EXPECT_EQ(clip.keyframes[0].nodes[1].local.m[3][1], 9.0f);
  // The whole matrix is held and not just its translation: the diagonal is still 1.
  EXPECT_EQ(clip.keyframes[0].nodes[1].local.m[1][1], 1.0f);
}

TEST(SkinnedMeshFileTest, EveryTruncationIsRefused) {
  const auto bytes = tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SkinnedMeshData mesh;
    std::string error;
    EXPECT_FALSE(ReadSkinnedMesh(Prefix(bytes, n), mesh, error)) << n;
  }
}

TEST(SkinnedMeshFileTest, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    // Applied to the description before it is written, so the bytes keep a regular layout and only
    // the changed value can be the reason for refusal.
    std::function<void(tools::SkinnedMeb&)> damage;
  };
  const Case cases[] = {
      {"version 2", [](tools::SkinnedMeb& m) { m.version = 2; }},
      {"61 joints",
       [](tools::SkinnedMeb& m) {
         // One joint more than the palette's 60. All are made roots so that the count is the only
         // thing wrong and no parent link is.
         m.joints.resize(61);
         for (auto& j : m.joints) {
           j.parent = -1;
         }
       }},
      {"a parent past the joints", [](tools::SkinnedMeb& m) { m.joints[1].parent = 2; }},
      {"a joint that is its own parent", [](tools::SkinnedMeb& m) { m.joints[1].parent = 1; }},
      {"two joints parenting each other",
       [](tools::SkinnedMeb& m) {
         // Both parents are in range and neither joint is its own parent, so only following the
         // chain 0, 1, 0 shows that it never reaches a root.
         m.joints[0].parent = 1;
         m.joints[1].parent = 0;
       }},
      {"a track past the joints", [](tools::SkinnedMeb& m) { m.tracks[1].joint = 2; }},
      {"a bone past the palette", [](tools::SkinnedMeb& m) { m.vertices[0].bones[3] = 60; }},
      // The palette's matrices past the skeleton are never posed.
      {"a weighted bone past the skeleton",
       [](tools::SkinnedMeb& m) {
         // Bone 2 is the first past the two joints yet well inside the palette's 60. The weight is
         // what makes it an error; the same bone in an unweighted slot is accepted in a later
         // test.
         m.vertices[2].bones[2] = 2;
         m.vertices[2].weights[2] = 0.25f;
       }},
      {"a weight below zero", [](tools::SkinnedMeb& m) { m.vertices[1].weights[1] = -0.5f; }},
      {"a weight that is not a number",
       [](tools::SkinnedMeb& m) { m.vertices[0].weights[0] = std::numeric_limits<float>::quiet_NaN(); }},
      {"an infinite weight",
       [](tools::SkinnedMeb& m) { m.vertices[2].weights[3] = std::numeric_limits<float>::infinity(); }},
      {"an index past the vertices", [](tools::SkinnedMeb& m) { m.indices[2] = 3; }},
      // The index buffer holds 16 bits: vertex 65536 would be drawn as vertex 0.
      {"more vertices than 16-bit indices reach",
       [](tools::SkinnedMeb& m) {
         // Makes vertex 65536 exist, so that the index is refused for its reach and not for
         // pointing past the vertices.
         m.vertices.resize(65537);
         m.indices = {0, 1, 65536};
       }},
      {"a key time that is not a number",
       [](tools::SkinnedMeb& m) { m.tracks[0].keys[0].time = std::numeric_limits<double>::quiet_NaN(); }},
      {"no tracks", [](tools::SkinnedMeb& m) { m.tracks.clear(); }},
      {"tracks without keys",
       [](tools::SkinnedMeb& m) {
         // The tracks themselves stay, but with no key there is no time to make a keyframe from.
         for (auto& track : m.tracks) {
           track.keys.clear();
         }
       }},
      {"an endless clip",
       [](tools::SkinnedMeb& m) { m.clipLength = std::numeric_limits<double>::infinity(); }},
      // A matrix that is not all numbers would pose every joint below it at NaN, and
      // from the joints the hero's hand, the held retiree and the gun's shots.
      {"a bone offset that is not a number",
       [](tools::SkinnedMeb& m) { m.joints[1].offset[3][1] = std::numeric_limits<float>::quiet_NaN(); }},
      {"an infinite bone offset",
       [](tools::SkinnedMeb& m) { m.joints[0].offset[0][0] = std::numeric_limits<float>::infinity(); }},
      {"a key matrix that is not a number",
       [](tools::SkinnedMeb& m) {
         m.tracks[1].keys[1].local[3][0] = std::numeric_limits<float>::quiet_NaN();
       }},
      {"an infinite key matrix",
       [](tools::SkinnedMeb& m) {
         m.tracks[0].keys[0].local[2][2] = -std::numeric_limits<float>::infinity();
       }},
  };
  for (const Case& c : cases) {
    // A new description per case, so that damage does not add up from one case to the next.
    tools::SkinnedMeb source = tools::TwoJointSkinnedMeb();
    c.damage(source);
    SkinnedMeshData mesh;
    std::string error;
    EXPECT_FALSE(ReadSkinnedMesh(tools::WriteSkinnedMeb(source), mesh, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Every distinct key time is a keyframe with a node per joint: a clip may have as many
// as the limit, keys sharing a time counting once, and no more.
struct KeyTimesCase {
  const char* name;
  std::size_t keys;
  // How many different times the keys are spread over. It divides in the test's modulo, so it must
  // not be 0.
  std::size_t distinct;
  bool accepted;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct's raw bytes.
void PrintTo(const KeyTimesCase& c, std::ostream* out) {
  *out << c.name;
}

class SkinnedKeyTimesTest : public ::testing::TestWithParam<KeyTimesCase> {};

TEST_P(SkinnedKeyTimesTest, AClipHoldsUpToTheLimit) {
  const KeyTimesCase& k = GetParam();
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb(10.0);
  // Leaves the second joint without a track, which does not stop the clip from being read.
  source.tracks.resize(1);
  source.tracks[0].keys.resize(k.keys);
  for (std::size_t i = 0; i < k.keys; ++i) {
    // Times repeat after the first `distinct` keys: with 3 distinct times, keys 0 to 4 would get
    // 0, 1, 2, 0 and 1 over 1024. Dividing by a power of two is exact here, so repeated times are
    // equal to the bit and different ones stay apart.
    source.tracks[0].keys[i].time = static_cast<double>(i % k.distinct) / 1024.0;
  }
  SkinnedMeshData mesh;
  std::string error;
  EXPECT_EQ(ReadSkinnedMesh(tools::WriteSkinnedMeb(source), mesh, error), k.accepted) << error;
  if (k.accepted) {
    CAnimationClip clip;
    clip.Build(mesh);
    EXPECT_EQ(clip.keyframes.size(), k.distinct);
  } else {
    // The exact text shows that the limit refused the file and not some other check.
    EXPECT_EQ(error, "the animation has more key times than a clip may hold");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SkinnedKeyTimesTest,
    ::testing::Values(KeyTimesCase{"as_many_as_the_limit", kMaxSkinKeyTimes, kMaxSkinKeyTimes, true},
                      KeyTimesCase{"more_keys_sharing_times", kMaxSkinKeyTimes + 100, kMaxSkinKeyTimes, true},
                      KeyTimesCase{"one_time_past_the_limit", kMaxSkinKeyTimes + 1, kMaxSkinKeyTimes + 1,
                                   false}),
    [](const ::testing::TestParamInfo<KeyTimesCase>& info) { return std::string(info.param.name); });

// Tools fill the slots a vertex does not use with any bone and no weight.
TEST(SkinnedMeshFileTest, AnUnweightedSlotMayNameABonePastTheSkeleton) {
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb();
  // 59 is the palette's last slot. An unused slot must still stay inside the palette: bone 60 is
  // refused among the malformed files.
  source.vertices[0].bones[3] = 59;
  source.vertices[1].bones[2] = 2;
  SkinnedMeshData mesh;
  std::string error;
  ASSERT_TRUE(ReadSkinnedMesh(tools::WriteSkinnedMeb(source), mesh, error)) << error;
  // The unused bone number comes through as written, neither cleared nor moved into the skeleton.
  EXPECT_EQ(mesh.vertices[0].boneIndices[3], 59.0f);
  EXPECT_EQ(mesh.vertices[0].boneWeights[3], 0.0f);
}

TEST(SkinnedMeshFileTest, SixtyJointsFitThePalette) {
  tools::SkinnedMeb source = tools::TwoJointSkinnedMeb();
  source.joints.resize(60);
  // The highest number 60 joints allow, put in a slot that carries weight, so the last joint must
  // count as part of the skeleton.
  source.vertices[0].bones[0] = 59;
  SkinnedMeshData mesh;
  std::string error;
  EXPECT_TRUE(ReadSkinnedMesh(tools::WriteSkinnedMeb(source), mesh, error)) << error;
}

TEST(BitmapFontFileTest, WidthsStartAtTheBaseCharacter) {
  const auto bytes = tools::WriteBff(tools::SampleBff());
  BitmapFontData font;
  std::string error;
  ASSERT_TRUE(ReadBitmapFont(bytes, font, error)) << error;
  EXPECT_EQ(font.baseCharacter, 32);
  // Entry 0 is the width of the space (code 32), entry 99 that of code 131.
  EXPECT_EQ(font.widths[0], 32 % 50 + 1);
  // Entry i belongs to code baseCharacter + i, so 99 is code 32 + 99 = 131. The sample's width is
  // code % 50 + 1, giving 33 for entry 0 and 32 here.
  EXPECT_EQ(font.widths[99], 131 % 50 + 1);
}

TEST(BitmapFontFileTest, BadFontsAreRefused) {
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
  };
  const Case cases[] = {
      {"wrong magic",
       [] {
         tools::Bff f = tools::SampleBff();
         // Only the second magic byte differs: a good file starts with 0xBF, 0xF2.
         f.magic[1] = 0xF3;
         return tools::WriteBff(f);
       }},
      {"negative base",
       [] {
         tools::Bff f = tools::SampleBff();
         f.baseCharacter = -1;
         return tools::WriteBff(f);
       }},
      {"empty file", [] { return std::vector<std::uint8_t>{}; }},
      {"only the magic",
       [] {
         return std::vector<std::uint8_t>{0xBF, 0xF2};
       }},
      {"cut inside the widths",
       [] {
         auto b = tools::WriteBff(tools::SampleBff());
         // The widths start at 20 + 32 = 52 and take one byte for each of 100 characters; ending
         // at 151 leaves out the last one.
         b.resize(20 + 32 + 99);
         return b;
       }},
  };
  for (const Case& c : cases) {
    BitmapFontData font;
    std::string error;
    EXPECT_FALSE(ReadBitmapFont(c.make(), font, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Exactly enough bytes for the widths is a font.
  auto b = tools::WriteBff(tools::SampleBff());
  // One byte more than the refused cut above, 152 in all, which marks the exact boundary. Nothing
  // after the widths is needed for the read to succeed.
  b.resize(20 + 32 + 100);
  BitmapFontData font;
  std::string error;
  EXPECT_TRUE(ReadBitmapFont(b, font, error)) << error;
}

} // namespace
