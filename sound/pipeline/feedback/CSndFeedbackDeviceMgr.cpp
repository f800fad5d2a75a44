/*
 * Mixes voices into buffers for motion devices and hands those to the devices once per audio
 * buffer. PrepareVoice settles which players a voice reaches, MixVoice adds it to the mixes of
 * their devices, and RenderMixes sets volumes, mixes down, delivers and clears, so it must follow
 * the buffer's last MixVoice. Bus sets are made when a voice first needs them, while devices come
 * and go by player; both sides keep one entry per set and device. The sets hold their mixes by raw
 * pointer, so an entry must pass through DestroyEntry before it is dropped.
 */
#include "sound/pipeline/feedback/CSndFeedbackDeviceMgr.h"

#include <algorithm>
#include <cstring>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/pipeline/listeners/CSndListener.h"
#include "sound/pipeline/mixing/CSndBusMix.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"
#include "sound/pipeline/nodes/SndMotionBlock.h"
#include "sound/pipeline/nodes/SndVPLState.h"

namespace {

// In frames: a starvation that comes sooner than this after the last noted one does not move the
// noted frame.
constexpr uint32_t kStarvationGap = 9;
constexpr uint32_t kMotionFramesTimesRate = 384000;

// Company 1 and device 2 give 0x00020001. The device ID is widened first so that the shift is done
// in unsigned arithmetic.
uint32_t Key(uint16_t companyID, uint16_t deviceID) {
  return (uint32_t{deviceID} << 16) | companyID;
}

} // namespace

// A rate of 48000 gives 8 motion frames per buffer and 24000 gives 16; a rate of 0 takes 8 instead
// of dividing by zero.
CSndFeedbackDeviceMgr::CSndFeedbackDeviceMgr(uint32_t outputRate)
    : m_motionFrames(outputRate != 0 ? kMotionFramesTimesRate / outputRate : 8) {
  // The manager built last takes over both globals.
  g_pFeedbackDeviceMgr = this;
  g_pVoiceMotion = this;
}

CSndFeedbackDeviceMgr::~CSndFeedbackDeviceMgr() {
  Term();
  // Another manager may have registered since, so each global is cleared only while it still
  // points here.
  if (g_pFeedbackDeviceMgr == this) {
    g_pFeedbackDeviceMgr = nullptr;
  }
  if (g_pVoiceMotion == this) {
    g_pVoiceMotion = nullptr;
  }
}

// Returns null both when the allocation fails and when Init refuses the layout, and frees the
// half-made mix in the second case. The volume is set here so that a mix made between two
// RenderMixes calls already has its bus's level.
CSndBusMix* CSndFeedbackDeviceMgr::MakeMix(uint32_t channelMask, uint32_t frames, float volumeDb) {
  auto* const mix = SndNew<CSndBusMix>(g_LEngineDefaultPoolId);
  if (mix != nullptr && mix->Init(nullptr, channelMask, static_cast<uint16_t>(frames)) != SND_Success) {
    SndDelete(g_LEngineDefaultPoolId, mix);
    return nullptr;
  }
  if (mix != nullptr) {
    mix->ResetVolumeDb(volumeDb);
  }
  return mix;
}

void CSndFeedbackDeviceMgr::RefreshVolumes(BusSet& set) {
  // 0 dB, no change in level, is what remains when the set has no bus, the bus is not in the
  // index, or the node found is not a motion bus.
  set.audioDb = 0.0f;
  set.motionDb = 0.0f;
  if (set.busID == 0) {
    return;
  }
  CSndIndexable* const item = SndIndexLookUp(SndIndexTable::AudioNodes, set.busID);
  auto* const node = static_cast<CSndParameterNodeBase*>(item);
  // The category is checked before the downcast, because the table holds audio nodes of other
  // kinds as well.
  if (node != nullptr && node->GetCategory() == CSndFeedbackBus::kCategory) {
    auto* const bus = static_cast<CSndBus*>(node);
    set.audioDb = bus->GetAccumulatedVolume(1);
    // Without a mixing bus above it, the motion level stays at 0 dB.
    if (auto* const mixing = static_cast<CSndBus*>(bus->GetMixingBus())) {
      set.motionDb = mixing->GetAccumulatedVolume(1);
    }
  }
  // The reference from the look-up is given back whatever the node's category, and only after the
  // last use of the bus.
  if (item != nullptr) {
    item->Release();
  }
}

void CSndFeedbackDeviceMgr::DestroyEntry(Entry& entry) {
  SndDelete(g_LEngineDefaultPoolId, entry.audio);
  SndDelete(g_LEngineDefaultPoolId, entry.motion);
  entry.audio = entry.motion = nullptr;
}

// Only the motion mix is made up front; MixVoice makes the audio mix when a voice first sends
// audio. On failure the set is left as it was.
bool CSndFeedbackDeviceMgr::AddEntry(BusSet& set, uint8_t player, const Device& device) const {
  Entry entry;
  entry.player = player;
  entry.key = device.key;
  entry.channelMask = device.device->GetChannelMask();
  entry.motion = MakeMix(entry.channelMask, m_motionFrames, set.motionDb);
  if (entry.motion == nullptr) {
    return false;
  }
  // The entry is copied with its raw pointer, and from here on the set owns the mix.
  set.entries.push_back(entry);
  return true;
}

SNDRESULT CSndFeedbackDeviceMgr::AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID,
                                                 uint32_t settingsWord, void* platformSettings) {
  if (player >= kPlayers) {
    return SND_InvalidParameter;
  }
  const uint32_t key = Key(companyID, deviceID);
  for (const Device& entry : m_players[player]) {
    // A device the player already has is kept as it is; the new settings are not applied to it.
    if (entry.key == key) {
      return SND_Success;
    }
  }
  SND::ISndFeedbackDevice* device = nullptr;
  if (CSndEffectsMgr::AllocFeedbackDevice(SndLEnginePluginAlloc(), companyID, deviceID, platformSettings,
                                          player, settingsWord, device) != SND_Success ||
      device == nullptr) {
    return SND_Fail;
  }
  // A layout with none of the speakers the mixes carry gets no mix: taken before any bus
  // had its mixes, it made every bus's fail for every device, and no player felt a thing.
  if ((device->GetChannelMask() & kSndMask51) == 0) {
    device->Term(SndLEnginePluginAlloc());
    return SND_Fail;
  }
  // The device is listed before the sets get their entries, so that if one of them fails,
  // RemovePlayerDevice can find it by key and undo the entries made so far, end the device and
  // recount.
  m_players[player].push_back({key, device});
  for (BusSet& set : m_busSets) {
    if (!AddEntry(set, player, m_players[player].back())) {
      (void)RemovePlayerDevice(player, companyID, deviceID);
      return SND_Fail;
    }
  }
  // The player's bit is set only now, when every existing set has an entry for the device.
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
      for (BusSet& set : m_busSets) {
        // Erasing an entry frees nothing by itself, so its mixes are destroyed as it is matched.
        std::erase_if(set.entries, [&](Entry& entry) {
          if (entry.player != player || entry.key != key) {
            return false;
          }
          DestroyEntry(entry);
          return true;
        });
      }
      it->device->Term(SndLEnginePluginAlloc());
      // Erasing invalidates the iterator, so the loop has to end here. Nothing is missed, because
      // AddPlayerDevice lists a key once per player.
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
  // The value is stored unchecked; GetPlayerMask lets a listener of 32 or more match nothing.
  m_listeners[player] = listener;
  return SND_Success;
}

SNDRESULT CSndFeedbackDeviceMgr::SetPlayerVolume(uint8_t player, float volume) {
  if (player >= kPlayers) {
    return SND_InvalidParameter;
  }
  for (Device& entry : m_players[player]) {
    entry.device->SetPlayerVolume(volume);
  }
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

// The count is the highest player with a device plus one, not the number of such players: devices
// on players 0 and 2 give the mask 5 and the count 3. Must run after each change to the device
// lists, since HasDevices and GetPlayerMask read only the mask.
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

// Finds the bus's set or makes one with an entry for every device present. The pointer holds only
// until m_busSets next changes, as growth may move the sets.
CSndFeedbackDeviceMgr::BusSet* CSndFeedbackDeviceMgr::GetBusSet(SndUniqueID busID) {
  for (BusSet& set : m_busSets) {
    if (set.busID == busID) {
      return &set;
    }
  }
  BusSet set;
  set.busID = busID;
  // Needed before the entries are made, because AddEntry starts each motion mix at the set's
  // motion volume.
  RefreshVolumes(set);
  for (uint8_t p = 0; p < kPlayers; ++p) {
    for (const Device& device : m_players[p]) {
      if (!AddEntry(set, p, device)) {
        // The set is still a local and its entries do not free their mixes, so those already made
        // are destroyed here. Nothing is stored, and the next voice on this bus tries again.
        for (Entry& entry : set.entries) {
          DestroyEntry(entry);
        }
        return nullptr;
      }
    }
  }
  m_busSets.push_back(std::move(set));
  return &m_busSets.back();
}

uint8_t CSndFeedbackDeviceMgr::GetPlayerMask(uint32_t voiceListenerMask) const {
  const uint32_t listeners = voiceListenerMask & CSndListener::GetFeedbackListenerMask();
  uint8_t mask = 0;
  for (uint32_t p = 0; p < kPlayers; ++p) {
    // The test against 32 keeps the shift within the mask's width. With players 0 and 1 active on
    // listeners 0 and 1, both feeding motion, a voice heard by listener 1 alone gives the mask 2.
    if ((m_activePlayers & (1u << p)) != 0 && m_listeners[p] < 32 &&
        (listeners & (1u << m_listeners[p])) != 0) {
      mask = static_cast<uint8_t>(mask | (1u << p));
    }
  }
  return mask;
}

void CSndFeedbackDeviceMgr::PrepareVoice(SndMotionBlock& block, uint32_t voiceListenerMask) const {
  // MixVoice reads this mask later in the buffer, and 0 makes it return at once.
  block.players = GetPlayerMask(voiceListenerMask);
  block.volumes.activePlayers = block.players;
  std::copy(std::begin(m_listeners), std::end(m_listeners), std::begin(block.volumes.playerListener));
}

void CSndFeedbackDeviceMgr::MixVoice(SndVPLState& state, SndMotionBlock& block) {
  // The early returns skip StorePrevious, so the next buffer that is mixed ramps from the levels
  // last mixed.
  if (block.players == 0 || state.buffer.validFrames == 0 || state.buffer.data == nullptr) {
    return;
  }
  BusSet* const set = GetBusSet(block.busID);
  if (set == nullptr) {
    return;
  }
  SndAudioBuffer copy;
  const SndAudioBuffer* in = &state.buffer;
  // The buffer's whole capacity, not just its valid frames: 1024 frames of stereo take 1024 * 2 *
  // 4 = 8192 bytes. The block goes back to the cache with this same size.
  const auto bytes =
      static_cast<uint32_t>(size_t{state.buffer.maxFrames} * state.buffer.NumChannels() * sizeof(float));
  if (!state.feedback && block.lpf > 0.1f) {
    // The voice's own output goes on to its bus unfiltered: the motion path filters a
    // copy.
    copy = state.buffer;
    // From the buffer cache, like the voices' own buffers: once running, the copy of
    // each buffer reuses the block the last one gave back.
    copy.data = SndAudioBufferCache::Get(bytes);
    // If the cache has no block, the voice is mixed unfiltered from its own buffer instead of
    // being dropped.
    if (copy.data != nullptr) {
      std::memcpy(copy.data, state.buffer.data, bytes);
      // The filter keeps memory per channel: a voice that goes on with media of another
      // layout gets a new one.
      if (block.filter != nullptr && block.filterMask != copy.channelMask) {
        SndDelete(g_LEngineDefaultPoolId, block.filter);
        block.filter = nullptr;
        block.filterFailed = false;
      }
      if (block.filter == nullptr && !block.filterFailed) {
        block.filter = SndNew<CSndLPFilter>(g_LEngineDefaultPoolId);
        block.filterMask = copy.channelMask;
        // A failure is remembered so that allocation is not tried again on every buffer; the copy
        // is then mixed unfiltered.
        if (block.filter == nullptr || block.filter->Init(copy.channelMask, true) != SND_Success) {
          SndDelete(g_LEngineDefaultPoolId, block.filter);
          block.filter = nullptr;
          block.filterFailed = true;
        }
      }
      if (block.filter != nullptr) {
        block.filter->SetValue(block.lpf);
        (void)block.filter->Process(&copy);
      }
      in = &copy;
    }
  }
  // With game-defined positioning each player has a record of levels; otherwise all players share
  // record 0.
  const bool perPlayer = block.positioningType == kSndPositioningGameDefined;
  const uint32_t channels = std::min(in->NumChannels(), SndFeedbackVolumes::kMaxChannels);
  for (Entry& entry : set->entries) {
    if ((block.players & (1u << entry.player)) == 0) {
      continue;
    }
    const uint32_t record = perPlayer ? entry.player : 0;
    SndVoiceGains gains;
    // Channels past the limit keep the zero gains they were constructed with.
    for (uint32_t c = 0; c < channels; ++c) {
      gains.start[c] = block.volumes.previous[record][c];
      gains.end[c] = block.volumes.current[record][c];
    }
    CSndBusMix* mix = entry.motion;
    if (!state.feedback) {
      // A mix that cannot be made stays null, so this device misses the buffer and the next one
      // tries again. Audio mixes are a full audio buffer long, unlike the shorter motion mixes.
      if (entry.audio == nullptr) {
        entry.audio = MakeMix(entry.channelMask, kSndBufferFrames, set->audioDb);
      }
      mix = entry.audio;
    }
    if (mix != nullptr) {
      mix->MixVoice(*in, gains);
    }
  }
  // True only when the cache gave a block, so nothing is released that was not taken.
  if (in == &copy) {
    SndAudioBufferCache::Release(bytes, copy.data);
  }
  // Comes after all entries are mixed: this buffer's end levels become the next one's start, so
  // the ramps join without a step.
  block.volumes.StorePrevious();
}

void CSndFeedbackDeviceMgr::CheckStarvation(uint32_t frame) {
  bool starved = false;
  for (auto& devices : m_players) {
    for (Device& entry : devices) {
      // The call stands left of the || so that every device is asked, even after one has said yes;
      // the other way round, later devices would keep their starvation for the next check.
      starved = entry.device->IsStarved() || starved;
    }
  }
  // The flag lets the first starvation count whatever its frame. After one noted at frame 100,
  // frame 105 is ignored and frame 109 is noted. The unsigned difference also holds when the frame
  // counter wraps.
  if (starved && (!m_starvationNoted || frame - m_lastStarvation >= kStarvationGap)) {
    m_lastStarvation = frame;
    m_starvationNoted = true;
  }
}

void CSndFeedbackDeviceMgr::RenderMixes() {
  for (BusSet& set : m_busSets) {
    // Volumes are read again for each buffer and set on all mixes before any is mixed down.
    RefreshVolumes(set);
    for (Entry& entry : set.entries) {
      if (entry.audio != nullptr) {
        entry.audio->SetVolumeDb(set.audioDb);
      }
      if (entry.motion != nullptr) {
        entry.motion->SetVolumeDb(set.motionDb);
      }
    }
  }
  // The devices form the outer loop so that each receives its mixes from all buses before its
  // single EndOfBuffer, which it gets even when no mix held data.
  for (uint8_t p = 0; p < kPlayers; ++p) {
    for (Device& device : m_players[p]) {
      for (BusSet& set : m_busSets) {
        for (Entry& entry : set.entries) {
          // An entry belongs to one player and device, so it matches once in the whole pass;
          // mixing down changes the mix in place and must not happen twice per buffer.
          if (entry.player != p || entry.key != device.key) {
            continue;
          }
          if (entry.audio != nullptr) {
            entry.audio->MixDownInPlace();
            if (entry.audio->GetBuffer().validFrames != 0) {
              device.device->ConsumeAudio(entry.audio->GetBuffer());
            }
          }
          if (entry.motion != nullptr) {
            entry.motion->MixDownInPlace();
            if (entry.motion->GetBuffer().validFrames != 0) {
              device.device->ConsumeMotion(entry.motion->GetBuffer());
            }
          }
        }
      }
      device.device->EndOfBuffer();
    }
  }
  // Clearing waits until the devices have consumed the buffers, and keeps this buffer's sound out
  // of the next.
  for (BusSet& set : m_busSets) {
    for (Entry& entry : set.entries) {
      if (entry.audio != nullptr) {
        entry.audio->Clear();
      }
      if (entry.motion != nullptr) {
        entry.motion->Clear();
      }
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

// Leaves the lists empty, so the destructor may call it again after an explicit call. The recount
// at the end makes HasDevices false.
void CSndFeedbackDeviceMgr::Term() {
  for (BusSet& set : m_busSets) {
    for (Entry& entry : set.entries) {
      DestroyEntry(entry);
    }
  }
  m_busSets.clear();
  for (auto& devices : m_players) {
    for (Device& entry : devices) {
      entry.device->Term(SndLEnginePluginAlloc());
    }
    devices.clear();
  }
  Recount();
}
