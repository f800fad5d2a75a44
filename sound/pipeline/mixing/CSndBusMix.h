#pragma once
// The part that mixing buses, environmental buses and the master bus share: a mix
// buffer that voices and child buses are added into, up to four in-place insert effects
// with their bypass bits, and the volume and LFE ramps of the mix-down into the parent
// (or, for the master, into the output).
//
// Runs on the audio thread under the engine's main lock.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/pipeline/CSndMixer.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSpeakerVolumes.h"
#include "sound/pipeline/nodes/SndVPLState.h"

class CSndBus;
class CSndBusFxContext;
class CSndFxBase;
class CSndUsageSlot;
namespace SND {
class ISndInPlaceEffectPlugin;
class ISndPluginParam;
} // namespace SND

enum class SndBusMixState : uint32_t {
  HasData = 1,
  EffectsNotLoaded = 2, // the master's, until its first mix
  NoData = 4,
};

class CSndBusMix {
public:
  static constexpr uint32_t kNumSlots = 4;
  // Mix buffers are read and written whole many times a buffer (a bus's once for each
  // voice mixed into it): on whole cache lines, no wide access of the mixer straddles two.
  static constexpr uint32_t kBufferAlignment = 64;
  static constexpr uint8_t kBypassNow = 0x1;
  static constexpr uint8_t kBypassLast = 0x2;

  struct FxSlot {
    SndPluginID pluginID = 0xFFFFFFFF;
    SND::ISndPluginParam* params = nullptr;
    SND::ISndInPlaceEffectPlugin* plugin = nullptr;
    CSndBusFxContext* context = nullptr;
    uint8_t bypass = 0;
  };

  CSndBusMix() = default;
  ~CSndBusMix() { Term(); }
  CSndBusMix(const CSndBusMix&) = delete;
  CSndBusMix& operator=(const CSndBusMix&) = delete;

  // Takes a reference on the bus node (null for the master record); no effects, state
  // NoData, unit volumes, environment values 1.0, a zeroed buffer of `frames` frames per
  // channel of the mask. SND_InsufficientMemory when the buffer cannot be had.
  SNDRESULT Init(CSndBus* busNode, uint32_t channelMask, uint16_t frames);
  // Releases the effects, the buffer and the bus node.
  void Term();

  void ReleaseFx(uint32_t slot);
  void ReleaseAllFx();
  // Whether an effect holds media of that bank.
  bool UsesBank(const CSndUsageSlot* bank) const;
  // The slot's effect: on a bus hosting the environments (or an environmental bus),
  // slot 0 is the share set of the environment and the others are empty; otherwise the
  // bus node's effect of the slot (the master's: the master bus node's). Only in-place
  // plug-ins are kept; SND_Fail leaves the slot empty.
  SNDRESULT SetFx(CSndBus* busNode, uint32_t slot, SndUniqueID environmentID);
  // Every slot, then the bypass-all bit from the bus node.
  void LoadAllFx(SndUniqueID environmentID);
  // Mask bits 0-3 copy the bits' slot bits, mask bit 4 the bypass-all bit.
  void SetFxBypass(uint32_t bits, uint32_t mask);

  // Unless the record has data: volume and LFE from what the bus node says its mix ramps
  // (the previous ones follow), the environment's values for an environmental bus; the
  // attached count goes up.
  void UpdateVolumes();
  void SetVolumeDb(float db);
  // The volume from now on, with no ramp from an earlier one (a record just made).
  void ResetVolumeDb(float db);
  void SetLfeDb(float db);
  void ResetLfeDb(float db);

  // Adds a voice's buffer with its gains through the voice mixer of the bus's layout
  // (stereo, quad, 5.1). Any other layout takes each channel's gain at its own speaker,
  // and a layout of one channel the power sum of the main speakers' gains.
  void MixVoice(const SndAudioBuffer& voice, const SndVoiceGains& gains);
  // Adds a child's mixed-down buffer with the child's speaker ramps, channel to
  // channel; a record of one speaker takes all the child's main channels on it. The
  // master loads its effects at its first mix. False when the layouts cannot be mixed.
  bool MixBus(CSndBusMix& child);
  // The effects run on the buffer (a bypassed one is reset once when its bypass
  // starts), the speaker ramps are made, the buffer is added into `target`, and the
  // record is cleared. An effect's tail above the volume threshold keeps the record in
  // data after what was mixed into it has ended.
  void MixDown(CSndBusMix& target);
  // The mix-down of a mix that is handed on as it is (to a motion device): the speaker
  // ramps are made and applied to the buffer's own channels; the record keeps its data
  // until cleared.
  void MixDownInPlace();
  // The master's mix-down into interleaved output frames: its effects (their tails kept
  // as in MixDown), its volume ramp capped at 1.0; false when nothing was mixed.
  bool MasterMixDown(float* output);
  // State HasData when it had data, else NoData (EffectsNotLoaded for the master that
  // never mixed); the buffer zeroed.
  void Clear();

  // Runs (or resets) the effects as step 1 of the mix-down; true when an effect ran
  // over the buffer.
  bool RunEffects();

  CSndBus* GetBusNode() const { return m_pBusNode; }
  uint32_t GetChannelMask() const { return m_buffer.channelMask; }
  SndBusMixState GetState() const { return m_state; }
  void SetState(SndBusMixState state) { m_state = state; }
  const SndAudioBuffer& GetBuffer() const { return m_buffer; }
  const FxSlot& GetSlot(uint32_t slot) const { return m_slots[slot]; }
  uint8_t GetBypassAll() const { return m_bypassAll; }
  float GetVolume() const { return m_volume; }
  float GetVolumeDb() const { return m_volumeDb; }
  float GetLfeDb() const { return m_lfeDb; }
  float GetLfe() const { return m_lfe; }
  uint32_t GetAttachedCount() const { return m_attached; }
  void Detach() { m_attached = m_attached != 0 ? m_attached - 1 : 0; }
  void SetEnvironmentID(SndUniqueID id) { m_environmentID = id; }
  SndUniqueID GetEnvironmentID() const { return m_environmentID; }
  // An environmental bus's six values (1.0 each for any other bus).
  void SetEnvironmentValues(const SndGameSpeakerVolumes& values);
  const SndSpeakerVolumes& RampStart() const { return m_rampStart; }
  const SndSpeakerVolumes& RampEnd() const { return m_rampEnd; }

private:
  void MakeRamps();
  // The child's main channels, `speakers` naming each, all onto this bus's one speaker.
  void MixToOneSpeaker(const CSndBusMix& child, uint32_t inCount, const uint32_t* speakers);
  // RunEffects; when nothing was mixed into the buffer and the effects give out something
  // above the volume threshold all the same, the buffer holds data for the mix-down and
  // the record stays in data.
  void RunEffectsRingingOn();
  // Whether a sample of the buffer is above the volume threshold.
  bool RingsOn() const;

  float m_volume = 1.0f;
  float m_previousVolume = 1.0f;
  float m_previousLfe = 1.0f;
  float m_lfe = 1.0f;
  float m_volumeDb = 0.0f;
  float m_lfeDb = 0.0f;
  SndAudioBuffer m_buffer;
  // The mixers' frame count and its reciprocal, from the buffer's size: the same for
  // every mix, so worked out once.
  SndMixerContext m_context;
  SndSpeakerVolumes m_rampStart;
  SndSpeakerVolumes m_rampEnd;
  uint32_t m_bufferBytes = 0;
  FxSlot m_slots[kNumSlots];
  uint8_t m_bypassAll = 0;
  CSndBus* m_pBusNode = nullptr;
  SndBusMixState m_state = SndBusMixState::NoData;
  SndGameSpeakerVolumes m_environment{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
  SndGameSpeakerVolumes m_previousEnvironment{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
  SndUniqueID m_environmentID = 0;
  uint32_t m_attached = 0;
};
