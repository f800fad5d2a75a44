// A node's positioning and state groups read from the tail of a node-base record
// into a small test sound, alone or under a container with a path of its own. A record
// that reads is then played the way the engine plays it: its positioning found and
// copied, its pan driven and scaled by the attenuation's radius, its path (or the one it
// inherits) run for a few dozen buffers with a pause, its groups moved through every
// state with transitions stepping, its state values gathered. Releasing the node must
// leave the index, the states and the groups as they were.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/sound/NodePositioningStatesFuzzInput.h"
#include "platform/system/ByteReader.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndPath.h"
#include "sound/hierarchy/ISndPathUser.h"
#include "sound/hierarchy/SndPositioningParams.h"

namespace {

using namespace quill::fuzz;
using quill::tools::SndTestSound;

constexpr uint32_t kBuffers = 48;

class Listener final : public ISndPathUser {
public:
  void SetPathPosition(const SndVector& position) override {
    last = position;
    ++told;
  }
  SndVector last;
  uint32_t told = 0;
};

void RunPath(PositioningStatesServices& services, SndTestSound& sound, uint32_t& tick) {
  SndPathState* const saved = sound.GetPathState();
  CSndParameterNode* owner = &sound;
  while (owner != nullptr && !owner->HasPositioning()) {
    owner = static_cast<CSndParameterNode*>(owner->GetParentNode());
  }
  if (owner == nullptr || saved == nullptr) {
    return;
  }
  for (int play = 0; play < 2; ++play) {
    CSndPath* const path = services.paths.AddPathToList();
    if (path == nullptr) {
      __builtin_trap(); // every path of the last input went with its user
    }
    Listener listener;
    (void)services.paths.AddPathUser(path, &listener);
    if (owner->SetPathPlayList(path) == SND_Success) {
      (void)services.paths.Start(path, saved);
      for (uint32_t i = 0; i < kBuffers; ++i) {
        if (i == 10) {
          (void)services.paths.Pause(path);
        }
        if (i == 14) {
          (void)services.paths.Resume(path);
        }
        services.paths.ProcessPathsList(++tick);
      }
    }
    if (services.paths.RemovePathUser(path, &listener) != SND_Success || services.paths.GetCount() != 0) {
      __builtin_trap(); // the last user takes its path along
    }
  }
}

void Exercise(PositioningStatesServices& services, SndTestSound& sound) {
  SndPositioningParams* copy = nullptr;
  SndPositionRTPCValues values;
  bool fromRTPC = false;
  if (sound.GetPositioningParams(copy, nullptr, false, values, fromRTPC) != SND_Success) {
    __builtin_trap(); // the pool has room for a copy
  }
  SndDelete(g_DefaultPoolId, copy);
  (void)g_pRTPCMgr->SetRTPCInternal(kPositioningStatesPanRTPC, 70.0f, nullptr);
  (void)sound.GetPositioningRTPCValues(nullptr, values);
  float radius = -1.0f;
  if (!sound.GetMaxRadius(radius) && radius != 0.0f) {
    __builtin_trap(); // no radius reads as 0
  }

  uint32_t tick = 0;
  RunPath(services, sound, tick);

  // Every group through each of its states and one it does not map, with and without
  // the group's transition time, then halfway through a transition the states go.
  for (const uint32_t group : kPositioningStatesGroups) {
    for (const uint32_t state : {1u, 2u, 7u, 9u, 0u}) {
      g_pStateMgr->SetStateInternal(group, state, state == 2, false);
      for (int i = 0; i < 2; ++i) {
        services.transitions.ProcessTransitionsList(++tick);
      }
      SndAudioParams params;
      sound.GetAudioParameters(params, kSndAudioParamAll, nullptr, nullptr, nullptr, false);
    }
    g_pStateMgr->SetStateInternal(group, 2, false, false);
  }
  SndPoolArray<uint32_t> types;
  (void)sound.GetStateSyncTypes(kPositioningStatesGroups[1], types);
  sound.PauseTransitions(true);
  services.transitions.ProcessTransitionsList(++tick);
  sound.PauseTransitions(false);
  sound.SetUseState(false);
  sound.SetUseState(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PositioningStatesServices services;
  static const std::vector<uint8_t> fullTail = PositioningStatesFullTail();
  const std::vector<uint8_t> record = PositioningStatesRecord(std::span<const uint8_t>(data, size), fullTail);
  if (record.empty()) {
    return 0;
  }
  SndTestSound* const sound = SndTestSound::Create(kPositioningStatesSound);
  if (sound == nullptr) {
    return 0;
  }
  plat::ByteReader reader(record.data(), record.size());
  if (sound->SetNodeBaseParams(reader, false, false) == SND_Success) {
    Exercise(services, *sound);
  }
  if (sound->Release() != 0 || services.parent->children.size() != 0 || services.parent->IsActive() ||
      services.engine.index.GetTable(SndIndexTable::AudioNodes).GetCount() != services.nodesAtStart) {
    __builtin_trap(); // the node outlived its release, or left something of it behind
  }
  // The states the node mapped are its no more; its transitions step into nothing.
  for (const auto* state : services.states) {
    auto* const held = const_cast<quill::tools::SndTestState*>(state);
    if (held->AddRef() != 2) {
      __builtin_trap();
    }
    held->Release();
  }
  for (const uint32_t group : kPositioningStatesGroups) {
    g_pStateMgr->SetStateInternal(group, 1, false, false);
  }
  for (uint32_t tick = 0; tick < 4; ++tick) {
    services.transitions.ProcessTransitionsList(1000 + tick);
  }
  return 0;
}
