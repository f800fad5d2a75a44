#include "engine/objects/CAnimationInstance.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/SkinnedMeshFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Reads the file and, when it is accepted, plays its clip: the keyframes and the
// hierarchy built from outside data must hold up too, and every pose be finite.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SkinnedMeshData mesh;
  std::string error;
  if (!ReadSkinnedMesh(std::span<const std::uint8_t>(data, size), mesh, error)) {
    return 0;
  }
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
    // The palette and the game's joint carriers take the pose as it is.
    for (const CAnimationFrame& node : instance.nodes) {
      if (!node.combined.IsFinite()) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
