#include "sound/pipeline/mixing/CSndBusMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndMath.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/CSndMixer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/mixing/CSndBusFxContext.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"

namespace {

constexpr uint32_t kStereo = 0x3;
constexpr uint32_t kQuad = 0x33;
constexpr uint32_t kFivePointOne = 0x3F;

// The speaker record entry of each planar channel of a layout: front left, front right,
// centre, rear left, rear right, then LFE last.
uint32_t PlanarSpeakers(uint32_t mask, uint32_t out[6]) {
  static constexpr struct {
    uint32_t bit;
    uint32_t speaker;
  } kOrder[6] = {{0x1, 0}, {0x2, 1}, {0x4, 2}, {0x10, 3}, {0x20, 4}, {0x8, 5}};
  uint32_t count = 0;
  for (const auto& entry : kOrder) {
    if ((mask & entry.bit) != 0) {
      out[count++] = entry.speaker;
    }
  }
  return count;
}

float Capped(float gain) {
  return std::min(gain, 1.0f);
}

SndMixerContext ContextOf(uint16_t frames) {
  SndMixerContext context;
  context.frames = frames;
  context.oneOverFrames = frames != 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
  return context;
}

// The samples past a buffer's valid frames count as silence in the mix.
void ZeroTail(const SndAudioBuffer& buffer) {
  if (buffer.validFrames >= buffer.maxFrames) {
    return;
  }
  for (uint32_t c = 0; c < buffer.NumChannels(); ++c) {
    float* const channel = buffer.Channel(c);
    std::fill(channel + buffer.validFrames, channel + buffer.maxFrames, 0.0f);
  }
}

// The power sum of a channel's gains at the five main speakers.
float MainPower(const SndSpeakerVolumes& gains) {
  float sum = 0.0f;
  for (uint32_t s = 0; s < SndSpeaker::Lfe; ++s) {
    sum += gains.v[s] * gains.v[s];
  }
  return std::sqrt(sum);
}

// A layout without a voice mixer of its own (a motion device's). Each of its channels
// takes a voice channel's gain at its own speaker; a layout of one channel takes the
// power sum of the main speakers' gains instead, so that a voice reaches it at its own
// level wherever it is panned (a centred mono voice at unit gain, each channel of a
// stereo voice at its own).
void MixToOtherLayout(const SndMixerContext& context, const SndAudioBuffer& in, const SndAudioBuffer& out,
                      const SndSpeakerVolumes* current, const SndSpeakerVolumes* previous,
                      uint32_t channels) {
  uint32_t speakers[6];
  const uint32_t outCount = PlanarSpeakers(out.channelMask, speakers);
  for (uint32_t k = 0; k < outCount; ++k) {
    for (uint32_t c = 0; c < channels; ++c) {
      const float start = outCount == 1 ? MainPower(previous[c]) : previous[c].v[speakers[k]];
      const float end = outCount == 1 ? MainPower(current[c]) : current[c].v[speakers[k]];
      CSndMixer::MixChannel(context, in.Channel(c), out.Channel(k), start,
                            (end - start) * context.oneOverFrames);
    }
  }
}

} // namespace

SNDRESULT CSndBusMix::Init(CSndBus* busNode, uint32_t channelMask, uint16_t frames) {
  m_pBusNode = busNode;
  if (busNode != nullptr) {
    busNode->AddRef();
  }
  for (FxSlot& slot : m_slots) {
    slot = FxSlot{};
  }
  m_bypassAll = 0;
  m_state = busNode != nullptr ? SndBusMixState::NoData : SndBusMixState::EffectsNotLoaded;
  m_volume = m_previousVolume = m_lfe = m_previousLfe = 1.0f;
  m_volumeDb = m_lfeDb = 0.0f;
  m_environment = m_previousEnvironment = SndGameSpeakerVolumes{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
  m_buffer = SndAudioBuffer{};
  m_buffer.channelMask = channelMask;
  m_buffer.maxFrames = frames;
  m_context = ContextOf(frames);
  m_buffer.status = SND_NoMoreData;
  m_bufferBytes = static_cast<uint32_t>(frames) * m_buffer.NumChannels() * sizeof(float);
  m_buffer.data = m_bufferBytes != 0
                      ? SND::MemoryMgr::Malign(g_LEngineDefaultPoolId, m_bufferBytes, kBufferAlignment)
                      : nullptr;
  if (m_buffer.data == nullptr) {
    return SND_InsufficientMemory;
  }
  std::memset(m_buffer.data, 0, m_bufferBytes);
  return SND_Success;
}

void CSndBusMix::Term() {
  for (uint32_t slot = 0; slot < kNumSlots; ++slot) {
    ReleaseFx(slot);
  }
  if (m_buffer.data != nullptr) {
    SND::MemoryMgr::Falign(g_LEngineDefaultPoolId, m_buffer.data);
    m_buffer.data = nullptr;
  }
  if (m_pBusNode != nullptr) {
    m_pBusNode->Release();
    m_pBusNode = nullptr;
  }
}

void CSndBusMix::ReleaseFx(uint32_t slot) {
  FxSlot& fx = m_slots[slot];
  if (fx.plugin != nullptr) {
    fx.plugin->Term(SndLEnginePluginAlloc());
  }
  SndDelete(g_DefaultPoolId, fx.context);
  if (fx.params != nullptr) {
    if (g_pRTPCMgr != nullptr) {
      g_pRTPCMgr->UnSubscribeAll(static_cast<SND::ISndRTPCSubscriber*>(fx.params));
    }
    fx.params->Term(SndLEnginePluginAlloc());
  }
  fx = FxSlot{};
}

SNDRESULT CSndBusMix::SetFx(CSndBus* busNode, uint32_t slot, SndUniqueID environmentID) {
  ReleaseFx(slot);
  CSndFxBase* effect = nullptr;
  bool bypassed = false;
  if (environmentID != 0) {
    if (slot == 0) {
      effect = static_cast<CSndFxBase*>(SndIndexLookUp(SndIndexTable::FxShareSets, environmentID));
    }
  } else {
    // The master record asks the master bus node.
    CSndBus* const node = busNode != nullptr ? busNode : CSndBus::GetMasterBusAndAddRef();
    if (node != nullptr) {
      SndFxLookup lookup;
      node->GetFX(slot, lookup, nullptr);
      effect = static_cast<CSndFxBase*>(lookup.effect);
      bypassed = lookup.bypassed;
      if (busNode == nullptr) {
        node->Release();
      }
    }
  }
  if (effect == nullptr) {
    return SND_Success;
  }
  FxSlot& fx = m_slots[slot];
  SND::ISndPlugin* plugin = nullptr;
  SND::ISndPluginMemAlloc* const allocator = SndLEnginePluginAlloc();
  SNDRESULT result = SND_Fail;
  if (CSndEffectsMgr::Alloc(allocator, effect->GetFXID(), plugin) == SND_Success && plugin != nullptr) {
    SndPluginInfo info;
    // A source plug-in named in a bus's slot is no effect: it has other operations behind
    // the same places, and would be driven through them.
    if (plugin->GetPluginInfo(info) != SND_Success || info.eType == SndPluginTypeSource ||
        info.bIsInPlace == 0 || info.bSecond != 0) {
      plugin->Term(allocator);
    } else {
      fx.pluginID = effect->GetFXID();
      fx.plugin = static_cast<SND::ISndInPlaceEffectPlugin*>(plugin);
      if (effect->GetFXParam() != nullptr) {
        fx.params = effect->GetFXParam()->Clone(allocator);
        effect->SubscribeRTPC(fx.params, nullptr);
      }
      fx.context = SndNew<CSndBusFxContext>(g_DefaultPoolId, slot, m_pBusNode, environmentID);
      fx.bypass = bypassed ? kBypassNow : 0;
      SndAudioFormat format;
      format.SetAll(g_SndOutputTiming.sampleRate, m_buffer.channelMask, 32, 4 * m_buffer.NumChannels(),
                    SndSampleType::Float, true);
      if (fx.context != nullptr && fx.plugin->Init(allocator, fx.context, fx.params, format) == SND_Success) {
        fx.plugin->Reset();
        result = SND_Success;
      } else {
        ReleaseFx(slot);
      }
    }
  }
  effect->Release();
  return result;
}

void CSndBusMix::LoadAllFx(SndUniqueID environmentID) {
  m_environmentID = environmentID;
  for (uint32_t slot = 0; slot < kNumSlots; ++slot) {
    static_cast<void>(SetFx(m_pBusNode, slot, environmentID));
  }
  if (m_pBusNode == nullptr && environmentID != 0) {
    // An environment's bus has no node of its own, and the master's bypass of its own
    // effects is none of its business: the bus that hosts the sends passes its bypass on.
    m_bypassAll = static_cast<uint8_t>(m_bypassAll & ~kBypassNow);
    return;
  }
  CSndBus* const node = m_pBusNode != nullptr ? m_pBusNode : CSndBus::GetMasterBusAndAddRef();
  if (node != nullptr) {
    m_bypassAll =
        static_cast<uint8_t>((m_bypassAll & ~kBypassNow) | (node->GetBypassAllFX(nullptr) ? kBypassNow : 0));
    if (m_pBusNode == nullptr) {
      node->Release();
    }
  }
}

bool CSndBusMix::UsesBank(const CSndUsageSlot* bank) const {
  for (const FxSlot& fx : m_slots) {
    if (fx.context != nullptr && fx.context->UsesBank(bank)) {
      return true;
    }
  }
  return false;
}

void CSndBusMix::ReleaseAllFx() {
  for (uint32_t slot = 0; slot < kNumSlots; ++slot) {
    ReleaseFx(slot);
  }
}

void CSndBusMix::SetFxBypass(uint32_t bits, uint32_t mask) {
  for (uint32_t slot = 0; slot < kNumSlots; ++slot) {
    if ((mask & (1u << slot)) != 0) {
      const uint8_t now = (bits & (1u << slot)) != 0 ? kBypassNow : 0;
      m_slots[slot].bypass = static_cast<uint8_t>((m_slots[slot].bypass & ~kBypassNow) | now);
    }
  }
  if ((mask & 0x10) != 0) {
    m_bypassAll = static_cast<uint8_t>((m_bypassAll & ~kBypassNow) | ((bits & 0x10) != 0 ? kBypassNow : 0));
  }
}

void CSndBusMix::SetVolumeDb(float db) {
  m_volumeDb = db;
  m_volume = SndMath::dBToLin(db);
}

void CSndBusMix::ResetVolumeDb(float db) {
  SetVolumeDb(db);
  m_previousVolume = m_volume;
}

void CSndBusMix::SetLfeDb(float db) {
  m_lfeDb = db;
  m_lfe = SndMath::dBToLin(db);
}

void CSndBusMix::ResetLfeDb(float db) {
  SetLfeDb(db);
  m_previousLfe = m_lfe;
}

void CSndBusMix::SetEnvironmentValues(const SndGameSpeakerVolumes& values) {
  m_environment = values;
}

void CSndBusMix::UpdateVolumes() {
  if (m_state != SndBusMixState::HasData) {
    if (m_pBusNode != nullptr && m_environmentID == 0) {
      SetVolumeDb(m_pBusNode->GetMixVolume());
      SetLfeDb(m_pBusNode->GetMixLfe());
      m_previousVolume = m_volume;
      m_previousLfe = m_lfe;
    }
    if (m_environmentID != 0 && g_pEnvironmentMgr != nullptr) {
      // Where the bus starts, as its volume does: a ramp down from unity would lift the
      // first buffer of a quietened environment above its level.
      m_environment = m_previousEnvironment = g_pEnvironmentMgr->GetEnvironmentParams(m_environmentID);
    }
  }
  ++m_attached;
}

void CSndBusMix::MixVoice(const SndAudioBuffer& voice, const SndVoiceGains& gains) {
  if (voice.validFrames == 0 || m_buffer.data == nullptr) {
    return;
  }
  m_buffer.status = SND_DataReady;
  if (m_state == SndBusMixState::NoData) {
    m_state = SndBusMixState::HasData;
  }
  ZeroTail(voice);
  // The mixers read the voice's own gain records: a copy of them would cost a pass over
  // both for each voice and change nothing.
  const SndSpeakerVolumes* const current = gains.end;
  const SndSpeakerVolumes* const previous = gains.start;
  const SndMixerContext& context = m_context;
  switch (m_buffer.channelMask) {
  case kStereo:
    CSndMixer::MixNToStereo(context, voice, m_buffer, current, previous);
    break;
  case kQuad:
    CSndMixer::MixNToQuad(context, voice, m_buffer, current, previous);
    break;
  case kFivePointOne:
    CSndMixer::MixNTo51(context, voice, m_buffer, current, previous);
    break;
  default:
    MixToOtherLayout(context, voice, m_buffer, current, previous,
                     std::min(voice.NumChannels(), kSndMaxVoiceChannels));
    break;
  }
  m_buffer.validFrames = static_cast<uint16_t>(context.frames);
}

bool CSndBusMix::MixBus(CSndBusMix& child) {
  const SndAudioBuffer& in = child.m_buffer;
  if (in.validFrames == 0 || m_buffer.data == nullptr) {
    return true;
  }
  m_buffer.status = SND_DataReady;
  if (m_state == SndBusMixState::EffectsNotLoaded) {
    LoadAllFx(0);
    m_state = SndBusMixState::HasData;
  } else if (m_state == SndBusMixState::NoData) {
    m_state = SndBusMixState::HasData;
  }
  ZeroTail(in);
  const SndMixerContext& context = m_context;
  uint32_t from[6];
  uint32_t to[6];
  const uint32_t inCount = PlanarSpeakers(in.channelMask, from);
  const uint32_t outCount = PlanarSpeakers(m_buffer.channelMask, to);
  if (outCount == 1 && to[0] != SndSpeaker::Lfe && inCount > 1) {
    MixToOneSpeaker(child, inCount, from);
  } else if (in.channelMask == kFivePointOne && m_buffer.channelMask == kFivePointOne) {
    CSndMixer::Mix51Direct(context, in, m_buffer, child.m_rampEnd, child.m_rampStart);
  } else if (in.channelMask == kStereo) {
    CSndMixer::MixStereoDirect(context, in, m_buffer, child.m_rampEnd, child.m_rampStart);
  } else {
    // Any other layout (four channels among them) goes channel to channel onto the
    // same speakers of the target; a speaker the target lacks is not mixed.
    bool whole = true;
    for (uint32_t k = 0; k < inCount; ++k) {
      const uint32_t speaker = from[k];
      uint32_t j = 0;
      while (j < outCount && to[j] != speaker) {
        ++j;
      }
      if (j == outCount) {
        whole = false;
        continue;
      }
      const float start = child.m_rampStart.v[speaker];
      const float step = (child.m_rampEnd.v[speaker] - start) * context.oneOverFrames;
      CSndMixer::MixChannel(context, in.Channel(k), m_buffer.Channel(j), start, step);
    }
    if (!whole) {
      return false;
    }
  }
  m_buffer.validFrames = static_cast<uint16_t>(context.frames);
  return true;
}

void CSndBusMix::MixToOneSpeaker(const CSndBusMix& child, uint32_t inCount, const uint32_t* speakers) {
  // A wider bus mixed into one of a single speaker (an environment's bus, which mixes in
  // the output's layout, into a centre bus): the child's channels would all be dropped
  // but that speaker's, and a send panned elsewhere heard nowhere. Each main channel
  // comes in with its own ramp, scaled by 1 / sqrt(main channels): a sound spread evenly
  // over all of them arrives at the level a voice panned that way has on this bus, the
  // power sum of its gains, and one spread over fewer of them close to it. The LFE stays
  // out, as it does for voices.
  uint32_t mains = 0;
  for (uint32_t k = 0; k < inCount; ++k) {
    mains += speakers[k] != SndSpeaker::Lfe ? 1 : 0;
  }
  if (mains == 0 || child.m_buffer.maxFrames < m_context.frames) {
    return;
  }
  const float fold = 1.0f / std::sqrt(static_cast<float>(mains));
  for (uint32_t k = 0; k < inCount; ++k) {
    const uint32_t speaker = speakers[k];
    if (speaker == SndSpeaker::Lfe) {
      continue;
    }
    const float start = child.m_rampStart.v[speaker] * fold;
    const float step = (child.m_rampEnd.v[speaker] * fold - start) * m_context.oneOverFrames;
    CSndMixer::MixChannel(m_context, child.m_buffer.Channel(k), m_buffer.Channel(0), start, step);
  }
}

bool CSndBusMix::RunEffects() {
  const bool allBypassed = (m_bypassAll & kBypassNow) != 0;
  bool executed = false;
  for (FxSlot& fx : m_slots) {
    if (fx.plugin != nullptr) {
      if ((fx.bypass & kBypassNow) == 0 && !allBypassed) {
        fx.plugin->Execute(&m_buffer);
        // Past the valid frames too: summed into the parent and the master, one sample that
        // is no finite number takes every other sound with it, and an effect may ring on past
        // the valid frames of a buffer nothing was mixed into, which then passes on whole.
        m_buffer.SilenceNonFinite(m_buffer.maxFrames);
        executed = true;
      } else if ((fx.bypass & kBypassLast) == 0) {
        fx.plugin->Reset();
      }
    }
    fx.bypass = static_cast<uint8_t>((fx.bypass & kBypassNow) | ((fx.bypass & kBypassNow) << 1));
  }
  m_bypassAll = static_cast<uint8_t>((m_bypassAll & kBypassNow) | ((m_bypassAll & kBypassNow) << 1));
  return executed;
}

void CSndBusMix::MakeRamps() {
  for (uint32_t s = 0; s < SndSpeaker::Lfe; ++s) {
    m_rampEnd.v[s] = Capped(m_environment.volumes[s] * m_volume);
    m_rampStart.v[s] = Capped(m_previousEnvironment.volumes[s] * m_previousVolume);
  }
  m_rampEnd.v[SndSpeaker::Lfe] = Capped(m_lfe * m_environment.volumes[SndSpeaker::Lfe]);
  m_rampStart.v[SndSpeaker::Lfe] = Capped(m_previousLfe * m_previousEnvironment.volumes[SndSpeaker::Lfe]);
  m_previousEnvironment = m_environment;
  m_previousVolume = m_volume;
  m_previousLfe = m_lfe;
}

void CSndBusMix::RunEffectsRingingOn() {
  const bool mixedInto = m_buffer.status == SND_DataReady;
  const bool executed = RunEffects();
  // An effect rings on after what is mixed into its bus ends (a reverb's tail, an echo):
  // what it gives out of silence is heard, and the bus lives on, until it falls below the
  // volume threshold, whether or not the effect marked the buffer as its tail. Cut at the
  // end of the last buffer mixed into the bus, such a tail was never heard.
  // Silence that no effect ran over stays silence: nothing to look for.
  if (executed && !mixedInto && m_buffer.status != SND_DataReady && RingsOn()) {
    m_buffer.status = SND_DataReady;
    m_buffer.validFrames = m_buffer.maxFrames;
  }
}

void CSndBusMix::MixDown(CSndBusMix& target) {
  if (m_state == SndBusMixState::HasData) {
    RunEffectsRingingOn();
  }
  MakeRamps();
  static_cast<void>(target.MixBus(*this));
  Clear();
}

bool CSndBusMix::RingsOn() const {
  if (m_buffer.data == nullptr) {
    return false;
  }
  const float threshold = CSndVolumeThreshold::GetLinear();
  const auto* const samples = static_cast<const float*>(m_buffer.data);
  const uint32_t count = m_bufferBytes / sizeof(float);
  for (uint32_t i = 0; i < count; ++i) {
    // Written so that a sample that is not a number counts as silence.
    if (samples[i] > threshold || samples[i] < -threshold) {
      return true;
    }
  }
  return false;
}

void CSndBusMix::MixDownInPlace() {
  MakeRamps();
  if (m_buffer.validFrames == 0 || m_buffer.data == nullptr) {
    return;
  }
  const SndMixerContext& context = m_context;
  uint32_t speakers[6];
  const uint32_t count = PlanarSpeakers(m_buffer.channelMask, speakers);
  for (uint32_t k = 0; k < count && k < m_buffer.NumChannels(); ++k) {
    const float start = m_rampStart.v[speakers[k]];
    const float step = (m_rampEnd.v[speakers[k]] - start) * context.oneOverFrames;
    float* const channel = m_buffer.Channel(k);
    for (uint32_t i = 0; i < m_buffer.validFrames; ++i) {
      channel[i] *= start + step * static_cast<float>(i);
    }
  }
}

bool CSndBusMix::MasterMixDown(float* output) {
  const bool hasData = m_state == SndBusMixState::HasData;
  if (hasData) {
    RunEffectsRingingOn();
    m_buffer.validFrames = m_buffer.maxFrames;
  }
  SndSpeakerVolumes current;
  SndSpeakerVolumes previous;
  for (uint32_t s = 0; s < SndSpeaker::Lfe; ++s) {
    current.v[s] = Capped(m_volume);
    previous.v[s] = Capped(m_previousVolume);
  }
  current.v[SndSpeaker::Lfe] = Capped(m_lfe);
  previous.v[SndSpeaker::Lfe] = Capped(m_previousLfe);
  const SndMixerContext& context = m_context;
  if (m_buffer.channelMask == kFivePointOne) {
    CSndMixer::FinalMix51(context, m_buffer, output, current, previous);
  } else if (m_buffer.channelMask == kStereo) {
    CSndMixer::FinalMixStereo(context, m_buffer, output, current, previous);
  }
  m_previousVolume = m_volume;
  m_previousLfe = m_lfe;
  return hasData;
}

void CSndBusMix::Clear() {
  const bool hadData = m_buffer.status == SND_DataReady;
  if (m_pBusNode == nullptr && m_environmentID == 0) {
    // The master: left empty, its effects load again at its next mix.
    m_state = hadData ? SndBusMixState::HasData : SndBusMixState::EffectsNotLoaded;
  } else {
    m_state = hadData ? SndBusMixState::HasData : SndBusMixState::NoData;
  }
  m_buffer.status = SND_NoMoreData;
  m_buffer.validFrames = 0;
  if (m_buffer.data != nullptr) {
    std::memset(m_buffer.data, 0, m_bufferBytes);
  }
}
