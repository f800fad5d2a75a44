// Reads the input as a visual effect's script into each of the five effect classes,
// once as it stands and once under a header that names the class's effect type (so the
// rest of the input is read as that class's keys), then runs a few updates of each
// effect. Whatever the script holds, loading and running stay within bounds.
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CBillboardTextureEffect.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CTestEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/render/CVideoManager.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// The script's file: one per process in the temporary folder, removed after each input.
const std::string& ScriptPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("quill-effect-fuzz-" + std::to_string(getpid()) + ".effect"))
          .string();
  return path;
}

template <class Effect> void Run(const std::string& path) {
  PoolPtr<Effect> effect = MakePooled<Effect>();
  if (!effect) {
    return;
  }
  effect->ReplaceRenderInstance(MakePooled<CRenderInstance>());
  effect->Load(path);
  for (const float dt : {0.0f, 0.016f, 0.5f, 3.0f}) {
    effect->Update(dt);
  }
}

// A plain write: the platform's own writes wait for the disk, which the runs need not.
void WriteScript(const std::string& path, const char* bytes, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(size));
}

template <class Effect> void RunBoth(std::span<const std::uint8_t> input, const char* type) {
  WriteScript(ScriptPath(), reinterpret_cast<const char*>(input.data()), input.size());
  Run<Effect>(ScriptPath());
  std::string typed = std::string("[EFFECT PROPERTIES]\nEffectType=") + type + "\n";
  typed.append(reinterpret_cast<const char*>(input.data()), input.size());
  WriteScript(ScriptPath(), typed.data(), typed.size());
  Run<Effect>(ScriptPath());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemoryPool::GetInstance()->Init();
  // A video manager (without a device) and a registry of this input's own.
  CVideoManager video;
  CObjectRegistry registry;
  GameServices services;
  services.video = &video;
  services.registry = &registry;
  const GameServices before = GameServices::Install(services);
  const std::span<const std::uint8_t> input(data, size);
  RunBoth<CTestEffect>(input, "particle");
  RunBoth<CGeometryEffect>(input, "geometry");
  RunBoth<CFloorDecalEffect>(input, "decal");
  RunBoth<CThoughtBubbleEffect>(input, "thoughtbubble");
  RunBoth<CBillboardTextureEffect>(input, "billboard");
  std::error_code ec;
  std::filesystem::remove(ScriptPath(), ec);
  GameServices::Install(before);
  return 0;
}
