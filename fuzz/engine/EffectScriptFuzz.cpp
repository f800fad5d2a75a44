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
#include "platform/system/MessageBox.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A script file kept for the whole run, in memory: the effects load their scripts by
// path, and a file on disk, opened and written again for each of the ten loads of an
// input, cost more than everything else the input did. The file has no name in any
// folder; it is reached through the process's own descriptor link, and goes when the
// run ends, however it ends.
class ScriptFile {
public:
  explicit ScriptFile(const char* name) : fd_(memfd_create(name, 0)) {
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

template <class Effect>
void RunBoth(const std::string& plainPath, ScriptFile& typedScript, std::string_view input,
             const char* type) {
  Run<Effect>(plainPath);
  std::string typed = std::string("[EFFECT PROPERTIES]\nEffectType=") + type + "\n";
  typed.append(input);
  Run<Effect>(typedScript.Write(typed));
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
  static ScriptFile plainScript("quill-effect-fuzz");
  static ScriptFile typedScript("quill-effect-fuzz-typed");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string& plain = plainScript.Write(input);
  RunBoth<CTestEffect>(plain, typedScript, input, "particle");
  RunBoth<CGeometryEffect>(plain, typedScript, input, "geometry");
  RunBoth<CFloorDecalEffect>(plain, typedScript, input, "decal");
  RunBoth<CThoughtBubbleEffect>(plain, typedScript, input, "thoughtbubble");
  RunBoth<CBillboardTextureEffect>(plain, typedScript, input, "billboard");
  GameServices::Install(before);
  // A script of another class shows its box on every input; kept, the records would
  // grow for the whole run, and every input would end with more blocks than it began
  // with, which sends libFuzzer looking for a leak each time.
  plat::ClearRecordedMessageBoxes();
  return 0;
}
