// Reads a visual effect's script into one of the five effect classes, as it stands or
// under a header that names the class's effect type (so the rest of the script is read
// as that class's keys), then runs a few updates of the effect. Whatever the script
// holds, loading and running stay within bounds.
// Input: EffectScriptFuzzInput.h.
#include "engine/base/CMemoryPool.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/effects/CBillboardTextureEffect.h"
#include "engine/effects/CFloorDecalEffect.h"
#include "engine/effects/CGeometryEffect.h"
#include "engine/effects/CTestEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"
#include "engine/render/CVideoManager.h"
#include "fuzz/engine/EffectScriptFuzzInput.h"
#include "platform/system/MessageBox.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The script's file, kept for the whole run in memory: the effects load their scripts by
// path, and a file on disk written for every input cost more than loading the effect.
// The file has no name in any folder; it is reached through the process's own
// descriptor link, and goes when the run ends, however it ends.
class ScriptFile {
public:
  ScriptFile() : fd_(memfd_create("quill-effect-fuzz", 0)) {
    if (fd_ < 0) {
      __builtin_trap();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }

  const std::string& Write(std::string_view text) {
    if (ftruncate(fd_, 0) != 0 ||
        pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      __builtin_trap();
    }
    return path_;
  }

private:
  int fd_;
  std::string path_;
};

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  static ScriptFile script;
  const std::uint32_t effectClass = quill::fuzz::EffectScriptFuzzClass(data[0]);
  std::string text = quill::fuzz::EffectScriptFuzzIsTyped(data[0])
                         ? quill::fuzz::EffectScriptFuzzHeader(effectClass)
                         : std::string();
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);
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
