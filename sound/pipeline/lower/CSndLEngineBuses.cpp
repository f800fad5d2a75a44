/*
 * Keeps the graph of buses that voices render into and folds it down to one output buffer per
 * audio buffer. All functions work on one static set of buses: a voice asks for a mixing bus,
 * which is made on demand with its parents, and its sends make environmental buses. After the
 * voices have rendered, MixDownAll carries each layer into the next and the master into the
 * output; ClearMaster and DestroyIdleBuses then tidy up. InitBuses must succeed first, as bus
 * creation and the mix-down do nothing without a master. Changes from the hierarchy arrive through
 * a small adapter that forwards to the static functions.
 */
#include "sound/pipeline/lower/CSndLEngine.h"

#include <bit>
#include <cstring>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/buses/ISndBusLowerEngine.h"

namespace {

constexpr uint32_t kAllSpeakers = 0x3F;
// Slots added to a bus list when it is full, passed to each Append.
constexpr uint32_t kGrowth = 8;

// InitBuses fills this and TermBuses empties it. A null master is the sign, tested by most
// operations, that no buses are up.
struct Buses {
  // Both lists live in the lower engine's pool, as the buses they list.
  SndPoolArray<CSndMixingBus*, g_LEngineDefaultPoolId> mixing;
  SndPoolArray<CSndEnvironmentalBus*, g_LEngineDefaultPoolId> environmental;
  CSndBusMix* master = nullptr;
  // One float per speaker of the output mask and frame of a buffer; written by the master's
  // mix-down.
  float* output = nullptr;
  // Speakers of the output, which bound the mask of every mixing bus except the feedback ones.
  uint32_t outputMask = 0;
  SndFxInstanceWalk voiceEffects = nullptr;
};

Buses s_buses;

// What the hierarchy's buses tell the lower engine.
class BusLowerEngine final : public ISndBusLowerEngine {
public:
  void SetBusVolume(SndUniqueID busID, float db) override { CSndLEngine::SetBusVolume(busID, db); }
  void SetBusLFE(SndUniqueID busID, float db) override { CSndLEngine::SetBusLFE(busID, db); }
  void AddBusVolume(SndUniqueID busID, float deltaDb) override { CSndLEngine::AddBusVolume(busID, deltaDb); }
  void AddBusLFE(SndUniqueID busID, float deltaDb) override { CSndLEngine::AddBusLFE(busID, deltaDb); }
  void SetMasterBusVolume(float db) override { CSndLEngine::SetMasterBusVolume(db); }
  void SetMasterBusLFE(float db) override { CSndLEngine::SetMasterBusLFE(db); }
  void AddMasterBusVolume(float deltaDb) override { CSndLEngine::AddMasterBusVolume(deltaDb); }
  void AddMasterBusLFE(float deltaDb) override { CSndLEngine::AddMasterBusLFE(deltaDb); }
  void BypassBusFX(SndUniqueID busID, uint32_t bits, uint32_t mask) override {
    CSndLEngine::BypassBusFX(busID, bits, mask);
  }
  void BypassMasterBusFX(uint32_t bits, uint32_t mask) override {
    CSndLEngine::BypassMasterBusFX(bits, mask);
  }
  // The effect's ID and kind are dropped: SetFx is handed the bus node and slot instead.
  void SetBusFX(SndUniqueID busID, uint32_t slot, SndUniqueID /*fxID*/, bool /*isShareSet*/) override {
    CSndLEngine::SetBusFX(busID, slot);
  }
  void SetMasterBusFX(uint32_t slot, SndUniqueID /*fxID*/, bool /*isShareSet*/) override {
    CSndLEngine::SetMasterBusFX(slot);
  }
};

BusLowerEngine s_busLowerEngine;

void BypassHook(SndUniqueID environmentID, bool bypass) {
  CSndLEngine::BypassEnvironment(environmentID, bypass);
}

// Frees the bus alone. Taking it off the list and detaching it from its parent are left to the
// caller.
void DestroyMixingBus(CSndMixingBus* bus) {
  SndDelete(g_LEngineDefaultPoolId, bus);
}

void DestroyEnvironmentalBus(CSndEnvironmentalBus* bus) {
  SndDelete(g_LEngineDefaultPoolId, bus);
}

// Matches by ID rather than by address, and is false for a bus without a node, so a caller may use
// GetBusNode() freely once this returned true.
bool IsNode(const CSndMixingBus& bus, SndUniqueID busID) {
  return bus.mix.GetBusNode() != nullptr && bus.mix.GetBusNode()->GetID() == busID;
}

// Whether the node's effect of the slot is that effect.
bool RunsEffect(CSndBus* node, uint32_t slot, const CSndFxBase* effect) {
  if (node == nullptr) {
    return false;
  }
  // GetFX hands over a reference with the effect, so it is released here; the comparison comes
  // first, while the object is surely alive.
  SndFxLookup lookup;
  node->GetFX(slot, lookup, nullptr);
  const bool same = lookup.effect == effect;
  if (lookup.effect != nullptr) {
    lookup.effect->Release();
  }
  return same;
}

// Several mixing buses can match one ID: a feedback bus beside the ordinary one, or a bus whose
// effects are not loaded beside its replacement. The environmental buses are therefore walked once
// after the loop and not at each match: with two matches, a change of -3 dB would otherwise lower
// them by 6 dB.
template <class Apply> void ForEachBusOf(SndUniqueID busID, Apply apply) {
  bool hostsEnvironments = false;
  for (uint32_t i = 0; i < s_buses.mixing.Count(); ++i) {
    CSndMixingBus& bus = *s_buses.mixing[i];
    if (IsNode(bus, busID)) {
      apply(bus.mix);
      hostsEnvironments = hostsEnvironments || bus.mix.GetBusNode()->HasSubmixFlag();
    }
  }
  // The bus that hosts the environmental sends passes its values on to them.
  if (hostsEnvironments) {
    for (uint32_t i = 0; i < s_buses.environmental.Count(); ++i) {
      apply(s_buses.environmental[i]->mix);
    }
  }
}

} // namespace

// Passes its own mix as the host, so a bus made for this send starts at the levels of the mixing
// bus the voice plays in.
ISndVoiceBus* CSndMixingBus::GetEnvironmentalBus(uint32_t envID) {
  return CSndLEngine::GetEnvironmentalBus(envID, &mix);
}

// Begins with TermBuses, so it may be called again for another layout, but that also clears the
// voice walk: SetVoiceEffectWalk has to come after it. The hooks are installed last, so a failure
// on the way installs none, and TermBuses frees whatever was allocated by then.
SNDRESULT CSndLEngine::InitBuses(uint32_t outputChannelMask) {
  TermBuses();
  s_buses.outputMask = outputChannelMask;
  s_buses.master = SndNew<CSndBusMix>(g_LEngineDefaultPoolId);
  if (s_buses.master == nullptr) {
    return SND_InsufficientMemory;
  }
  SNDRESULT result = s_buses.master->Init(nullptr, outputChannelMask, kSndBufferFrames);
  if (result != SND_Success) {
    return result;
  }
  // Four bytes per float sample: a stereo mask 0x3 has two bits set and needs 2 * kSndBufferFrames
  // * 4 bytes.
  const uint32_t bytes = static_cast<uint32_t>(std::popcount(outputChannelMask)) * kSndBufferFrames * 4;
  s_buses.output = static_cast<float*>(
      SND::MemoryMgr::Malign(g_LEngineDefaultPoolId, bytes, CSndBusMix::kBufferAlignment));
  if (s_buses.output == nullptr) {
    return SND_InsufficientMemory;
  }
  std::memset(s_buses.output, 0, bytes);
  g_pBusLowerEngine = &s_busLowerEngine;
  if (g_pEnvironmentMgr != nullptr) {
    g_pEnvironmentMgr->SetLowerEngineBypassHook(&BypassHook);
  }
  g_pSndFxInstanceWalk = &CSndLEngine::ForEachEffectOfFx;
  return SND_Success;
}

// Harmless when nothing was set up, as InitBuses relies on. The two global pointers are cleared
// only if they still point here, and before any bus is destroyed, so that no call comes in to a
// bus that is gone.
void CSndLEngine::TermBuses() {
  if (g_pBusLowerEngine == &s_busLowerEngine) {
    g_pBusLowerEngine = nullptr;
  }
  if (g_pSndFxInstanceWalk == &CSndLEngine::ForEachEffectOfFx) {
    g_pSndFxInstanceWalk = nullptr;
  }
  s_buses.voiceEffects = nullptr;
  if (g_pEnvironmentMgr != nullptr) {
    g_pEnvironmentMgr->SetLowerEngineBypassHook(nullptr);
  }
  // From the last to the first, so children go before the parents they point to.
  for (uint32_t i = s_buses.mixing.Count(); i-- > 0;) {
    DestroyMixingBus(s_buses.mixing[i]);
  }
  s_buses.mixing.Term();
  for (uint32_t i = 0; i < s_buses.environmental.Count(); ++i) {
    DestroyEnvironmentalBus(s_buses.environmental[i]);
  }
  s_buses.environmental.Term();
  if (s_buses.output != nullptr) {
    SND::MemoryMgr::Falign(g_LEngineDefaultPoolId, s_buses.output);
    s_buses.output = nullptr;
  }
  SndDelete(g_LEngineDefaultPoolId, s_buses.master);
  s_buses.master = nullptr;
}

// Returns the existing bus of the node and kind, or makes one, calling itself first for the
// nearest ancestor that needs a submix. The master node comes with a reference that every path
// past the null check gives back. A bus whose effects are not loaded is passed over, so a second
// bus for the same node may be made beside it.
CSndMixingBus* CSndLEngine::GetMixingBus(CSndBus* busNode, bool feedback) {
  if (s_buses.master == nullptr) {
    return nullptr;
  }
  CSndBus* const masterNode = CSndBus::GetMasterBusAndAddRef();
  CSndBus* const node = busNode != nullptr ? busNode : masterNode;
  CSndMixingBus* made = nullptr;
  if (node == nullptr) {
    return nullptr;
  }
  for (uint32_t i = 0; i < s_buses.mixing.Count(); ++i) {
    CSndMixingBus* const bus = s_buses.mixing[i];
    // Motion voices keep a bus of their own on the same node: it never mixes down.
    if (IsNode(*bus, node->GetID()) && bus->feedback == feedback &&
        bus->mix.GetState() != SndBusMixState::EffectsNotLoaded) {
      if (masterNode != nullptr) {
        masterNode->Release();
      }
      return bus;
    }
  }
  // True for a null busNode as well as for the master node itself, since both end up at the same
  // node.
  const bool isMaster = node == masterNode;
  CSndMixingBus* parent = nullptr;
  // Tells two null parents apart: no ancestor needs a submix, and the bus goes straight to the
  // master, or the ancestor's bus could not be made, and this one is not made either.
  bool parentFailed = false;
  if (!isMaster) {
    for (auto* above = static_cast<CSndBus*>(node->GetParentNode()); above != nullptr;
         above = static_cast<CSndBus*>(above->GetParentNode())) {
      // Ancestors that need no submix are skipped; only the first that does becomes the parent,
      // and the recursion finds that one's own parent.
      if (above->NeedsSubmix()) {
        parent = GetMixingBus(above, feedback);
        parentFailed = parent == nullptr;
        break;
      }
    }
  }
  if (!parentFailed) {
    const uint32_t nodeMask = node->GetChannelMask() != 0 ? node->GetChannelMask() : kAllSpeakers;
    const uint32_t below =
        s_buses.outputMask & (parent != nullptr ? parent->mix.GetChannelMask() : kAllSpeakers);
    // A bus whose speakers are none of those below it (a centre or rear bus on a stereo
    // output) would have no channel at all, and every voice on it would be dropped: it
    // mixes in the layout below it instead.
    const uint32_t own = below & nodeMask;
    // On a stereo output (0x3) with no parent, a node mask of 0x4 gives own = 0, so the bus takes
    // 0x3. On an output of 0x3F a node mask of 0x3 is kept as it is. A feedback bus ignores the
    // output's layout and has a single frame.
    const uint32_t mask = feedback ? 0x4u : (own != 0 ? own : below);
    made = SndNew<CSndMixingBus>(g_LEngineDefaultPoolId);
    // The parent was appended during the recursion above, so it stands before its child in the
    // list. The mix-down relies on that order.
    if (made != nullptr && (made->mix.Init(node, mask, feedback ? 1 : kSndBufferFrames) != SND_Success ||
                            !s_buses.mixing.Append(made, kGrowth))) {
      DestroyMixingBus(made);
      made = nullptr;
    }
  }
  if (made != nullptr) {
    made->feedback = feedback;
    if (!feedback && parent != nullptr) {
      parent->mix.UpdateVolumes();
      // Reached by a bus that has no parent to mix into. A master that already holds data keeps
      // its levels, so a bus made then does not change them under what was mixed.
      made->parent = parent;
    } else if (s_buses.master->GetState() != SndBusMixState::HasData && masterNode != nullptr) {
      // The master's own volume applies here only when it mixes by itself; otherwise
      // the voices carry it already.
      if (masterNode->NeedsSubmix()) {
        s_buses.master->SetVolumeDb(masterNode->GetAccumulatedVolume(0));
        s_buses.master->SetLfeDb(masterNode->GetAccumulatedLfe(0));
      } else {
        s_buses.master->SetVolumeDb(0.0f);
        s_buses.master->SetLfeDb(0.0f);
      }
    }
    // The bus keyed on the master node gets neither levels nor effects of its own: those belong to
    // the separate master bus, and would otherwise be applied twice.
    if (!isMaster) {
      // Its own levels; a voice's connection counts itself.
      made->mix.UpdateVolumes();
      made->mix.Detach();
      // A bus that hosts the environmental sends has no effects loaded here.
      if (!node->HasSubmixFlag()) {
        made->mix.LoadAllFx(0);
      }
    }
  }
  if (masterNode != nullptr) {
    masterNode->Release();
  }
  return made;
}

// An output bus with no mixing bus on its route yields null, which GetMixingBus takes as the
// master node.
CSndMixingBus* CSndLEngine::GetVoiceMixingBus(CSndBus* outputBus, bool feedback) {
  CSndParameterNodeBase* const mixing = outputBus != nullptr ? outputBus->GetMixingBus() : nullptr;
  return GetMixingBus(static_cast<CSndBus*>(mixing), feedback);
}

// The host matters only when the bus is made: one that exists is returned as it is, whichever host
// asks. ID 0 stands for no environment and gives null.
CSndEnvironmentalBus* CSndLEngine::GetEnvironmentalBus(SndUniqueID environmentID, const CSndBusMix* host) {
  for (uint32_t i = 0; i < s_buses.environmental.Count(); ++i) {
    if (s_buses.environmental[i]->environmentID == environmentID) {
      return s_buses.environmental[i];
    }
  }
  if (s_buses.master == nullptr || environmentID == 0) {
    return nullptr;
  }
  auto* const bus = SndNew<CSndEnvironmentalBus>(g_LEngineDefaultPoolId);
  if (bus == nullptr) {
    return nullptr;
  }
  bus->environmentID = environmentID;
  if (bus->mix.Init(nullptr, s_buses.outputMask, kSndBufferFrames) != SND_Success ||
      !s_buses.environmental.Append(bus, kGrowth)) {
    DestroyEnvironmentalBus(bus);
    return nullptr;
  }
  bus->mix.SetState(SndBusMixState::NoData);
  bus->mix.LoadAllFx(environmentID);
  if (g_pEnvironmentMgr != nullptr) {
    // Bit 0 is slot 0, the one BypassEnvironment switches. Asking the manager here covers a bypass
    // set before the bus existed, which the hook had no bus to apply to.
    bus->mix.SetFxBypass(g_pEnvironmentMgr->IsBypassed(environmentID) ? 1u : 0u, 1u);
  }
  bus->mix.UpdateVolumes();
  if (host != nullptr) {
    // The host's volume changes reach its environmental buses as they come; one made
    // later starts where the host stands, or its wet path would ignore the host's volume
    // until the next change and then jump to it.
    bus->mix.ResetVolumeDb(host->GetVolumeDb());
    bus->mix.ResetLfeDb(host->GetLfeDb());
    // Likewise its bypass of every effect.
    bus->mix.SetFxBypass((host->GetBypassAll() & CSndBusMix::kBypassNow) != 0 ? 0x10u : 0u, 0x10u);
  }
  bus->mix.Detach();
  return bus;
}

bool CSndLEngine::MixDownAll() {
  if (s_buses.master == nullptr) {
    return false;
  }
  // Every voice has rendered, and sent, before the first mix-down: the environmental
  // buses go down once, at the first bus that hosts the sends. A second host would run
  // their effects again on the silence left by the first, and then find them empty and
  // destroy them, so that an environment under two hosts lost its effect's state every
  // buffer.
  bool environmentsMixed = false;
  // Children stand after their parents, so walking backwards brings a parent's input together
  // before the parent itself goes down. With master-level A at 0 and its child B at 1, B mixes
  // into A, then A into the master.
  for (uint32_t i = s_buses.mixing.Count(); i-- > 0;) {
    CSndMixingBus& bus = *s_buses.mixing[i];
    // Motion data has no place in the audio mix.
    if (bus.feedback) {
      continue;
    }
    CSndBusMix& target = bus.parent != nullptr ? bus.parent->mix : *s_buses.master;
    bus.mix.MixDown(target);
    if (environmentsMixed || bus.mix.GetBusNode() == nullptr || !bus.mix.GetBusNode()->HasSubmixFlag()) {
      continue;
    }
    environmentsMixed = true;
    // Counting down lets the loop erase entry e without disturbing the lower ones still to be
    // visited.
    for (uint32_t e = s_buses.environmental.Count(); e-- > 0;) {
      CSndEnvironmentalBus* const env = s_buses.environmental[e];
      // The game may set an environment's volumes while voices send to it: the bus
      // takes them at every mix-down, not only when it was made, and ramps to them.
      if (g_pEnvironmentMgr != nullptr) {
        env->mix.SetEnvironmentValues(g_pEnvironmentMgr->GetEnvironmentParams(env->environmentID));
      }
      // Goes to the host's target, not into the host, so the host's volume does not touch the wet
      // signal on the way. That is why ForEachBusOf hands the host's changes to these buses too.
      env->mix.MixDown(target);
      if (env->mix.GetState() != SndBusMixState::HasData) {
        // Sent nothing in this buffer: it goes.
        s_buses.environmental.Erase(e);
        DestroyEnvironmentalBus(env);
      }
    }
  }
  // Runs even when there was no mixing bus; the result tells whether the output is worth playing.
  return s_buses.master->MasterMixDown(s_buses.output);
}

void CSndLEngine::ClearMaster() {
  if (s_buses.master != nullptr) {
    s_buses.master->Clear();
  }
}

// A bus stays while it holds data, while voices or child buses are attached, or while it hosts the
// sends. Walking backwards, a child that goes detaches from its parent before the parent is looked
// at, so an idle chain can go in a single call.
void CSndLEngine::DestroyIdleBuses() {
  for (uint32_t i = s_buses.mixing.Count(); i-- > 0;) {
    CSndMixingBus* const bus = s_buses.mixing[i];
    const CSndBus* const node = bus->mix.GetBusNode();
    // The environmental buses are mixed down, and destroyed when silent, only when MixDownAll
    // meets a host. Were the host to go first, they would be left with nobody to do either.
    const bool hostsSends = node != nullptr && node->HasSubmixFlag() && s_buses.environmental.Count() != 0;
    if (bus->mix.GetState() == SndBusMixState::HasData || bus->mix.GetAttachedCount() != 0 || hostsSends) {
      continue;
    }
    if (bus->parent != nullptr) {
      bus->parent->mix.Detach();
    }
    s_buses.mixing.Erase(i);
    DestroyMixingBus(bus);
  }
}

void CSndLEngine::SetBusVolume(SndUniqueID busID, float db) {
  ForEachBusOf(busID, [db](CSndBusMix& mix) { mix.SetVolumeDb(db); });
}

// The change is added to each bus's own current value: one at -6 dB given -3 dB goes to -9 dB,
// whatever the others stand at.
void CSndLEngine::AddBusVolume(SndUniqueID busID, float deltaDb) {
  ForEachBusOf(busID, [deltaDb](CSndBusMix& mix) { mix.SetVolumeDb(mix.GetVolumeDb() + deltaDb); });
}

void CSndLEngine::SetBusLFE(SndUniqueID busID, float db) {
  ForEachBusOf(busID, [db](CSndBusMix& mix) { mix.SetLfeDb(db); });
}

void CSndLEngine::AddBusLFE(SndUniqueID busID, float deltaDb) {
  ForEachBusOf(busID, [deltaDb](CSndBusMix& mix) { mix.SetLfeDb(mix.GetLfeDb() + deltaDb); });
}

void CSndLEngine::BypassBusFX(SndUniqueID busID, uint32_t bits, uint32_t mask) {
  ForEachBusOf(busID, [bits, mask](CSndBusMix& mix) { mix.SetFxBypass(bits, mask); });
}

// Environmental buses are left out, unlike in the volume and bypass calls: their effects come from
// the environment's ID and not from the node that hosts them. A slot of kNumSlots or more is
// ignored.
void CSndLEngine::SetBusFX(SndUniqueID busID, uint32_t slot) {
  if (slot >= CSndBusMix::kNumSlots) {
    return;
  }
  for (uint32_t i = 0; i < s_buses.mixing.Count(); ++i) {
    CSndMixingBus& bus = *s_buses.mixing[i];
    // A bus on its way out keeps what it has.
    if (IsNode(bus, busID) && bus.mix.GetState() != SndBusMixState::EffectsNotLoaded) {
      static_cast<void>(bus.mix.SetFx(bus.mix.GetBusNode(), slot, 0));
    }
  }
}

void CSndLEngine::SetMasterBusVolume(float db) {
  if (s_buses.master != nullptr) {
    s_buses.master->SetVolumeDb(db);
  }
}

void CSndLEngine::AddMasterBusVolume(float deltaDb) {
  if (s_buses.master != nullptr) {
    s_buses.master->SetVolumeDb(s_buses.master->GetVolumeDb() + deltaDb);
  }
}

void CSndLEngine::SetMasterBusLFE(float db) {
  if (s_buses.master != nullptr) {
    s_buses.master->SetLfeDb(db);
  }
}

void CSndLEngine::AddMasterBusLFE(float deltaDb) {
  if (s_buses.master != nullptr) {
    s_buses.master->SetLfeDb(s_buses.master->GetLfeDb() + deltaDb);
  }
}

void CSndLEngine::BypassMasterBusFX(uint32_t bits, uint32_t mask) {
  if (s_buses.master != nullptr) {
    s_buses.master->SetFxBypass(bits, mask);
  }
}

void CSndLEngine::SetMasterBusFX(uint32_t slot) {
  if (s_buses.master != nullptr && slot < CSndBusMix::kNumSlots) {
    // The master bus is set up with no node, so null is passed here as it was to its Init.
    static_cast<void>(s_buses.master->SetFx(nullptr, slot, 0));
  }
}

// Only changes a bus that exists; one made later asks the environments manager for its bypass.
void CSndLEngine::BypassEnvironment(SndUniqueID environmentID, bool bypass) {
  for (uint32_t i = 0; i < s_buses.environmental.Count(); ++i) {
    if (s_buses.environmental[i]->environmentID == environmentID) {
      s_buses.environmental[i]->mix.SetFxBypass(bypass ? 1u : 0u, 1u);
    }
  }
}

// Slots hold no link back to their effect object, so each loaded slot is matched by asking the bus
// node what it has there. Callbacks for buses get a null second argument, as no single game object
// stands behind a bus. Without a master the voices are not walked either.
void CSndLEngine::ForEachEffectOfFx(CSndFxBase* effect, SndFxInstanceCallback callback, void* cookie) {
  if (effect == nullptr || callback == nullptr || s_buses.master == nullptr) {
    return;
  }
  CSndBus* const masterNode = CSndBus::GetMasterBusAndAddRef();
  for (uint32_t slot = 0; slot < CSndBusMix::kNumSlots; ++slot) {
    const CSndBusMix::FxSlot& fx = s_buses.master->GetSlot(slot);
    if (fx.plugin != nullptr && RunsEffect(masterNode, slot, effect)) {
      callback(fx.params, nullptr, cookie);
    }
  }
  if (masterNode != nullptr) {
    masterNode->Release();
  }
  for (uint32_t i = 0; i < s_buses.mixing.Count(); ++i) {
    const CSndBusMix& mix = s_buses.mixing[i]->mix;
    for (uint32_t slot = 0; slot < CSndBusMix::kNumSlots; ++slot) {
      if (mix.GetSlot(slot).plugin != nullptr && RunsEffect(mix.GetBusNode(), slot, effect)) {
        callback(mix.GetSlot(slot).params, nullptr, cookie);
      }
    }
  }
  const bool isShareSet = dynamic_cast<const CSndFxShareSet*>(effect) != nullptr;
  for (uint32_t i = 0; i < s_buses.environmental.Count(); ++i) {
    const CSndEnvironmentalBus& env = *s_buses.environmental[i];
    // Environments are share sets: a custom effect of the same ID is another object.
    if (isShareSet && env.environmentID == effect->GetID() && env.mix.GetSlot(0).plugin != nullptr) {
      callback(env.mix.GetSlot(0).params, nullptr, cookie);
    }
  }
  if (s_buses.voiceEffects != nullptr) {
    s_buses.voiceEffects(effect, callback, cookie);
  }
}

void CSndLEngine::SetVoiceEffectWalk(SndFxInstanceWalk walk) {
  s_buses.voiceEffects = walk;
}

// Has to run before the bank's media is freed, since the effects may still be reading it. Buses
// that do not use the bank keep their effects and the state these hold.
void CSndLEngine::ReleaseFxOfBank(const CSndUsageSlot* bank) {
  for (uint32_t i = 0; i < s_buses.mixing.Count(); ++i) {
    CSndBusMix& mix = s_buses.mixing[i]->mix;
    if (mix.UsesBank(bank)) {
      mix.ReleaseAllFx();
    }
  }
  for (uint32_t i = 0; i < s_buses.environmental.Count(); ++i) {
    CSndBusMix& mix = s_buses.environmental[i]->mix;
    if (mix.UsesBank(bank)) {
      mix.ReleaseAllFx();
    }
  }
  if (s_buses.master != nullptr && s_buses.master->UsesBank(bank)) {
    s_buses.master->ReleaseAllFx();
    // Marked after the release, so that the next mix knows it has to load the effects again.
    s_buses.master->SetState(SndBusMixState::EffectsNotLoaded);
  }
}

uint32_t CSndLEngine::GetNumMixingBuses() {
  return s_buses.mixing.Count();
}

// The index must be below GetNumMixingBuses, and the pointer holds only until the bus is
// destroyed, which DestroyIdleBuses may do in any buffer.
CSndMixingBus* CSndLEngine::GetMixingBusAt(uint32_t index) {
  return s_buses.mixing[index];
}

uint32_t CSndLEngine::GetNumEnvironmentalBuses() {
  return s_buses.environmental.Count();
}

CSndBusMix* CSndLEngine::GetMasterBus() {
  return s_buses.master;
}

// Null until InitBuses has allocated it and again after TermBuses; the contents are replaced by
// the next mix-down.
const float* CSndLEngine::GetOutput() {
  return s_buses.output;
}
