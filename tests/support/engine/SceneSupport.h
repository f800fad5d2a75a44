#pragma once

// What the tests that draw a frame for real build their scenes of: a renderer on a
// device with everything its frame reads, meshes of known shape (a floor and boxes,
// static and skinned, written by the mesh writers of tools/formats), white lights, and
// the renderer's targets by name.
#include "support/engine/FakeGameServices.h"
#include "support/engine/FakeGameWorld.h"
#include "support/engine/ResourceTestSupport.h"
#include "support/engine/ScopedGameServices.h"
#include "support/platform/GfxTestSupport.h"

#include "engine/render/CLightRecord.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/FrameSource.h"
#include "engine/render/LightingFile.h"
#include "engine/render/RenderMaps.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/headless/HeadlessSurface.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/MebStaticWriter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace quill::test {

// A renderer started on a device (none: it draws nothing) of width x height, with a
// video manager, a camera looking from `eye` at `at` (a field of view of pi/4, planes 1
// and 2000), a game world and the maps its frame copies, installed as the game's
// services for as long as it lives.
class SceneRenderer {
public:
  SceneRenderer(plat::gfx::GfxDevice* device, std::uint32_t width, std::uint32_t height, plat::gfx::Vec3 eye,
                plat::gfx::Vec3 at)
      : width_(width), height_(height) {
    video.SetDevice(device);
    video.SetLocks(std::make_shared<plat::Mutex>(), std::make_shared<plat::Mutex>());
    GameServices services;
    services.video = &video;
    services.camera = &camera;
    services.world = &world;
    services.registry = GameServices::Installed().registry;
    services_ = std::make_unique<ScopedGameServices>(services);
    plat::gfx::MatrixLookAtLH(&camera.view, eye, at, plat::gfx::Vec3{0, 1, 0});
    camera.SetProjection(std::numbers::pi_v<float> / 4,
                         static_cast<float>(width) / static_cast<float>(height), 1.0f, 2000.0f);
    renderer.Init(device, nullptr, plat::gfx::test::WindowedParams(width, height));
  }
  ~SceneRenderer() {
    renderer.Shutdown();
    video.ReleaseAllResources();
    video.SetDevice(nullptr);
  }
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // A static record of the test's at the origin, its mesh loaded as a game object's
  // (or a level piece's).
  CRenderInstance& AddStatic(std::uint32_t id, const char* mesh, bool levelPiece = false) {
    TestOwner owner;
    auto& item = statics_.emplace_back(std::make_unique<CRenderInstance>());
    item->meshIndex = video.LoadMesh(owner, mesh, levelPiece);
    item->world.SetIdentity();
    staticMap[id] = item.get();
    return *item;
  }
  void Draw(int frames = 1) {
    FrameSource source;
    source.staticInstances = &staticMap;
    source.animatedInstances = &animatedMap;
    source.sprites = &spriteMap;
    source.texts = &textMap;
    source.width = static_cast<std::int32_t>(width_);
    source.height = static_cast<std::int32_t>(height_);
    for (int i = 0; i < frames; ++i) {
      renderer.DrawFrame(source);
    }
  }

  CVideoManager video;
  FakeCamera camera;
  FakeGameWorld world;
  RenderInstanceMap staticMap;
  AnimatedInstanceMap animatedMap;
  SpriteRecordMap spriteMap;
  TextRecordMap textMap;
  CRenderer renderer;

private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::unique_ptr<ScopedGameServices> services_;
  std::vector<std::unique_ptr<CRenderInstance>> statics_;
};

// A white light of the renderer's list, with the lighting file's effect for its type
// and a fall-off exponent of 1.
inline CLightRecord& AddWhiteLight(CRenderer& renderer, CVideoManager& video, std::int32_t type,
                                   float intensity, CVector3 position = {}) {
  auto light = std::make_unique<CLightRecord>();
  light->type = type;
  light->effect = video.LoadShader(type == CLightRecord::kPoint ? kPointLightEffect : kAmbientLightEffect);
  light->red = light->green = light->blue = 1.0f;
  light->intensity = intensity;
  light->position = position;
  light->attenuationExponent = 1;
  CLightRecord& record = *light;
  renderer.Deferred().AppendLight(std::move(light));
  return record;
}

// The renderer's targets by surface number, as the expectations name them: "back",
// "gbufferA", "gbufferB", "depth", "mask1" to "mask3", "shadow", "blur", "map0", "map1".
inline std::map<std::uint32_t, std::string> RendererTargetNames(const CRenderTargets& t) {
  const auto id = [](plat::gfx::GfxSurface* surface) {
    const auto* headless = dynamic_cast<plat::gfx::HeadlessSurface*>(surface);
    return headless != nullptr ? headless->Id() : 0u;
  };
  std::map<std::uint32_t, std::string> names = {
      {id(t.BackBuffer()), "back"},
      {id(t.Surface(RenderTargetId::GBufferA)), "gbufferA"},
      {id(t.Surface(RenderTargetId::GBufferB)), "gbufferB"},
      {id(t.Surface(RenderTargetId::DepthTarget)), "depth"},
      {id(t.Surface(RenderTargetId::OutlineMask1)), "mask1"},
      {id(t.Surface(RenderTargetId::OutlineMask2)), "mask2"},
      {id(t.Surface(RenderTargetId::OutlineMask3)), "mask3"},
      {id(t.Surface(RenderTargetId::ShadowBuffer)), "shadow"},
      {id(t.Surface(RenderTargetId::BlurBuffer)), "blur"},
      {id(t.Surface(RenderTargetId::ShadowMap0)), "map0"},
      {id(t.Surface(RenderTargetId::ShadowMap1)), "map1"},
  };
  names.erase(0);
  return names;
}

// A square of side 2 x half about (0, 0, 0) in the plane y = 0, facing up.
inline tools::StaticMeb Floor(float half) {
  tools::StaticMeb mesh;
  mesh.name = "floor";
  const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
  for (const auto& c : corners) {
    tools::StaticMeb::Vertex v;
    v.position[0] = c[0];
    v.position[2] = c[1];
    v.normal[1] = 1;
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 2, 3, 0};
  return mesh;
}

// Calls `corner` with each face's axis, its side (-1, 1), the face's four corners in
// turn (two coordinates of -1 or 1 along the two other axes) and their texture
// coordinates; the corners of a face go round it once.
template <class Corner> void ForEachBoxCorner(Corner&& corner) {
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (const float side : {-1.0f, 1.0f}) {
      for (const auto& c : corners) {
        corner(axis, side, c[0], c[1]);
      }
    }
  }
}

inline std::vector<std::uint32_t> BoxIndices() {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t face = 0; face < 6; ++face) {
    const std::uint32_t base = face * 4;
    indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
  }
  return indices;
}

// A cube of side 2 x half about the origin, each face with its own normal (its x
// stored negated, as static mesh files hold it), textured by `texturePaths`' first.
inline tools::StaticMeb Cube(float half, std::vector<std::string> texturePaths = {}) {
  tools::StaticMeb mesh;
  mesh.name = "cube";
  mesh.texturePaths = std::move(texturePaths);
  ForEachBoxCorner([&](int axis, float side, float u, float w) {
    tools::StaticMeb::Vertex v;
    v.position[axis] = side * half;
    v.position[(axis + 1) % 3] = u * half;
    v.position[(axis + 2) % 3] = w * half;
    v.normal[axis] = axis == 0 ? -side : side;
    v.uv0[0] = u * 0.5f + 0.5f;
    v.uv0[1] = w * 0.5f + 0.5f;
    mesh.vertices.push_back(v);
  });
  mesh.indices = BoxIndices();
  return mesh;
}

// The same cube as a skinned mesh (skinned files keep their normals as they are): the
// bottom corners hang on joint 0 alone, the top ones half on joint 0, half on joint 1.
inline tools::SkinnedMeb SkinnedCube(float half) {
  tools::SkinnedMeb mesh;
  mesh.name = "skinned cube";
  ForEachBoxCorner([&](int axis, float side, float u, float w) {
    tools::SkinnedMeb::Vertex v;
    v.position[axis] = side * half;
    v.position[(axis + 1) % 3] = u * half;
    v.position[(axis + 2) % 3] = w * half;
    v.normal[axis] = side;
    v.uv0[0] = u * 0.5f + 0.5f;
    v.uv0[1] = w * 0.5f + 0.5f;
    if (v.position[1] > 0.0f) {
      v.weights[0] = 0.5f;
      v.weights[1] = 0.5f;
      v.bones[1] = 1;
    }
    mesh.vertices.push_back(v);
  });
  mesh.indices = BoxIndices();
  mesh.joints.resize(2);
  mesh.joints[0].name = "root";
  mesh.joints[1].name = "top";
  mesh.joints[1].parent = 0;
  mesh.animationName = "still";
  mesh.tracks.push_back({0, {tools::SkinnedMeb::Key{}}});
  mesh.tracks.push_back({1, {tools::SkinnedMeb::Key{}}});
  return mesh;
}

} // namespace quill::test
