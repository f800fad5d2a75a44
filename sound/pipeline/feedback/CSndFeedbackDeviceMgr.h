#pragma once
// The motion devices of up to four players: added and removed by player, told of each
// buffer's end and of each wake, asked whether they starved, ended with the engine.
// Voices are mixed for them per motion bus: one bus set per bus, and in it one entry per
// (player, device) with two mixes in the device's layout, the audio sent to motion and
// the motion voices' own data. Made by the lower engine on first use, in its pool; the
// one there is stands as g_pFeedbackDeviceMgr and g_pVoiceMotion. Audio thread, under the main lock (start
// and end inside the engine's own).

#include <cstdint>
#include <vector>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/ISndFeedbackDeviceMgr.h"
#include "sound/pipeline/ISndFeedbackDevice.h"
#include "sound/pipeline/nodes/ISndVoiceMotion.h"

class CSndBusMix;
struct SndMotionBlock;
struct SndVPLState;

class CSndFeedbackDeviceMgr final : public ISndFeedbackDeviceMgr, public ISndVoiceMotion {
public:
  static constexpr uint32_t kPlayers = 4;

  // `outputRate` sets the motion mixes' length: 384000 / rate frames per buffer.
  explicit CSndFeedbackDeviceMgr(uint32_t outputRate = 48000);
  ~CSndFeedbackDeviceMgr();
  CSndFeedbackDeviceMgr(const CSndFeedbackDeviceMgr&) = delete;
  CSndFeedbackDeviceMgr& operator=(const CSndFeedbackDeviceMgr&) = delete;

  // SND_InvalidParameter for a player of 4 or more; SND_Success when the device is there
  // already (nothing is made); SND_Fail when it cannot be made, or when the bus sets
  // cannot take it (it is removed again).
  SNDRESULT AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, uint32_t settingsWord,
                            void* platformSettings);
  SNDRESULT RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID);
  SNDRESULT SetPlayerListener(uint8_t player, uint8_t listener);
  // Hands the volume to each device of the player; SND_InvalidParameter for a player of
  // 4 or more. The mixes themselves are not scaled by it: each player's level in them
  // stays as the voices' volumes make it.
  SNDRESULT SetPlayerVolume(uint8_t player, float volume);
  bool IsDeviceActive(uint16_t companyID, uint16_t deviceID) override;
  bool HasDevices() const override { return m_activePlayers != 0; }
  uint8_t GetActivePlayers() const { return m_activePlayers; }
  uint8_t GetPlayerCount() const { return m_playerCount; }
  uint32_t GetNumDevices(uint8_t player) const;
  uint8_t GetPlayerListener(uint8_t player) const { return player < kPlayers ? m_listeners[player] : 0; }
  uint32_t GetMotionFrames() const { return m_motionFrames; }
  uint32_t GetNumBusSets() const { return static_cast<uint32_t>(m_busSets.size()); }

  // The players a voice reaches: those with devices whose listener is among the voice's
  // listeners and among the listeners that feed motion.
  uint8_t GetPlayerMask(uint32_t voiceListenerMask) const;
  // The block's players and the players' listeners for this buffer.
  void PrepareVoice(SndMotionBlock& block, uint32_t voiceListenerMask) const override;
  // The voice's buffer into the mixes of its players' devices on its motion bus: a motion
  // voice's into the motion mixes, an ordinary voice's audio (low-pass filtered when the
  // block asks for it) into the audio mixes; the block's levels become the last ones.
  void MixVoice(SndVPLState& state, SndMotionBlock& block) override;

  // Whether any device starved since last asked; `frame` is noted as for the sink.
  void CheckStarvation(uint32_t frame);
  // Each mix is mixed down with its motion bus's volume (ramped from the last buffer's);
  // each device is handed its mixes that hold data, then told the buffer ended; every
  // mix is cleared.
  void RenderMixes();
  // Each device's per-wake operation.
  void Render();
  void Term();

  uint32_t GetLastStarvationFrame() const { return m_lastStarvation; }

private:
  struct Device {
    uint32_t key = 0; // device ID << 16 | company ID
    SND::ISndFeedbackDevice* device = nullptr;
  };
  struct Entry {
    uint8_t player = 0;
    uint32_t key = 0;
    uint32_t channelMask = 0;
    CSndBusMix* audio = nullptr; // made at the first audio sent
    CSndBusMix* motion = nullptr;
  };
  struct BusSet {
    SndUniqueID busID = 0;
    std::vector<Entry> entries;
    // The bus's volume at the mix-down of each mix (dB): the audio sent to motion takes
    // the whole chain of motion buses; a motion voice already carries the volumes of the
    // buses that do not mix on their own, so its mix takes those of the first that does
    // and above.
    float audioDb = 0.0f;
    float motionDb = 0.0f;
  };

  void Recount();
  static void RefreshVolumes(BusSet& set);
  BusSet* GetBusSet(SndUniqueID busID);
  bool AddEntry(BusSet& set, uint8_t player, const Device& device) const;
  static void DestroyEntry(Entry& entry);
  static CSndBusMix* MakeMix(uint32_t channelMask, uint32_t frames, float volumeDb);

  std::vector<Device> m_players[kPlayers];
  std::vector<BusSet> m_busSets;
  uint8_t m_listeners[kPlayers] = {};
  uint32_t m_motionFrames = 8;
  uint32_t m_lastStarvation = 0;
  bool m_starvationNoted = false;
  uint8_t m_activePlayers = 0;
  uint8_t m_playerCount = 0;
};
