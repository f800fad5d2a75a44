#pragma once
// The lower engine's buses: the mixing buses, the environmental buses and the master
// bus with the master output buffer; the order in which a buffer's buses mix down; the
// bus and master-bus operations the hierarchy's buses call (through
// ISndBusLowerEngine), the environments manager's bypass hook, the effects of a share
// set that run on buses, and the release of bus effects when a bank goes.
//
// A set of static operations, as the rest of the lower engine. Runs on the audio thread
// under the engine's main lock.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/mixing/CSndMixingBuses.h"

class CSndBus;
class CSndUsageSlot;

class CSndLEngine {
public:
  // The master bus of the output's layout, the output buffer, the hooks installed.
  // SND_InsufficientMemory when a buffer cannot be had.
  static SNDRESULT InitBuses(uint32_t outputChannelMask);
  // Every bus destroyed, the hooks removed.
  static void TermBuses();

  // The mixing bus of a bus node (null: the master bus node, for routes without a bus
  // that mixes), made with its parents when missing; null when it cannot be made.
  static CSndMixingBus* GetMixingBus(CSndBus* busNode, bool feedback);
  // The mixing bus for a voice whose output bus is `outputBus`: that of the nearest bus
  // on its route that needs a mix of its own, else that keyed on the master bus node.
  static CSndMixingBus* GetVoiceMixingBus(CSndBus* outputBus, bool feedback);
  static CSndEnvironmentalBus* GetEnvironmentalBus(SndUniqueID environmentID);

  // The mix-downs of one buffer after its voices: each mixing bus from the last made to
  // the first into its parent or the master, the environmental buses after the bus
  // that hosts them (those sent nothing this buffer destroyed), then the master into
  // the output. True when the output holds valid frames.
  static bool MixDownAll();
  // The master's mix buffer cleared after the output was taken.
  static void ClearMaster();
  // Mixing buses idle in this buffer are destroyed, from the last to the first.
  static void DestroyIdleBuses();

  // ---- operations by bus ID (every mixing bus of that node) --------------------------
  static void SetBusVolume(SndUniqueID busID, float db);
  static void AddBusVolume(SndUniqueID busID, float deltaDb);
  static void SetBusLFE(SndUniqueID busID, float db);
  static void AddBusLFE(SndUniqueID busID, float deltaDb);
  static void BypassBusFX(SndUniqueID busID, uint32_t bits, uint32_t mask);
  static void SetBusFX(SndUniqueID busID, uint32_t slot);
  static void SetMasterBusVolume(float db);
  static void AddMasterBusVolume(float deltaDb);
  static void SetMasterBusLFE(float db);
  static void AddMasterBusLFE(float deltaDb);
  static void BypassMasterBusFX(uint32_t bits, uint32_t mask);
  static void SetMasterBusFX(uint32_t slot);
  // Slot 0 of the environment's bus.
  static void BypassEnvironment(SndUniqueID environmentID, bool bypass);
  // Every running instance of the effect: on the master, on the mixing and environmental
  // buses, then on the voices through the walk the voices' owner set.
  static void ForEachEffectOfFx(CSndFxBase* effect, SndFxInstanceCallback callback, void* cookie);
  // The walk over the voices' insert effects (null: none); cleared by TermBuses.
  static void SetVoiceEffectWalk(SndFxInstanceWalk walk);
  // A bank goes: every bus whose effects hold media of it has its four effects
  // released; the master's load again at its next mix. Environmental buses alike, so
  // that no effect reads media of an unloaded bank.
  static void ReleaseFxOfBank(const CSndUsageSlot* bank);

  static uint32_t GetNumMixingBuses();
  static CSndMixingBus* GetMixingBusAt(uint32_t index);
  static uint32_t GetNumEnvironmentalBuses();
  static CSndBusMix* GetMasterBus();
  static const float* GetOutput();
};
