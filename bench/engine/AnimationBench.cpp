// What a frame of skeletal animation costs: a cross-fading controller on a 60-joint
// chain, against the bare matrix products the same pose needs (three per joint, and
// one blend) in the same run.
#include "engine/base/CMemoryPool.h"
#include "engine/objects/CAnimationController.h"
#include "engine/render/CAnimationClip.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kJoints = 60;
constexpr int kKeyframes = 8;

std::unique_ptr<CAnimationClip> MakeChainClip(float step) {
  auto clip = std::make_unique<CAnimationClip>();
  clip->length = 2.0;
  clip->boneOffsets.resize(kJoints);
  for (CMatrix& offset : clip->boneOffsets) {
    offset.SetIdentity();
  }
  clip->jointNames.assign(kJoints, "joint");
  clip->keyframes.resize(kKeyframes);
  for (int k = 0; k < kKeyframes; ++k) {
    AnimationKeyframe& frame = clip->keyframes[static_cast<std::size_t>(k)];
    frame.start = k * (clip->length / kKeyframes);
    frame.duration = clip->length / kKeyframes;
    frame.nodes.resize(kJoints);
    for (int j = 0; j < kJoints; ++j) {
      frame.nodes[static_cast<std::size_t>(j)].local.RotateY(step * static_cast<float>(k));
      frame.nodes[static_cast<std::size_t>(j)].local.PostTranslate(0, 1, 0);
    }
  }
  auto& first = clip->keyframes.front().nodes;
  for (int j = 1; j < kJoints; ++j) {
    first[static_cast<std::size_t>(j)].parent = &first[static_cast<std::size_t>(j - 1)];
    first[static_cast<std::size_t>(j - 1)].children.push_back(&first[static_cast<std::size_t>(j)]);
  }
  return clip;
}

void BM_ReferenceMatrixProducts(benchmark::State& state) {
  CMatrix a;
  a.SetIdentity();
  a.RotateY(0.1f);
  CMatrix b(a);
  CMatrix out[kJoints];
  for (auto _ : state) {
    for (CMatrix& m : out) {
      plat::gfx::MatrixMultiply(&m, a, b);
      plat::gfx::MatrixMultiply(&m, m, b);
      plat::gfx::MatrixMultiply(&m, m, a);
      a.Lerp(m, 0.5f, m);
    }
    benchmark::DoNotOptimize(out);
  }
}

void BM_CrossFadingController(benchmark::State& state) {
  auto walk = MakeChainClip(0.1f);
  auto run = MakeChainClip(-0.2f);
  // The controller takes its instances from the game's pool, as in the game.
  CMemoryPool::GetInstance()->Init();
  CAnimationController controller;
  controller.Init(walk.get());
  CMatrix world;
  world.SetIdentity();
  world.Translate(3, 0, 4);
  for (auto _ : state) {
    // A fade that never ends, so every frame samples and blends both clips.
    if (!controller.Blending()) {
      controller.BlendTo(1e9f, controller.Current()->clip == walk.get() ? run.get() : walk.get());
    }
    controller.Update(1.0f / 60.0f, world);
    benchmark::DoNotOptimize(controller.Output().data());
  }
}

BENCHMARK(BM_ReferenceMatrixProducts);
BENCHMARK(BM_CrossFadingController);

} // namespace
