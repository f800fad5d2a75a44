// Reads a visual effect's script into one of the five effect classes, as it stands or
// under a header that names the class's effect type (so the rest of the script is read
// as that class's keys), then runs a few updates of the effect and draws it after each,
// with no device to draw on. Whatever the script holds, loading and running stay within
// bounds.
// Input: EffectScriptFuzzInput.h.
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CBillboardTextureEffect.h"
#include "engine/effects/CEffectScript.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CTestEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/effects/GeometryNode.h"
#include "engine/effects/ParticleRecords.h"
#include "engine/math/CMatrix.h"
#include "engine/render/CVideoManager.h"
#include "fuzz/engine/EffectScriptFuzzInput.h"
#include "fuzz/support/MemoryFile.h"
#include "platform/system/MessageBox.h"
#include "platform/system/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace {

// An effect's work grows with the counts its script asks for: every particle type and
// geometry node is some forty key lookups, and every particle is spawned and moved each
// update. A count the game's pool has room for may be hundreds of thousands (one such
// script took half a minute, the fuzzer's time-out), yet past a few the same code only
// runs more times. So, as for the effects' parameter blocks, a script asking for more
// than twice what the seeds use, and no more than the pool holds, is read but its effect
// neither loaded nor run; a count past the pool's room still is, for its refusal.
constexpr std::uint32_t kMaxParticleTypes = 8;
constexpr std::uint32_t kMaxParticles = 128;
constexpr std::uint32_t kMaxGeometryNodes = 8;

bool CountWorthRunning(const plat::ProfileDocument& script, const char* section, const char* key,
                       std::uint32_t most, std::uint64_t recordSize) {
  // Read as the effects read their counts: a negative one is a very large one.
  const auto count = static_cast<std::uint32_t>(script.GetInt(section, key, 0));
  return count <= most || !EffectCountFits(count, recordSize);
}

bool WorthRunning(std::uint32_t effectClass, const std::string& text) {
  if (effectClass != 0 && effectClass != 1) {
    return true; // no counts
  }
  const plat::ProfileDocument script = plat::ProfileDocument::Parse(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (effectClass == 1) {
    return CountWorthRunning(script, "GEOMETRY", "NumNodes", kMaxGeometryNodes, sizeof(GeometryNode));
  }
  return CountWorthRunning(script, "PARTICLE SPAWNER", "ParticleTypes", kMaxParticleTypes,
                           sizeof(ParticleType)) &&
         CountWorthRunning(script, "PARTICLE SPAWNER", "MaxParticles", kMaxParticles, sizeof(Particle));
}

template <class Effect> void Run(const std::string& path) {
  PoolPtr<Effect> effect = MakePooled<Effect>();
  if (!effect) {
    return;
  }
  effect->ReplaceRenderInstance(MakePooled<CRenderInstance>());
  effect->Load(path);
  // Drawing works out the effect's matrices before it finds no device to draw on.
  CMatrix camera;
  camera.SetIdentity();
  effect->SetMatrices(camera, camera);
  for (const float dt : {0.0f, 0.016f, 0.5f, 3.0f}) {
    effect->Update(dt);
    effect->Render();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  // The effects load their scripts by path.
  static quill::fuzz::MemoryFile script{"quill-effect-fuzz"};
  const std::uint32_t effectClass = quill::fuzz::EffectScriptFuzzClass(data[0]);
  std::string text = quill::fuzz::EffectScriptFuzzIsTyped(data[0])
                         ? quill::fuzz::EffectScriptFuzzHeader(effectClass)
                         : std::string();
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!WorthRunning(effectClass, text)) {
    return 0;
  }
  const std::string& path = script.Write(text);

  CMemoryPool::GetInstance()->Init();
  // A video manager (without a device) and a registry of this input's own.
  CVideoManager video;
  CObjectRegistry registry;
  GameServices services;
  services.video = &video;
  services.registry = &registry;
  const GameServices before = GameServices::Install(services);
  switch (effectClass) {
  case 0:
    Run<CTestEffect>(path);
    break;
  case 1:
    Run<CGeometryEffect>(path);
    break;
  case 2:
    Run<CFloorDecalEffect>(path);
    break;
  case 3:
    Run<CThoughtBubbleEffect>(path);
    break;
  default:
    Run<CBillboardTextureEffect>(path);
    break;
  }
  GameServices::Install(before);
  // A script of another type shows its box; kept, the records would grow for the whole
  // run, and every such input would end with more blocks than it began with, which sends
  // libFuzzer looking for a leak each time.
  plat::ClearRecordedMessageBoxes();
  return 0;
}
