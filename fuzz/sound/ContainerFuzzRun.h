#pragma once
// What a container fuzz target keeps for the whole run: the engine, two sounds (31 and
// 32) a container's body can name as children, and two game objects to play for. A
// container made for one input is let go through LetGo, which traps on anything it
// leaves behind among them.

#include <cstdint>

#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/nodes/CSndParentNode.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndTestNodes.h"

namespace quill::fuzz {

constexpr SndUniqueID kFirstSound = 31;

struct ContainerFuzzRun {
  ContainerFuzzRun() {
    if (!engine.Ok()) {
      __builtin_trap();
    }
    for (SndUniqueID id : {kFirstSound, kFirstSound + 1}) {
      sounds[id - kFirstSound] = tools::SndTestSound::Create(id);
    }
    objects[0] = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 1u);
    objects[1] = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 2u);
    nodes = engine.IndexCount();
  }
  ~ContainerFuzzRun() {
    for (CSndRegisteredObj* object : objects) {
      object->Release();
    }
    for (tools::SndTestSound* sound : sounds) {
      sound->Release();
    }
  }
  ContainerFuzzRun(const ContainerFuzzRun&) = delete;
  ContainerFuzzRun& operator=(const ContainerFuzzRun&) = delete;

  // The container's children let it go with its last reference; no node beyond the
  // run's own stays in the index, and no sound keeps it as its parent.
  void LetGo(CSndParentNode& container) {
    container.RemoveAllChildren();
    if (container.Release() != 0) {
      __builtin_trap(); // the children let it go
    }
    if (engine.IndexCount() != nodes) {
      __builtin_trap(); // the item left something behind
    }
    for (tools::SndTestSound* sound : sounds) {
      if (sound->GetParentNode() != nullptr) {
        __builtin_trap();
      }
    }
  }

  tools::SndBankTestEngine engine;
  tools::SndTestSound* sounds[2] = {};
  CSndRegisteredObj* objects[2] = {};
  uint32_t nodes = 0;
};

} // namespace quill::fuzz
