#include "engine/base/CMemoryPool.h"
#include "engine/objects/CAnimationController.h"
#include "engine/objects/CAnimationInstance.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/SkinnedMeshFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

// The palette and the game's joint carriers take the pose as it is.
void RequireFinite(const std::vector<CAnimationFrame>& pose) {
  for (const CAnimationFrame& node : pose) {
    if (!node.combined.IsFinite()) {
      __builtin_trap();
    }
  }
}

// The skinned effects draw each vertex by its weights, which must add up to one.
void RequireWholeWeights(const std::vector<SkinnedMeshVertex>& vertices) {
  for (const SkinnedMeshVertex& v : vertices) {
    const double sum = double{v.boneWeights[0]} + v.boneWeights[1] + v.boneWeights[2] + v.boneWeights[3];
    if (!(std::abs(sum - 1.0) <= 1e-3)) {
      __builtin_trap();
    }
  }
}

} // namespace

// Reads the file and, when it is accepted, plays its clip: the keyframes and the
// hierarchy built from outside data must hold up too, and every pose be finite, the
// clip's own and that of a controller fading the clip into itself from another time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SkinnedMeshData mesh;
  std::string error;
  if (!ReadSkinnedMesh(std::span<const std::uint8_t>(data, size), mesh, error)) {
    return 0;
  }
  RequireWholeWeights(mesh.vertices);
  CAnimationClip clip;
  clip.Build(mesh);
  CAnimationInstance instance;
  instance.SetClip(&clip);
  CMatrix world;
  world.SetIdentity();
  for (const double time : {0.0, 0.3, 1e6, -2.5}) {
    instance.time = time;
    instance.WrapTime();
    instance.Sample(world);
    RequireFinite(instance.nodes);
  }

  // The controller's two playing instances come from the game's pool.
  static const bool pool = CMemoryPool::GetInstance()->Init();
  (void)pool;
  constexpr float kEndless = std::numeric_limits<float>::infinity();
  CAnimationController controller;
  controller.Init(&clip);
  controller.Update(0.3f, world);
  controller.BlendTo(0.5f, &clip);
  for (const float step : {0.0f, 0.125f, -0.7f, 0.25f, 3e38f}) {
    controller.Update(step, world);
    RequireFinite(controller.Output());
  }
  controller.BlendTo(kEndless, &clip);
  for (const float step : {0.2f, 3e38f, 3e38f}) {
    controller.Update(step, world);
    RequireFinite(controller.Output());
  }
  return 0;
}
