#pragma once
// The motion devices of up to four players: added and removed by player, told of each
// buffer's end and of each wake, asked whether they starved, ended with the engine.
// Made by the lower engine on first use, in its pool. Audio thread, under the main lock
// (start and end inside the engine's own).

#include <cstdint>
#include <vector>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/ISndFeedbackDevice.h"

class CSndFeedbackDeviceMgr {
public:
  static constexpr uint32_t kPlayers = 4;

  ~CSndFeedbackDeviceMgr() { Term(); }

  // SND_InvalidParameter for a player of 4 or more; SND_Success when the device is there
  // already (nothing is made); SND_Fail when it cannot be made.
  SNDRESULT AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, uint32_t settingsWord,
                            void* platformSettings);
  SNDRESULT RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID);
  SNDRESULT SetPlayerListener(uint8_t player, uint8_t listener);
  bool IsDeviceActive(uint16_t companyID, uint16_t deviceID);
  bool HasDevices() const { return m_activePlayers != 0; }
  uint8_t GetActivePlayers() const { return m_activePlayers; }
  uint8_t GetPlayerCount() const { return m_playerCount; }
  uint32_t GetNumDevices(uint8_t player) const;
  uint8_t GetPlayerListener(uint8_t player) const { return player < kPlayers ? m_listeners[player] : 0; }

  // Whether any device starved since last asked; `frame` is noted as for the sink.
  void CheckStarvation(uint32_t frame);
  // Each device's end of buffer.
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
  void Recount();

  std::vector<Device> m_players[kPlayers];
  uint8_t m_listeners[kPlayers] = {};
  uint32_t m_lastStarvation = 0;
  bool m_starvationNoted = false;
  uint8_t m_activePlayers = 0;
  uint8_t m_playerCount = 0;
};
