/*
 * Feeds the level geometry reader with bytes from the matching writer and checks what comes back:
 * meshes and placements as stored, or a result that tells another version from damage. Most tests
 * start from SmallLevel, change it before writing or patch its bytes afterwards, and call
 * ReadLevelGeometry. The damage table patches fixed byte offsets, so it depends on SmallLevel's
 * exact layout, which a test of its own confirms. The last group goes through
 * LoadLevelGeometryFile on real files, where a failure must empty the level and leave one noted
 * line but no message box. The recorded boxes and lines are shared between tests and are cleared
 * before each of that group.
 */
#include "game/level/LevelGeometryFile.h"
#include "engine/base/CMemoryPool.h"
#include "engine/base/FileNotice.h"
#include "tools/formats/LevelGeometryWriter.h"

#include "platform/system/MessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

// A level of one textured triangle mesh with a normal whose x is negative, and two
// placements.
tools::LevelGeometryFile SmallLevel() {
  tools::LevelGeometryFile level;
  // The lengths of these names and of the mesh name fix the byte offsets the damage table uses.
  // Changing one shifts the fields after it.
  tools::StaticMeb mesh = tools::OneTriangleStaticMeb({"Textures/Walls/brick.png", "second.png"});
  mesh.name = "floor";
  mesh.vertices[0].normal[0] = -0.5f;
  mesh.vertices[0].normal[2] = 0.25f;
  level.meshes.push_back(mesh);
  level.placements.resize(2);
  // The two types differ, so a swapped order of placements would show.
  level.placements[0].type = 38;
  level.placements[1].type = 62;
  // The fourth row of the matrix holds the position, here x = 10 and z = -20. The rest stays as
  // the placement was made, with ones on the diagonal.
  level.placements[1].world[3][0] = 10.0f;
  level.placements[1].world[3][2] = -20.0f;
  return level;
}

// Keeps zero bytes, as it copies the range and does not stop at a terminator.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(LevelGeometryFile, MeshesAndPlacementsAsStored) {
  LevelGeometry level;
  std::string error;
  ASSERT_EQ(ReadLevelGeometry(tools::WriteLevelGeometry(SmallLevel()), level, error), LevelGeometryRead::Read)
      << error;
  ASSERT_EQ(level.meshes.size(), 1u);
  const LevelMesh& mesh = level.meshes[0];
  EXPECT_EQ(mesh.name, "floor");
  ASSERT_EQ(mesh.textureNames.size(), 2u);
  EXPECT_EQ(mesh.textureNames[0], "Textures/Walls/brick.png");
  EXPECT_EQ(mesh.textureNames[1], "second.png");
  ASSERT_EQ(mesh.vertices.size(), 3u);
  // Unlike a static mesh file's, the normals are taken as they stand.
  EXPECT_EQ(mesh.vertices[0].normal[0], -0.5f);
  EXPECT_EQ(mesh.vertices[0].normal[2], 0.25f);
  EXPECT_EQ(mesh.vertices[1].normal[0], 1.0f);
  EXPECT_EQ(mesh.vertices[1].position[0], 1.0f);
  EXPECT_EQ(mesh.vertices[2].uv0[0], 1.0f);
  EXPECT_EQ(mesh.vertices[2].uv1[1], 0.5f);
  EXPECT_EQ(std::vector<std::uint16_t>(mesh.indices.begin(), mesh.indices.end()),
            (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(mesh.TriangleCount(), 1u);
  ASSERT_EQ(level.placements.size(), 2u);
  EXPECT_EQ(level.placements[0].type, 38);
  EXPECT_EQ(level.placements[0].world.m[0][0], 1.0f);
  EXPECT_EQ(level.placements[1].type, 62);
  EXPECT_EQ(level.placements[1].world.m[3][0], 10.0f);
  EXPECT_EQ(level.placements[1].world.m[3][2], -20.0f);
  // Not set in SmallLevel, so this checks that the rest of the matrix travels through the file as
  // well.
  EXPECT_EQ(level.placements[1].world.m[3][3], 1.0f);
}

TEST(LevelGeometryFile, MeshesWithoutTexturesOrTriangles) {
  tools::LevelGeometryFile source;
  // Both meshes are empty, so each is read as a run of zero counts. The reader must accept these
  // and still find the start of the next mesh.
  source.meshes.resize(2);
  source.meshes[1].name = "bare";
  LevelGeometry level;
  std::string error;
  ASSERT_EQ(ReadLevelGeometry(tools::WriteLevelGeometry(source), level, error), LevelGeometryRead::Read)
      << error;
  ASSERT_EQ(level.meshes.size(), 2u);
  EXPECT_TRUE(level.meshes[1].textureNames.empty());
  EXPECT_TRUE(level.meshes[1].vertices.empty());
  EXPECT_EQ(level.meshes[1].TriangleCount(), 0u);
  EXPECT_TRUE(level.placements.empty());
}

TEST(LevelGeometryFile, IndicesKeepTheirLow16Bits) {
  tools::LevelGeometryFile source = SmallLevel();
  // Cut to 16 bits, 65536 becomes 0, 65537 becomes 1 and 0x20002 becomes 2. These are within the
  // three vertices, so the mesh is accepted.
  source.meshes[0].indices = {65536, 65537, 0x20002};
  LevelGeometry level;
  std::string error;
  ASSERT_EQ(ReadLevelGeometry(tools::WriteLevelGeometry(source), level, error), LevelGeometryRead::Read)
      << error;
  EXPECT_EQ(std::vector<std::uint16_t>(level.meshes[0].indices.begin(), level.meshes[0].indices.end()),
            (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST(LevelGeometryFile, OtherVersionsArePassedOver) {
  // Values on both sides of the accepted version 2, and a negative one. The file is otherwise
  // sound, so only the version can cause the result.
  for (const std::int32_t version : {0, 1, 3, -2}) {
    tools::LevelGeometryFile source = SmallLevel();
    source.version = version;
    LevelGeometry level;
    std::string error;
    // This result is distinct from Damaged, because the loader words its line differently for the
    // two.
    EXPECT_EQ(ReadLevelGeometry(tools::WriteLevelGeometry(source), level, error),
              LevelGeometryRead::OtherVersion)
        << version;
    EXPECT_TRUE(level.meshes.empty());
  }
}

TEST(LevelGeometryFile, EveryTruncationIsDamaged) {
  const auto bytes = tools::WriteLevelGeometry(SmallLevel());
  // Tries every shorter length from the empty file to one byte less than the whole. Below four
  // bytes even the version is incomplete, and that too must count as damage, not as another
  // version.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    LevelGeometry level;
    std::string error;
    EXPECT_EQ(ReadLevelGeometry(std::span<const std::uint8_t>(bytes.data(), n), level, error),
              LevelGeometryRead::Damaged)
        << n;
    EXPECT_FALSE(error.empty()) << n;
    // Meshes read before the cut must not stay behind in the level.
    EXPECT_TRUE(level.meshes.empty() && level.placements.empty()) << n;
  }
}

// The offsets of SmallLevel's fields: version 0, mesh count 4, name length 8 ("floor"
// and its zero: 6 bytes), texture count 18, first texture length 22 (25 bytes), second
// texture length 51 (11 bytes), vertex count 66, three vertices of 40 bytes, triangle
// count 190, three indices at 194, placement count 206.
struct DamageCase {
  std::string name;
  // May be null when the case only patches bytes.
  std::function<void(tools::LevelGeometryFile&)> change;
  // Zero can mean "no patch" because offset 0 is the version, which no row needs to patch.
  std::size_t patchAt; // 0: no patch
  std::uint32_t patch;
};

class LevelGeometryDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(LevelGeometryDamage, IsRefusedWithAReason) {
  const DamageCase& c = GetParam();
  tools::LevelGeometryFile source = SmallLevel();
  // Calling an empty function object would throw, so the rows that only patch are kept out here.
  if (c.change) {
    c.change(source);
  }
  std::vector<std::uint8_t> bytes = tools::WriteLevelGeometry(source);
  if (c.patchAt != 0) {
    for (std::size_t i = 0; i < 4; ++i) {
      // Writes the value lowest byte first, as the file stores it: a patch of 4 gives the bytes 4,
      // 0, 0, 0. The checked access throws if an offset lies beyond the file instead of writing
      // outside it.
      bytes.at(c.patchAt + i) = static_cast<std::uint8_t>(c.patch >> (8 * i));
    }
  }
  LevelGeometry level;
  std::string error;
  EXPECT_EQ(ReadLevelGeometry(bytes, level, error), LevelGeometryRead::Damaged);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(level.meshes.empty());
  EXPECT_TRUE(level.placements.empty());
}

// The patched rows overwrite a count or a length. A vertex count of 4 makes the reader take bytes
// 190 to 229 as the fourth vertex, swallowing the triangle count, the indices and the placement
// count. A texture count of 0x40000000 needs at least four bytes per name, together 2^32, which
// would wrap to 0 in 32 bits, so such a size check needs a wider type or a division.
INSTANTIATE_TEST_SUITE_P(Table, LevelGeometryDamage,
                         ::testing::Values(DamageCase{"index_past_the_vertices",
                                                      [](auto& l) {
                                                        // Three vertices allow the indices 0 to 2, so 3 is
                                                        // the first one out of range.
                                                        l.meshes[0].indices = {0, 1, 3};
                                                      },
                                                      0, 0},
                                           DamageCase{"index_past_the_vertices_after_the_cut",
                                                      [](auto& l) {
                                                        // 65539 is 65536 + 3, so its low 16 bits give 3,
                                                        // still one past the last vertex.
                                                        l.meshes[0].indices = {0, 1, 65539};
                                                      },
                                                      0, 0},
                                           // The index buffer holds 16 bits: vertex 65536 would
                                           // be drawn as vertex 0.
                                           DamageCase{"vertex_past_the_reach_of_16_bit_indices",
                                                      [](auto& l) {
                                                        // The index 65536 is accepted as 0 in a mesh of
                                                        // three vertices, but here a vertex of that number
                                                        // exists and the cut would pick the wrong one.
                                                        l.meshes[0].vertices.resize(65537);
                                                        l.meshes[0].indices = {0, 1, 65536};
                                                      },
                                                      0, 0},
                                           DamageCase{"index_in_a_mesh_without_vertices",
                                                      [](auto& l) {
                                                        l.meshes[0].vertices.clear();
                                                        // Without vertices even index 0 points at nothing.
                                                        l.meshes[0].indices = {0, 0, 0};
                                                      },
                                                      0, 0},
                                           DamageCase{"huge_mesh_count", nullptr, 4, 0x10000000u},
                                           DamageCase{"negative_mesh_count", nullptr, 4, 0xFFFFFFFFu},
                                           DamageCase{"name_longer_than_the_file", nullptr, 8, 100000u},
                                           DamageCase{"negative_name_length", nullptr, 8, 0x80000000u},
                                           DamageCase{"huge_texture_count", nullptr, 18, 0x40000000u},
                                           DamageCase{"texture_name_longer_than_the_file", nullptr, 51,
                                                      5000u},
                                           DamageCase{"huge_vertex_count", nullptr, 66, 0x08000000u},
                                           DamageCase{"vertex_count_one_too_many", nullptr, 66, 4u},
                                           DamageCase{"huge_triangle_count", nullptr, 190, 0x20000000u},
                                           DamageCase{"huge_placement_count", nullptr, 206, 3u},
                                           DamageCase{"negative_placement_count", nullptr, 206, 0xFFFFFFFEu}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST(LevelGeometryFile, LevelLargerThanThePoolIsDamaged) {
  // A null arena means that blocks come straight from the system allocator, which has no fixed
  // limit to run into.
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pass-through pool never runs out";
  }
  // Each empty texture name takes 4 bytes of the file and far more of the pool.
  tools::LevelGeometryFile source = SmallLevel();
  // Three million empty names make about 12 MB of file, so the data itself is whole and only the
  // memory for the strings runs out.
  source.meshes[0].texturePaths.assign(3'000'000, std::string());
  LevelGeometry level;
  std::string error;
  EXPECT_EQ(ReadLevelGeometry(tools::WriteLevelGeometry(source), level, error), LevelGeometryRead::Damaged);
  // The exact text matters here, since the result is the same Damaged that a broken file gives.
  EXPECT_EQ(error, "the level does not fit in memory");
  EXPECT_TRUE(level.meshes.empty());
}

// Guards the damage table: if the writer or SmallLevel changes the layout, this fails and shows
// that the patches no longer hit the fields they are named for.
TEST(LevelGeometryFile, OffsetsOfTheDamageTableHold) {
  const auto bytes = tools::WriteLevelGeometry(SmallLevel());
  // Puts four bytes together lowest first, the reverse of how the damage test patches them.
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                      bytes[at + 3] << 24);
  };
  EXPECT_EQ(word(4), 1u);
  EXPECT_EQ(word(8), 6u);
  EXPECT_EQ(word(18), 2u);
  EXPECT_EQ(word(51), 11u);
  EXPECT_EQ(word(66), 3u);
  EXPECT_EQ(word(190), 1u);
  EXPECT_EQ(word(206), 2u);
  // The placements start at 210, after the count at 206. Each takes 68 bytes, a four-byte type and
  // sixteen floats, which makes 346 in all.
  EXPECT_EQ(bytes.size(), 210u + 2 * 68);
}

// A file that cannot be used loads as a missing one: the game goes on with an empty
// level, after a line on standard error that names the file and says why.
class LevelGeometryLoad : public ::testing::Test {
protected:
  // Both records are kept outside the fixture, so what an earlier test left would otherwise be
  // counted here.
  void SetUp() override {
    plat::ClearRecordedMessageBoxes();
    ClearNotedUnusableFiles();
  }
  void TearDown() override { ClearNotedUnusableFiles(); }

  quill::test::TempDir dir;
};

TEST_F(LevelGeometryLoad, GoodFileLoadsWithoutABox) {
  const std::string path =
      dir.Write("Level1/Level.meb", AsText(tools::WriteLevelGeometry(SmallLevel()))).string();
  LevelGeometry level;
  EXPECT_TRUE(LoadLevelGeometryFile(path, level));
  EXPECT_EQ(level.meshes.size(), 1u);
  EXPECT_EQ(level.placements.size(), 2u);
  // A good load must be silent in both ways, with neither a box nor a line.
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_TRUE(NotedUnusableFiles().empty());
}

TEST_F(LevelGeometryLoad, MissingFileLoadsNothingWithALine) {
  LevelGeometry level;
  // Gives the level a placement beforehand, so the test shows that a failed load empties it and
  // does not just leave it alone.
  level.placements.resize(1);
  const std::string path = (dir / "Level9/Level.meb").string();
  EXPECT_FALSE(LoadLevelGeometryFile(path, level));
  EXPECT_TRUE(level.meshes.empty());
  EXPECT_TRUE(level.placements.empty());
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_EQ(NotedUnusableFiles(),
            (std::vector<std::string>{"quillmere: " + path + ": no such file; the level stays empty"}));
}

TEST_F(LevelGeometryLoad, OtherVersionLoadsNothingWithALine) {
  tools::LevelGeometryFile source = SmallLevel();
  source.version = 3;
  const std::string path = dir.Write("Level.meb", AsText(tools::WriteLevelGeometry(source))).string();
  LevelGeometry level;
  EXPECT_FALSE(LoadLevelGeometryFile(path, level));
  EXPECT_TRUE(level.meshes.empty());
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_EQ(NotedUnusableFiles(),
            (std::vector<std::string>{"quillmere: " + path +
                                      ": not a level geometry file of version 2; the level stays empty"}));
}

TEST_F(LevelGeometryLoad, DamagedFileLoadsAsAMissingOneAfterALineNamingIt) {
  std::vector<std::uint8_t> bytes = tools::WriteLevelGeometry(SmallLevel());
  // A single missing byte cuts the last placement short, after the mesh has been read whole. The
  // level must still come back empty.
  bytes.resize(bytes.size() - 1);
  const std::string path = dir.Write("Level2/Level.meb", AsText(bytes)).string();
  LevelGeometry level;
  EXPECT_FALSE(LoadLevelGeometryFile(path, level));
  EXPECT_TRUE(level.meshes.empty());
  EXPECT_TRUE(level.placements.empty());
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  const std::vector<std::string> lines = NotedUnusableFiles();
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix
  // and leaves the reason after it open.
  EXPECT_EQ(lines[0].rfind("quillmere: " + path + ": damaged: ", 0), 0u) << lines[0];
}

} // namespace
