#include "sound/pipeline/feedback/CSndFeedbackDeviceMgr.h"

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"

namespace {

constexpr uint32_t kStarvationGap = 9;

uint32_t Key(uint16_t companyID, uint16_t deviceID) {
  return (uint32_t{deviceID} << 16) | companyID;
}

} // namespace

SNDRESULT CSndFeedbackDeviceMgr::AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID,
                                                 uint32_t settingsWord, void* platformSettings) {
  if (player >= kPlayers) {
    return SND_InvalidParameter;
  }
  const uint32_t key = Key(companyID, deviceID);
  for (const Device& entry : m_players[player]) {
    if (entry.key == key) {
      return SND_Success;
    }
  }
  SND::ISndFeedbackDevice* device = nullptr;
  if (CSndEffectsMgr::AllocFeedbackDevice(SndLEnginePluginAlloc(), companyID, deviceID, platformSettings, player,
                                          settingsWord, device) != SND_Success ||
      device == nullptr) {
    return SND_Fail;
  }
  m_players[player].push_back({key, device});
  Recount();
  return SND_Success;
}

SNDRESULT CSndFeedbackDeviceMgr::RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID) {
  if (player >= kPlayers) {
    return SND_InvalidParameter;
  }
  const uint32_t key = Key(companyID, deviceID);
  auto& devices = m_players[player];
  for (auto it = devices.begin(); it != devices.end(); ++it) {
    if (it->key == key) {
      it->device->Term(SndLEnginePluginAlloc());
      devices.erase(it);
      Recount();
      return SND_Success;
    }
  }
  return SND_Fail;
}

SNDRESULT CSndFeedbackDeviceMgr::SetPlayerListener(uint8_t player, uint8_t listener) {
  if (player >= kPlayers) {
    return SND_InvalidParameter;
  }
  m_listeners[player] = listener;
  return SND_Success;
}

bool CSndFeedbackDeviceMgr::IsDeviceActive(uint16_t companyID, uint16_t deviceID) {
  const uint32_t key = Key(companyID, deviceID);
  for (auto& devices : m_players) {
    for (Device& entry : devices) {
      if (entry.key == key && entry.device->IsActive()) {
        return true;
      }
    }
  }
  return false;
}

uint32_t CSndFeedbackDeviceMgr::GetNumDevices(uint8_t player) const {
  return player < kPlayers ? static_cast<uint32_t>(m_players[player].size()) : 0;
}

void CSndFeedbackDeviceMgr::Recount() {
  m_activePlayers = 0;
  m_playerCount = 0;
  for (uint32_t p = 0; p < kPlayers; ++p) {
    if (!m_players[p].empty()) {
      m_activePlayers = static_cast<uint8_t>(m_activePlayers | (1u << p));
      m_playerCount = static_cast<uint8_t>(p + 1);
    }
  }
}

void CSndFeedbackDeviceMgr::CheckStarvation(uint32_t frame) {
  bool starved = false;
  for (auto& devices : m_players) {
    for (Device& entry : devices) {
      starved = entry.device->IsStarved() || starved;
    }
  }
  if (starved && (!m_starvationNoted || frame - m_lastStarvation >= kStarvationGap)) {
    m_lastStarvation = frame;
    m_starvationNoted = true;
  }
}

void CSndFeedbackDeviceMgr::RenderMixes() {
  for (auto& devices : m_players) {
    for (Device& entry : devices) {
      entry.device->EndOfBuffer();
    }
  }
}

void CSndFeedbackDeviceMgr::Render() {
  for (auto& devices : m_players) {
    for (Device& entry : devices) {
      entry.device->OnWake();
    }
  }
}

void CSndFeedbackDeviceMgr::Term() {
  for (auto& devices : m_players) {
    for (Device& entry : devices) {
      entry.device->Term(SndLEnginePluginAlloc());
    }
    devices.clear();
  }
  Recount();
}
