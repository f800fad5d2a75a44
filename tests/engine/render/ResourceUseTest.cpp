#include "support/engine/ResourceTestSupport.h"

#include "engine/base/FileNotice.h"
#include "engine/render/CGPUAnimatedMesh.h"
#include "engine/render/CGPUMesh.h"
#include "platform/gfx/GfxResult.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

using plat::gfx::GfxCall;
using plat::gfx::GfxResult;

constexpr const char* kStaticMesh = "../resources/meshes/tri.meb";
constexpr const char* kSkinnedMesh = "../resources/meshes/walker.meb";
constexpr const char* kStaticTexture = "../resources/textures/tri.tga";
constexpr const char* kSkinnedTexture = "../resources/textures/skin.tga";
constexpr const char* kStaticShader = "../resources/shaders/StaticObjectDiffuseTextured.fx";
constexpr const char* kSkinnedShader = "../resources/shaders/SmoothSkinTextured.fx";

// A mesh's texture and effect are shared by name with other users (a font's page, a
// sprite, another mesh). Whatever the mesh goes through, it gives back the one use of
// each that its load took, once: what the others hold stays theirs.
class ResourceUseTest : public ResourceTest {
protected:
  ResourceUseTest() {
    // Index 0 is never given back; the resources under test sit above it.
    Write("resources/textures/first.tga", TinyTga());
    manager.LoadTexture("../resources/textures/first.tga");
    Write("resources/textures/tri.tga", TinyTga());
    Write("resources/textures/skin.tga", TinyTga());
  }

  void WriteStatic(std::vector<std::string> textures = {"art/tri.tga"}) {
    Write(std::string(kStaticMesh).substr(3),
          AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb(std::move(textures)))));
  }
  void WriteSkinned() {
    tools::SkinnedMeb source = tools::TwoJointSkinnedMeb();
    source.texturePaths = {"art/skin.tga"};
    Write(std::string(kSkinnedMesh).substr(3), AsText(tools::WriteSkinnedMeb(source)));
  }
  // As an outside tool leaves a file it stopped writing half-way.
  void Damage(const char* name) {
    const std::filesystem::path full = dir_.Path() / std::string(name).substr(3);
    std::filesystem::resize_file(full, std::filesystem::file_size(full) - 7);
  }
  void Remove(const char* name) { std::filesystem::remove(dir_.Path() / std::string(name).substr(3)); }

  TestOwner owner;
};

struct GiveBackCase {
  const char* name;
  bool skinned;
  // What the mesh goes through between its load and the game's shutdown.
  void (*between)(ResourceUseTest& test, IVideoResource& mesh);
};

void PrintTo(const GiveBackCase& c, std::ostream* out) {
  *out << c.name;
}

class MeshGiveBackTest : public ResourceUseTest, public ::testing::WithParamInterface<GiveBackCase> {
public:
  void Frame() { manager.LoadPendingResources(); }
  void DamageStatic() { Damage(kStaticMesh); }
  void RemoveStatic() { Remove(kStaticMesh); }
  void WriteStaticWithoutTextures() { WriteStatic({}); }
};

const GiveBackCase kGiveBackCases[] = {
    {"StaticOnlyAtShutdown", false, [](ResourceUseTest&, IVideoResource&) {}},
    {"StaticReleasedBeforeShutdown", false, [](ResourceUseTest&, IVideoResource& mesh) { mesh.Release(); }},
    {"StaticReloadedFromTheSameFile", false,
     [](ResourceUseTest& t, IVideoResource& mesh) {
       mesh.Release();
       static_cast<MeshGiveBackTest&>(t).Frame();
     }},
    {"StaticReloadedFromADamagedFile", false,
     [](ResourceUseTest& t, IVideoResource& mesh) {
       auto& test = static_cast<MeshGiveBackTest&>(t);
       mesh.Release();
       test.DamageStatic();
       test.Frame();
     }},
    {"StaticReloadedAfterItsFileWentMissing", false,
     [](ResourceUseTest& t, IVideoResource& mesh) {
       auto& test = static_cast<MeshGiveBackTest&>(t);
       mesh.Release();
       test.RemoveStatic();
       test.Frame();
       test.Frame();
     }},
    {"StaticReloadedFromAFileWithoutTextures", false,
     [](ResourceUseTest& t, IVideoResource& mesh) {
       auto& test = static_cast<MeshGiveBackTest&>(t);
       mesh.Release();
       test.WriteStaticWithoutTextures();
       test.Frame();
     }},
    {"SkinnedOnlyAtShutdown", true, [](ResourceUseTest&, IVideoResource&) {}},
    {"SkinnedReleasedBeforeShutdown", true, [](ResourceUseTest&, IVideoResource& mesh) { mesh.Release(); }},
    {"SkinnedReleasedThenAFrame", true,
     [](ResourceUseTest& t, IVideoResource& mesh) {
       mesh.Release();
       static_cast<MeshGiveBackTest&>(t).Frame();
     }},
};

TEST_P(MeshGiveBackTest, GivesBackItsTextureAndEffectOnce) {
  const GiveBackCase& c = GetParam();
  const char* texture = c.skinned ? kSkinnedTexture : kStaticTexture;
  const char* shader = c.skinned ? kSkinnedShader : kStaticShader;
  std::int32_t mesh = -1;
  if (c.skinned) {
    WriteSkinned();
    mesh = manager.LoadAnimation(owner, kSkinnedMesh, 0, -1);
  } else {
    WriteStatic();
    mesh = manager.LoadMesh(owner, kStaticMesh, false);
  }
  ASSERT_GT(mesh, 0);
  // Another user of the same texture and effect, which it keeps to the end.
  const std::int32_t textureIndex = manager.LoadTexture(texture);
  const std::int32_t shaderIndex = manager.LoadShader(shader);
  ASSERT_GT(textureIndex, 0);
  ASSERT_GT(shaderIndex, 0);
  ASSERT_EQ(manager.GetResource(textureIndex)->useCount, 2);

  c.between(*this, *manager.GetResource(mesh));
  manager.ReleaseAllResources();

  EXPECT_EQ(manager.GetResource(textureIndex)->useCount, 1) << "texture " << texture;
  EXPECT_EQ(manager.GetResource(shaderIndex)->useCount, 1) << "effect " << shader;
  // The other user's texture is still one the next frame makes again.
  manager.LoadPendingResources();
  EXPECT_NE(manager.GetResourceObject(textureIndex), nullptr);
  EXPECT_NE(manager.GetResourceObject(shaderIndex), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshGiveBackTest, ::testing::ValuesIn(kGiveBackCases),
                         [](const ::testing::TestParamInfo<GiveBackCase>& info) { return info.param.name; });

// The flashing exit sign and the decals ask every frame for the textures they show to be
// there. A texture that was released comes back with one more use; one that is there,
// or that its load left without a picture (a missing file, a device that refused it),
// is left as it is, however many frames ask.
struct AcquireCase {
  const char* name;
  // The index asked for, after what the case sets up.
  std::int32_t (*prepare)(ResourceUseTest& test, CVideoManager& manager);
  std::int32_t usesAfter; // of the resource asked for; ignored outside the table
  bool object;            // whether it has its device object afterwards
};

void PrintTo(const AcquireCase& c, std::ostream* out) {
  *out << c.name;
}

class AcquireResourceTest : public ResourceUseTest, public ::testing::WithParamInterface<AcquireCase> {
public:
  void WriteMesh() { WriteStatic(); }
  TestOwner& Owner() { return owner; }
  plat::gfx::HeadlessDevice& Device() { return *device.Get(); }
};

const AcquireCase kAcquireCases[] = {
    {"LoadedTexture", [](ResourceUseTest&, CVideoManager& m) { return m.LoadTexture(kStaticTexture); }, 1,
     true},
    {"ReleasedTexture",
     [](ResourceUseTest&, CVideoManager& m) {
       const std::int32_t index = m.LoadTexture(kStaticTexture);
       m.GetResource(index)->Release();
       return index;
     },
     2, true},
    {"MissingTexture",
     [](ResourceUseTest&, CVideoManager& m) { return m.LoadTexture("../resources/textures/none.tga"); }, 1,
     false},
    {"TextureTheDeviceRefused",
     [](ResourceUseTest& t, CVideoManager& m) {
       static_cast<AcquireResourceTest&>(t).Device().FailNext(GfxCall::CreateTexture,
                                                              GfxResult::OutOfVideoMemory);
       return m.LoadTexture(kStaticTexture);
     },
     1, false},
    {"LoadedStaticMesh",
     [](ResourceUseTest& t, CVideoManager& m) {
       auto& test = static_cast<AcquireResourceTest&>(t);
       test.WriteMesh();
       return m.LoadMesh(test.Owner(), kStaticMesh, false);
     },
     1, false},
    {"MinusOne", [](ResourceUseTest&, CVideoManager&) { return -1; }, 0, false},
    {"MinusTwo", [](ResourceUseTest&, CVideoManager&) { return -2; }, 0, false},
    {"PastTheTable", [](ResourceUseTest&, CVideoManager& m) { return m.ResourceCount(); }, 0, false},
};

TEST_P(AcquireResourceTest, AddsAUseOnlyWhenItLoadsAgain) {
  const AcquireCase& c = GetParam();
  ClearNotedUnusableFiles();
  const std::int32_t index = c.prepare(*this, manager);
  const std::int32_t count = manager.ResourceCount();
  const std::uint32_t bufferBytes = manager.BufferBytes();
  std::vector<std::int32_t> usesBefore;
  for (std::int32_t i = 0; i < count; ++i) {
    usesBefore.push_back(manager.GetResource(i)->useCount);
  }
  for (int frame = 0; frame < 3; ++frame) {
    manager.AcquireResource(index);
  }

  EXPECT_EQ(manager.ResourceCount(), count);
  EXPECT_EQ(manager.BufferBytes(), bufferBytes) << "no buffers made again";
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t expected = i == index ? c.usesAfter : usesBefore[static_cast<std::size_t>(i)];
    EXPECT_EQ(manager.GetResource(i)->useCount, expected) << manager.GetResource(i)->FileName();
  }
  if (manager.GetResource(index) != nullptr &&
      manager.GetResource(index)->Kind() == VideoResourceKind::Texture) {
    EXPECT_EQ(manager.GetResourceObject(index) != nullptr, c.object);
  }
  ClearNotedUnusableFiles();
}

INSTANTIATE_TEST_SUITE_P(Resources, AcquireResourceTest, ::testing::ValuesIn(kAcquireCases),
                         [](const ::testing::TestParamInfo<AcquireCase>& info) { return info.param.name; });

// An object may dress the mesh it loaded in a texture and an effect of its own choice
// (the price board, the flashing exit sign, the retiree's straw, the level's pieces);
// the mesh then draws with them and gives them back when it is released.
struct DressCase {
  const char* name;
  bool skinned;
};

void PrintTo(const DressCase& c, std::ostream* out) {
  *out << c.name;
}

class MeshDressTest : public ResourceUseTest, public ::testing::WithParamInterface<DressCase> {};

const DressCase kDressCases[] = {{"StaticMesh", false}, {"SkinnedMesh", true}};

TEST_P(MeshDressTest, DrawsWithWhatItWasGivenAndGivesItBack) {
  std::int32_t mesh = -1;
  if (GetParam().skinned) {
    WriteSkinned();
    mesh = manager.LoadAnimation(owner, kSkinnedMesh, 0, -1);
  } else {
    WriteStatic();
    mesh = manager.LoadMesh(owner, kStaticMesh, false);
  }
  ASSERT_GT(mesh, 0);
  Write("resources/textures/dress.png", TinyTga());
  const std::int32_t texture = manager.LoadTexture("../resources/textures/dress.png");
  const std::int32_t shader = manager.LoadShader("../resources/shaders/StaticObjectDiffuse.fx");
  manager.SetMeshTexture(mesh, texture);
  manager.SetMeshShader(mesh, shader);

  const IVideoResource* resource = manager.GetResource(mesh);
  const auto dressedIn = [&] {
    if (GetParam().skinned) {
      const auto* skinned = static_cast<const CGPUAnimatedMesh*>(resource);
      return std::pair(skinned->textureIndex, skinned->shaderIndex);
    }
    const auto* plain = static_cast<const CGPUMesh*>(resource);
    return std::pair(plain->textureIndex, plain->shaderIndex);
  };
  EXPECT_EQ(dressedIn(), std::pair(texture, shader));
  EXPECT_EQ(manager.GetResource(texture)->useCount, 1) << "setting it takes no use";

  manager.ReleaseAllResources();
  EXPECT_EQ(manager.GetResource(texture)->useCount, 0);
  EXPECT_EQ(manager.GetResource(shader)->useCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshDressTest, ::testing::ValuesIn(kDressCases),
                         [](const ::testing::TestParamInfo<DressCase>& info) { return info.param.name; });

// Only a mesh can be dressed: an index of another kind or outside the table changes
// nothing.
TEST_F(ResourceUseTest, OnlyAMeshIsDressed) {
  const std::int32_t texture = manager.LoadTexture(kStaticTexture);
  const std::int32_t shader = manager.LoadShader(kStaticShader);
  for (const std::int32_t index : {-2, -1, texture, shader, manager.ResourceCount(), 1 << 30}) {
    SCOPED_TRACE(index);
    manager.SetMeshTexture(index, texture);
    manager.SetMeshShader(index, shader);
    EXPECT_EQ(manager.ResourceCount(), 3);
    EXPECT_EQ(manager.GetResource(texture)->useCount, 1);
    EXPECT_EQ(manager.GetResource(shader)->useCount, 1);
    EXPECT_NE(manager.GetResourceObject(texture), nullptr);
  }
}

} // namespace
} // namespace quill::test
