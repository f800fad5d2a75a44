/*
 * Exercises the video manager's resource table against a headless graphics device: requests by
 * name give an index, and the tests then inspect the entry, its use count and its device object
 * through that index. Resource files are written under a relative path such as
 * "resources/meshes/tri.meb" and asked for with "../" in front. Loads happen inside the request,
 * and LoadPendingResources, called by hand here, stands for the next frame's second chance. Device
 * loss, device refusals, a nearly full pool and overlong names are each provoked, and the outcome
 * is read from the entry, the recorded message boxes or the noted unusable files.
 */
#include "support/engine/ResourceTestSupport.h"

#include "engine/base/CMemoryPool.h"
#include "engine/base/FileNotice.h"
#include "engine/render/CGPUAnimatedMesh.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CGPUShader.h"
#include "engine/render/CGPUTexture.h"
#include "platform/gfx/GfxResult.h"
#include "platform/gfx/headless/HeadlessBuffer.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/ScopedGameServices.h"
#include "support/game/PoolUse.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <cstring>

namespace quill::test {
namespace {

using plat::gfx::GfxCall;
using plat::gfx::GfxResult;

// Also the file name the refusal notice must quote in the device refusal table, so the request and
// the expected text cannot drift apart.
constexpr const char* kShader = "../resources/shaders/StaticObjectDiffuse.fx";

// Shared base for the plain tests and for the two parameterized fixtures further down.
class VideoManagerTest : public ResourceTest {
protected:
  // The cast is unchecked, so the index must come from a static mesh or debug sphere request; a
  // skinned mesh is cast to CGPUAnimatedMesh instead.
  CGPUMesh* Mesh(std::int32_t index) { return static_cast<CGPUMesh*>(manager.GetResource(index)); }

  // With the default texture path the loader ends up asking for "../resources/textures/tri.tga",
  // since it keeps just the file name. Pass an empty list for a mesh that has no texture.
  void WriteTriangle(const std::string& rel, std::vector<std::string> textures = {"art/maps/tri.tga"}) {
    Write(rel, AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb(std::move(textures)))));
  }

  // Reads one float straight from the headless buffer's bytes. The field counts floats, not bytes:
  // with the 40-byte vertices the static mesh test counts, vertex 1, field 3 starts at 40 + 12 =
  // byte 52. There is no range check, so both numbers must lie inside the mesh.
  float VertexFloat(const CGPUMesh& mesh, std::size_t vertex, std::size_t field) {
    const auto* buffer = static_cast<const plat::gfx::HeadlessVertexBuffer*>(mesh.vertexBuffer.Get());
    float value = 0;
    // Copying the bytes avoids reading a float through a pointer to raw storage, which need not be
    // aligned for it.
    std::memcpy(&value, buffer->Store().Bytes().data() + vertex * CGPUMesh::kStride + field * 4, 4);
    return value;
  }
};

TEST_F(VideoManagerTest, RequestsByNameShareOneEntry) {
  const std::int32_t shader = manager.LoadShader(kShader);
  ASSERT_GE(shader, 0);
  EXPECT_NE(manager.GetResourceObject(shader), nullptr);
  // Effect names match whatever their case, so this finds the entry above and adds a use instead
  // of making a second one.
  EXPECT_EQ(manager.LoadShader("../RESOURCES/shaders/staticobjectdiffuse.FX"), shader);
  EXPECT_EQ(manager.GetResource(shader)->useCount, 2);
  // The walk does not look at the kind: the first kind created wins.
  EXPECT_EQ(manager.LoadTexture(kShader), shader);
  // The texture request got the effect's index back and did not turn the entry into a texture.
  EXPECT_EQ(manager.GetResource(shader)->Kind(), VideoResourceKind::Effect);
  EXPECT_EQ(manager.ResourceCount(), 1);

  EXPECT_EQ(manager.GetResourceObject(-1), nullptr);
  // The count itself is one past the last valid index, the nearest wrong value on the upper side.
  EXPECT_EQ(manager.GetResourceObject(manager.ResourceCount()), nullptr);
  // A hundred characters is the shortest name the table refuses; 99 is the most it keeps. The
  // count checked next shows that a refusal leaves no entry behind.
  EXPECT_EQ(manager.LoadTexture(std::string(100, 'x')), -1);
  EXPECT_EQ(manager.ResourceCount(), 1);
}

TEST_F(VideoManagerTest, FailedLoadsStillCountAsLoaded) {
  // The first line is kept plausible and the second is not, so the file is found and read but
  // cannot be made into an effect.
  Write("resources/shaders/Broken.fx", "quillfx 1\nbogus line\n");
  const std::int32_t broken = manager.LoadShader("../resources/shaders/Broken.fx");
  // Here loaded means that the load was tried, not that it worked; whether there is something to
  // draw with is told by the object alone.
  EXPECT_TRUE(manager.GetResource(broken)->loaded);
  EXPECT_EQ(manager.GetResourceObject(broken), nullptr);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_NE(boxes[0].text.find("Broken.fx"), std::string::npos);

  // A missing texture: no message.
  const std::int32_t missing = manager.LoadTexture("../resources/textures/none.tga");
  EXPECT_TRUE(manager.GetResource(missing)->loaded);
  EXPECT_EQ(manager.GetResourceObject(missing), nullptr);
  // Still the one box from the broken effect, since the recorded list was not cleared in between.
  EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u);
}

// A picture is asked for by whatever object needs it, whatever room the pool has left
// then: at every room a nearly full pool leaves, each request makes a whole entry or
// gives -1, and nothing raises out of it into that object and the game's loop.
TEST_F(VideoManagerTest, AFullPoolGivesMinusOneOrAWholeEntryAndNeverRaises) {
  // Without an arena of its own the pool has no room that a test could use up, so the sweep below
  // would prove nothing.
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const std::int32_t before = manager.ResourceCount();
  bool refused = false;
  std::int32_t loaded = 0;
  // Steps of 8 from 0 to 2048 give 257 rounds, so a request runs out of room at many different
  // points of its work.
  for (std::uint32_t room = 0; room <= 2048; room += 8) {
    SCOPED_TRACE("room " + std::to_string(room));
    // The number moves on only after a success. A refused name is therefore asked for again with
    // more room, and a leftover of the earlier try would show up as a wrong count or index.
    const std::string name = "../resources/textures/t" + std::to_string(loaded) + ".tga";
    // Dropping the first three characters removes "../", which turns the requested name into the
    // path the file is written under.
    Write(name.substr(3), TinyTga());
    std::int32_t texture = -1;
    {
      // Built after the name and the file are ready, so that neither of them competes for the
      // limited room.
      const PoolWithRoom filler(room);
      ASSERT_NO_THROW(texture = manager.LoadTexture(name));
    }
    if (texture == -1) {
      refused = true;
      // A refusal must not leave a half-made entry that counts as a resource.
      EXPECT_EQ(manager.ResourceCount(), before + loaded);
      continue;
    }
    // New entries go to the end: with 3 textures loaded so far, the next index is before + 3.
    EXPECT_EQ(texture, before + loaded);
    ASSERT_NE(manager.GetResource(texture), nullptr);
    EXPECT_EQ(manager.GetResource(texture)->FileName(), name);
    // An index is given for a complete entry, which includes the device object and not just the
    // name.
    EXPECT_NE(manager.GetResourceObject(texture), nullptr);
    ++loaded;
  }
  // Together with the next check this proves that the sweep met both outcomes; otherwise the loop
  // could pass by loading each time or by refusing each time.
  EXPECT_TRUE(refused) << "some room is too little for the table to grow";
  EXPECT_GT(loaded, 16) << "the table grew";
  // Requests cut short must also leave the pool's own bookkeeping intact.
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

TEST_F(VideoManagerTest, ReleasedResourcesWithUsesReloadNextFrame) {
  Write("resources/textures/a.tga", TinyTga());
  const std::int32_t texture = manager.LoadTexture("../resources/textures/a.tga");
  // The same name again, for a second use; the count of 2 checked after the reload comes from
  // here.
  manager.LoadTexture("../resources/textures/a.tga");
  ASSERT_NE(manager.GetResourceObject(texture), nullptr);
  // Release drops the device object but keeps the entry and its uses. Those uses are what makes
  // the next pending pass load it again.
  manager.GetResource(texture)->Release();
  EXPECT_EQ(manager.GetResourceObject(texture), nullptr);
  manager.LoadPendingResources();
  EXPECT_NE(manager.GetResourceObject(texture), nullptr);
  // The reload is not a new request, so it adds no use.
  EXPECT_EQ(manager.GetResource(texture)->useCount, 2);

  // No uses: stays released.
  manager.GetResource(texture)->useCount = 0;
  // With the count forced to 0 the pending pass has no reason to bring the object back.
  manager.GetResource(texture)->Release();
  manager.LoadPendingResources();
  EXPECT_EQ(manager.GetResourceObject(texture), nullptr);

  // Acquire loads it and adds a use; -1 does nothing.
  manager.AcquireResource(-1);
  manager.AcquireResource(texture);
  EXPECT_NE(manager.GetResourceObject(texture), nullptr);
  EXPECT_EQ(manager.GetResource(texture)->useCount, 1);
  manager.AcquireResource(texture); // already there: left alone
  EXPECT_EQ(manager.GetResource(texture)->useCount, 1);
}

TEST_F(VideoManagerTest, DeviceResetCycle) {
  Write("resources/textures/tri.tga", TinyTga());
  WriteTriangle("resources/meshes/tri.meb");
  TestOwner owner;
  const std::int32_t mesh = manager.LoadMesh(owner, "../resources/meshes/tri.meb", false);
  // The indices are kept from before the loss, because the reset must bring the objects back under
  // the same ones.
  const std::int32_t texture = Mesh(mesh)->textureIndex;
  const std::int32_t shader = Mesh(mesh)->shaderIndex;
  ASSERT_NE(manager.GetResourceObject(texture), nullptr);
  ASSERT_NE(manager.GetResourceObject(shader), nullptr);

  // The headless device is first lost and then allowed to reset. The order that follows matters:
  // the manager lets go of its objects, the device resets, and then the manager makes them again.
  device->LoseDevice();
  device->AllowReset();
  manager.OnLostDevice();
  // A Direct3D 9 style reset fails while objects outside the managed pool are alive, so the
  // manager must have dropped its texture and effect by now.
  EXPECT_TRUE(device->ObjectsBlockingReset().empty());
  EXPECT_FALSE(manager.GetResource(texture)->loaded);
  ASSERT_EQ(device->Reset(plat::gfx::test::WindowedParams()), GfxResult::Ok);
  manager.OnResetDevice();

  EXPECT_NE(manager.GetResourceObject(texture), nullptr);
  EXPECT_NE(manager.GetResourceObject(shader), nullptr);
  EXPECT_TRUE(manager.GetResource(texture)->loaded);
  // The mesh's managed buffers lived through it.
  EXPECT_TRUE(Mesh(mesh)->loaded);
  EXPECT_NE(Mesh(mesh)->vertexBuffer.Get(), nullptr);
  // The two managed objects are the mesh's vertex buffer and index buffer.
  EXPECT_EQ(device->LiveObjectCount(plat::gfx::Pool::Managed), 2u);
}

TEST_F(VideoManagerTest, StaticMeshLoadsIntoBuffers) {
  Write("resources/textures/tri.tga", TinyTga());
  WriteTriangle("resources/meshes/tri.meb");
  TestOwner first;
  const CRenderInstance* before = first.instance.get();
  // Read before the load, because the load hands this key to the new instance and the next one
  // would differ.
  const float nextKey = PeekNextKeyColor();
  const std::int32_t mesh = manager.LoadMesh(first, "../resources/meshes/tri.meb", false);
  ASSERT_GE(mesh, 0);
  // The first object to load a file gets a fresh instance with its own lock and key.
  EXPECT_NE(first.instance.get(), before);
  EXPECT_NE(first.instance->lock, nullptr);
  EXPECT_EQ(first.instance->keyColor, nextKey);
  EXPECT_EQ(first.instance->meshIndex, mesh);
  EXPECT_EQ(first.instance->ambient, (RenderColor{1, 1, 1, 1}));
  EXPECT_EQ(first.instance->diffuse, (RenderColor{0, 0, 0, 0}));

  const CGPUMesh& loaded = *Mesh(mesh);
  EXPECT_TRUE(loaded.loaded);
  EXPECT_EQ(loaded.vertexCount, 3u);
  EXPECT_EQ(loaded.triangleCount, 1u);
  // Three vertices of 40 bytes and three indices of 2 bytes: 120 + 6 = 126.
  EXPECT_EQ(manager.BufferBytes(), 3u * 40 + 6);
  EXPECT_EQ(VertexFloat(loaded, 1, 0), 1.0f);  // position x as stored
  // Fields 0 to 2 hold the position, so field 3 is the first of the normal. The loader flips its
  // sign while the position goes through unchanged.
  EXPECT_EQ(VertexFloat(loaded, 1, 3), -1.0f); // normal x negated
  const auto* indices = static_cast<const plat::gfx::HeadlessIndexBuffer*>(loaded.indexBuffer.Get());
  ASSERT_EQ(indices->IndexCount(), 3u);
  EXPECT_EQ(indices->Index(2), 2);
  EXPECT_STREQ(manager.GetResource(loaded.textureIndex)->FileName(), "../resources/textures/tri.tga");
  EXPECT_STREQ(manager.GetResource(loaded.shaderIndex)->FileName(),
               "../resources/shaders/StaticObjectDiffuseTextured.fx");

  // A second object shares the mesh and keeps its own instance.
  TestOwner second;
  const CRenderInstance* secondBefore = second.instance.get();
  // Set beforehand so the check below can tell that the load resets the flag even though it keeps
  // the instance.
  second.instance->translucent = true;
  EXPECT_EQ(manager.LoadMesh(second, "../resources/meshes/tri.meb", false), mesh);
  EXPECT_EQ(second.instance.get(), secondBefore);
  // Keeping the instance does not mean leaving it alone: its flag is cleared and its mesh index is
  // filled in.
  EXPECT_FALSE(second.instance->translucent);
  EXPECT_EQ(second.instance->meshIndex, mesh);
  EXPECT_EQ(manager.GetResource(mesh)->useCount, 2);

  // Mesh names are compared with their case.
  TestOwner third;
  // Effects differ here: the same change of case found the existing entry in the sharing test. No
  // file of this name was written, yet the request still gets an entry of its own.
  EXPECT_NE(manager.LoadMesh(third, "../resources/meshes/TRI.meb", false), mesh);
}

// Each case names the textures in the mesh file, the level flag, and the texture and effect the
// mesh must end up with. The pictures themselves are not written, since a missing one still gets
// an entry whose name can be checked.
TEST_F(VideoManagerTest, MeshTexturesAndEffectsFollowTheLevelFlag) {
  struct Case {
    std::vector<std::string> textures;
    bool level;
    const char* texture; // null: none
    const char* shader;
  };
  // The folder in the mesh file is dropped: "a/b/c/wall.tga" becomes "wall.tga" under Levels or
  // textures, as the flag says. Of several textures the first one counts. A mesh without any takes
  // the untextured effect, and the level flag picks the outline variant for a textured one.
  const Case cases[] = {
      {{"a/b/c/wall.tga"},
       true,
       "../resources/Levels/wall.tga",
       "../resources/shaders/StaticObjectDiffuseTexturedWithOutline.fx"},
      {{"a/b/c/wall.tga"},
       false,
       "../resources/textures/wall.tga",
       "../resources/shaders/StaticObjectDiffuseTextured.fx"},
      {{"plain.tga", "second.tga", "third.tga"},
       false,
       "../resources/textures/plain.tga",
       "../resources/shaders/StaticObjectDiffuseTextured.fx"},
      {{}, false, nullptr, "../resources/shaders/StaticObjectDiffuse.fx"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new file name for each case makes every load a first load. A repeated name would find the
    // earlier mesh, and then a non-level object would keep its instance too.
    const std::string rel = "resources/meshes/m" + std::to_string(n++) + ".meb";
    WriteTriangle(rel, c.textures);
    TestOwner owner;
    const CRenderInstance* before = owner.instance.get();
    const std::int32_t mesh = manager.LoadMesh(owner, "../" + rel, c.level);
    EXPECT_EQ(owner.instance.get() == before, c.level) << rel; // a level object keeps its instance
    const CGPUMesh& loaded = *Mesh(mesh);
    if (c.texture == nullptr) {
      // No texture is told by -1, so the index must not be used to look up a name here.
      EXPECT_EQ(loaded.textureIndex, -1);
    } else {
      EXPECT_STREQ(manager.GetResource(loaded.textureIndex)->FileName(), c.texture) << rel;
    }
    EXPECT_STREQ(manager.GetResource(loaded.shaderIndex)->FileName(), c.shader) << rel;
  }
}

TEST_F(VideoManagerTest, MissingMeshIsRetriedEveryFrame) {
  TestOwner owner;
  const std::int32_t mesh = manager.LoadMesh(owner, "../resources/meshes/later.meb", false);
  ASSERT_GE(mesh, 0);
  // Unlike a missing texture, a missing mesh stays not loaded, which is what keeps it in line for
  // the next pending pass.
  EXPECT_FALSE(Mesh(mesh)->loaded);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  manager.LoadPendingResources();
  // The file is still absent, so a second failed try must not give up on the mesh either.
  EXPECT_FALSE(Mesh(mesh)->loaded);
  WriteTriangle("resources/meshes/later.meb");
  manager.LoadPendingResources();
  EXPECT_TRUE(Mesh(mesh)->loaded);
  EXPECT_EQ(Mesh(mesh)->vertexCount, 3u);
}

TEST_F(VideoManagerTest, DamagedMeshIsReportedOnceAndDrawsNothing) {
  auto bytes = tools::WriteStaticMeb(tools::OneTriangleStaticMeb());
  // Two bytes short at the end: the file exists and starts correctly, but its data is incomplete.
  bytes.resize(bytes.size() - 2);
  Write("resources/meshes/cut.meb", AsText(bytes));
  TestOwner owner;
  const std::int32_t mesh = manager.LoadMesh(owner, "../resources/meshes/cut.meb", false);
  // Marked as loaded although nothing was made. This keeps the pending pass below from reading the
  // file again and showing a second box.
  EXPECT_TRUE(Mesh(mesh)->loaded);
  EXPECT_EQ(Mesh(mesh)->vertexBuffer.Get(), nullptr);
  EXPECT_EQ(Mesh(mesh)->vertexCount, 0u);
  manager.LoadPendingResources();
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(manager.BufferBytes(), 0u);
}

TEST_F(VideoManagerTest, BufferFailureShowsTheDeviceError) {
  // No texture is named, so the index buffer is the one thing that goes wrong in this load.
  WriteTriangle("resources/meshes/tri.meb", {});
  // The vertex buffer is made first, so refusing the index buffer stops the load halfway.
  device->FailNext(GfxCall::CreateIndexBuffer, GfxResult::OutOfVideoMemory);
  TestOwner owner;
  const std::int32_t mesh = manager.LoadMesh(owner, "../resources/meshes/tri.meb", false);
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_EQ(boxes[0].text, plat::gfx::GfxResultText(GfxResult::OutOfVideoMemory));
  EXPECT_EQ(Mesh(mesh)->vertexBuffer.Get(), nullptr); // nothing half-made
  EXPECT_EQ(Mesh(mesh)->indexBuffer.Get(), nullptr);
  EXPECT_EQ(manager.BufferBytes(), 120u); // the vertex buffer was made, then dropped
}

TEST_F(VideoManagerTest, MeshUsesAreGivenBackOnRelease) {
  Write("resources/textures/tri.tga", TinyTga());
  WriteTriangle("resources/meshes/tri.meb");
  // Index 0 is taken by another resource, so the mesh's texture and effect are above it.
  manager.LoadShader("../resources/shaders/SmoothSkin.fx");
  TestOwner owner;
  const std::int32_t mesh = manager.LoadMesh(owner, "../resources/meshes/tri.meb", false);
  const std::int32_t texture = Mesh(mesh)->textureIndex;
  const std::int32_t shader = Mesh(mesh)->shaderIndex;
  // Releasing the mesh also gives back the use it held on its texture and on its effect, taking
  // each from 1 to 0.
  Mesh(mesh)->Release();
  EXPECT_FALSE(Mesh(mesh)->loaded);
  EXPECT_EQ(manager.GetResource(texture)->useCount, 0);
  EXPECT_EQ(manager.GetResource(shader)->useCount, 0);
  // The next frame reads the file again and asks for its texture and effect again.
  manager.LoadPendingResources();
  EXPECT_TRUE(Mesh(mesh)->loaded);
  // Back to exactly 1: a use not given back, or asked for twice, would show here as 2.
  EXPECT_EQ(manager.GetResource(texture)->useCount, 1);
  EXPECT_EQ(manager.GetResource(shader)->useCount, 1);
}

// A name the table cannot keep comes from outside data as often as from the game: the
// texture path a mesh file gives, an object's mesh in the level's table, a clip file.
// Each is refused, and said once, with what the game goes on without.
enum class LongName { StaticMeshTexture, SkinnedMeshTexture, Effect, LevelMesh, SkinnedMesh, Clip };

// One way for a long name to reach the table, with the limit and the closing words of the notice
// that belong to it.
struct LongNameCase {
  const char* name;
  LongName route;
  // The shortest length that is refused, so the longest allowed name is one less: 99 for 100, and
  // 263 for 264.
  std::size_t limit;
  const char* goesOn;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const LongNameCase& c, std::ostream* out) {
  *out << c.name;
}

// WithParamInterface is added beside the existing fixture because TestWithParam would bring in a
// second ::testing::Test base.
class LongResourceNameTest : public VideoManagerTest, public ::testing::WithParamInterface<LongNameCase> {
protected:
  // Asks by the case's route; the index the request gave, and in `asked` the name it
  // came to.
  std::int32_t Request(std::string& asked) {
    // A picture's file name that fits a mesh file but not the table once joined to its
    // folder.
    const std::string picture = std::string(80, 'p') + ".tga";
    TestOwner owner;
    switch (GetParam().route) {
    case LongName::StaticMeshTexture: {
      // The folder has 22 characters and the picture 84, so the joined name has 106. The path
      // inside the mesh file, "maps/" and the picture, is just 89 long.
      asked = "../resources/textures/" + picture;
      WriteTriangle("resources/meshes/long.meb", {"maps/" + picture});
      // The mesh itself loads under its short name; it is the texture index inside it that must be
      // -1.
      return Mesh(manager.LoadMesh(owner, "../resources/meshes/long.meb", false))->textureIndex;
    }
    case LongName::SkinnedMeshTexture: {
      asked = "../resources/textures/" + picture;
      tools::SkinnedMeb source = tools::TwoJointSkinnedMeb();
      source.texturePaths = {"maps/" + picture};
      Write("resources/meshes/long.meb", AsText(tools::WriteSkinnedMeb(source)));
      // The first clip of an object goes in with action 0 and -1 for the mesh, as there is none
      // yet.
      const std::int32_t mesh = manager.LoadAnimation(owner, "../resources/meshes/long.meb", 0, -1);
      return static_cast<CGPUAnimatedMesh*>(manager.GetResource(mesh))->textureIndex;
    }
    case LongName::Effect:
      asked = "../resources/shaders/" + std::string(80, 'e') + ".fx";
      return manager.LoadShader(asked);
    case LongName::LevelMesh:
      asked = "../resources/Levels/" + std::string(80, 'm') + ".meb";
      return manager.LoadMesh(owner, asked, true);
    case LongName::SkinnedMesh:
      asked = "../resources/meshes/" + std::string(80, 's') + ".meb";
      return manager.LoadAnimation(owner, asked, 0, -1);
    case LongName::Clip: {
      Write("resources/meshes/base.meb", AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb())));
      // A clip is added to a mesh that already exists, so a good one is loaded first and its index
      // passed on.
      const std::int32_t mesh = manager.LoadAnimation(owner, "../resources/meshes/base.meb", 0, -1);
      // Clip names have the larger limit, so 80 characters would not do: 20 for the folder, 250
      // and 4 make 274, above the 263 allowed.
      asked = "../resources/meshes/" + std::string(250, 'c') + ".meb";
      return manager.LoadAnimation(owner, asked, 1, mesh);
    }
    }
    // Reached by a route without a case above. It differs from the -1 the test expects, so such a
    // route fails instead of passing as a refusal.
    return -2;
  }
};

// The last text of each row is the end of the expected notice and differs by what the game does
// without the resource.
const LongNameCase kLongNameCases[] = {
    {"StaticMeshTexture", LongName::StaticMeshTexture, 100, "drawn without this picture"},
    {"SkinnedMeshTexture", LongName::SkinnedMeshTexture, 100, "drawn without this picture"},
    {"Effect", LongName::Effect, 100, "what it draws is left out"},
    {"LevelMesh", LongName::LevelMesh, 100, "what it shows is left out"},
    {"SkinnedMesh", LongName::SkinnedMesh, 100, "the object is not drawn"},
    {"Clip", LongName::Clip, 264, "the action keeps the clip it had"},
};

TEST_P(LongResourceNameTest, IsRefusedAndSaidOnce) {
  // The notes outlive a single test, so what earlier ones left must go before the whole list is
  // compared.
  ClearNotedUnusableFiles();
  std::string asked;
  EXPECT_EQ(Request(asked), -1);
  // Asked again, as the next object with the same mesh or script would: said once.
  std::string again;
  // The result is not needed; this second request is there to show that it adds no second note.
  Request(again);
  // Guards the case table itself: a name that had become too short would not test the limit.
  ASSERT_GE(asked.size(), GetParam().limit);
  // Comparing the whole list checks the wording and the count at once. For the static mesh texture
  // it reads 106 characters, more than the 99 allowed.
  EXPECT_EQ(NotedUnusableFiles(),
            std::vector<std::string>{"quillmere: " + asked + ": the name is " + std::to_string(asked.size()) +
                                     " characters long, more than the " +
                                     std::to_string(GetParam().limit - 1) + " a resource name may have; " +
                                     GetParam().goesOn});
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  ClearNotedUnusableFiles();
}

INSTANTIATE_TEST_SUITE_P(Requests, LongResourceNameTest, ::testing::ValuesIn(kLongNameCases),
                         [](const ::testing::TestParamInfo<LongNameCase>& info) { return info.param.name; });

// A file the device cannot make into its object (out of graphics memory): the game
// goes on without it, as with a file it cannot read, and says so once.
struct DeviceRefusalCase {
  const char* name;
  GfxCall call;
  // A plain function pointer is enough, since the lambdas in the table capture nothing and get the
  // manager as an argument.
  std::int32_t (*request)(CVideoManager&);
  const char* file;
  const char* goesOn;
};

void PrintTo(const DeviceRefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceRefusalTest : public VideoManagerTest, public ::testing::WithParamInterface<DeviceRefusalCase> {};

// Each row pairs the device call that must fail with a request that leads to it.
const DeviceRefusalCase kDeviceRefusalCases[] = {
    {"Effect", GfxCall::CreateEffect, [](CVideoManager& m) { return m.LoadShader(kShader); }, kShader,
     "what it draws is left out"},
    {"Texture", GfxCall::CreateTexture,
     [](CVideoManager& m) { return m.LoadTexture("../resources/textures/a.tga"); },
     "../resources/textures/a.tga", "drawn without this picture"},
};

TEST_P(DeviceRefusalTest, IsSaidOnceAndLeftOut) {
  ClearNotedUnusableFiles();
  Write("resources/textures/a.tga", TinyTga());
  // Refuses two calls in a row: the first load and the remake after the first reset. The third
  // try, after the second reset, goes through.
  device->FailNext(GetParam().call, GfxResult::OutOfVideoMemory, 2);
  const std::int32_t index = GetParam().request(manager);
  ASSERT_GE(index, 0);
  // The refusal does not refuse the entry: the index is valid and the load counts as done, but
  // there is no object.
  EXPECT_TRUE(manager.GetResource(index)->loaded);
  EXPECT_EQ(manager.GetResourceObject(index), nullptr);
  // Made again around a reset, and refused again: said once.
  manager.OnLostDevice();
  manager.OnResetDevice();
  EXPECT_EQ(manager.GetResourceObject(index), nullptr);
  // Two refusals, one note: the remake after the reset must not repeat it.
  EXPECT_EQ(NotedUnusableFiles(),
            std::vector<std::string>{
                std::string("quillmere: ") + GetParam().file + ": the graphics device cannot make it (" +
                std::string(GfxResultText(GfxResult::OutOfVideoMemory)) + "); " + GetParam().goesOn});
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  // With the memory back, the next reset makes it.
  manager.OnLostDevice();
  manager.OnResetDevice();
  EXPECT_NE(manager.GetResourceObject(index), nullptr);
  ClearNotedUnusableFiles();
}

INSTANTIATE_TEST_SUITE_P(Requests, DeviceRefusalTest, ::testing::ValuesIn(kDeviceRefusalCases),
                         [](const ::testing::TestParamInfo<DeviceRefusalCase>& info) {
                           return info.param.name;
                         });

TEST_F(VideoManagerTest, DebugSphereIsAGeneratedMesh) {
  TestOwner owner;
  // Both values are set to something other than what is expected below, so the checks can tell
  // that making the sphere replaces them.
  owner.instance->outlineGroup = 2;
  owner.instance->visible = false;
  manager.CreateDebugSphere(owner, 0.5f);
  // The sphere's index is read from the owner's instance, where the call leaves it.
  const std::int32_t mesh = owner.instance->meshIndex;
  ASSERT_EQ(mesh, manager.ResourceCount() - 1);
  // A label rather than a path: no file stands behind this entry.
  EXPECT_STREQ(manager.GetResource(mesh)->FileName(), "debugSphere");
  EXPECT_TRUE(Mesh(mesh)->generated);
  EXPECT_FALSE(Mesh(mesh)->fileBacked);
  EXPECT_NE(manager.GetResourceObject(mesh), nullptr);
  EXPECT_EQ(owner.instance->outlineGroup, 0);
  EXPECT_TRUE(owner.instance->visible);
  // A generated mesh could not be read back from a file, so Release must leave its buffers in
  // place.
  Mesh(mesh)->Release(); // not file-backed: nothing happens
  EXPECT_NE(manager.GetResourceObject(mesh), nullptr);
}

TEST_F(VideoManagerTest, CameraMatricesAreCopied) {
  FakeCamera camera;
  camera.view.Translate(1, 2, 3);
  camera.SetProjection(0.5f, 2.0f, 3.0f, 400.0f);
  camera.eye = CVector3(4, 5, 6);
  // Starts from the services already installed and changes the camera alone, so the rest stays as
  // the fixture set it up.
  GameServices services = GameServices::Installed();
  services.camera = &camera;
  // Installed for this scope, and declared after the camera so that it goes away first and no
  // service points at a dead camera.
  const ScopedGameServices installed(services);
  manager.CopyCameraMatrices();
  // The translation sits in the fourth row, so m[3][2] is the z of (1, 2, 3).
  EXPECT_EQ(manager.View().m[3][2], 3.0f);
  EXPECT_EQ(manager.Eye().y, 5.0f);
  EXPECT_EQ(manager.Projection().m[0][0], camera.projection.m[0][0]);
  // The four numbers given to SetProjection come back one by one in the same order: field of view,
  // aspect, near and far plane.
  EXPECT_EQ(manager.FieldOfView(), 0.5f);
  EXPECT_EQ(manager.Aspect(), 2.0f);
  EXPECT_EQ(manager.NearPlane(), 3.0f);
  EXPECT_EQ(manager.FarPlane(), 400.0f);
}

} // namespace
} // namespace quill::test
