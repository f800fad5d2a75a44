#include "sound/pipeline/nodes/CSndVoiceContext.h"

#include <algorithm>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/CSndVPLFxNode.h"
#include "sound/pipeline/nodes/CSndVPLFxNodeOutOfPlace.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/ISndVoiceBus.h"
#include "sound/pipeline/nodes/ISndVoiceMotion.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"
#include "sound/pipeline/nodes/SndMotionBlock.h"
#include "sound/pipeline/nodes/SndVoiceMarkers.h"
#include "sound/pipeline/nodes/SndVoiceVolumesSeam.h"

namespace {

constexpr uint32_t kReasonNone = 0;
constexpr uint32_t kReasonFailed = 1;

bool IsData(SNDRESULT result) {
  return result == SND_DataReady || result == SND_NoMoreData;
}

} // namespace

SNDRESULT CSndVoiceContext::Init(uint32_t sampleRate) {
  m_state = Created;
  m_pNextSource = nullptr;
  for (auto& row : m_prevDry) {
    std::fill(std::begin(row), std::end(row), 0.0f);
  }
  for (auto& row : m_prevWet) {
    std::fill(std::begin(row), std::end(row), 0.0f);
  }
  m_updated = false;
  m_dryPathLPF = 0.0f;
  m_sampleRate = sampleRate;
  m_audibleLastBuffer = true;
  m_belowLastBuffer = true;
  for (SndEnvSend& send : m_sends) {
    send = SndEnvSend{};
  }
  return SND_Success;
}

ISndVoiceInstance* CSndVoiceContext::Voice() const {
  return m_pSource != nullptr ? SndVoiceSide(m_pSource->GetInstance()) : nullptr;
}

void CSndVoiceContext::DestroySource(CSndVPLSrcNode*& source, uint32_t reason) {
  if (source != nullptr) {
    source->Stop(reason);
    SndDelete(g_LEngineDefaultPoolId, source);
    source = nullptr;
  }
}

SNDRESULT CSndVoiceContext::AttachSource(CSndVPLSrcNode* source, bool first) {
  if (source == nullptr) {
    return SND_Fail;
  }
  CSndPlaybackInstance* const instance = source->GetInstance();
  ISndVoiceInstance* const voice = SndVoiceSide(instance);
  if (voice == nullptr) {
    DestroySource(source, kReasonFailed);
    return SND_Fail;
  }
  voice->SetVoiceContext(this);
  if (first) {
    m_belowBehavior = instance->GetVirtualBehavior(m_resumeBehavior);
  }
  if (m_belowBehavior != kSndVirtualKeepPlaying && SndVoiceStartsBelowThreshold(instance)) {
    if (m_belowBehavior == kSndVirtualKill) {
      DestroySource(source, kReasonFailed);
      return SND_NotHandled;
    }
    if (m_belowBehavior == kSndVirtualSend && m_resumeBehavior == kSndResumeFromStart && first) {
      m_audibleLastBuffer = false;
      (m_pSource == nullptr ? m_pSource : m_pNextSource) = source;
      return SND_Success;
    }
  }
  const SNDRESULT ready = source->MarkReady();
  if (ready != SND_Success && ready != SND_StreamHeaderNotReady) {
    DestroySource(source, kReasonFailed);
    return ready;
  }
  if (m_pSource == nullptr) {
    m_pSource = source;
    if (ready == SND_Success && m_audibleLastBuffer) {
      return BuildChain();
    }
    return ready;
  }
  DestroySource(m_pNextSource, kReasonNone);
  m_pNextSource = source;
  return ready;
}

SNDRESULT CSndVoiceContext::MakeFxNode(uint32_t slot, const SndAudioFormat& format,
                                       CSndVPLFxNodeBase*& node) {
  node = nullptr;
  ISndVoiceInstance* const voice = Voice();
  if (voice == nullptr) {
    return SND_Success;
  }
  SndFxLookup lookup;
  voice->GetFx(slot, lookup);
  if (lookup.effect == nullptr) {
    return SND_Success;
  }
  auto* const effect = static_cast<CSndFxBase*>(lookup.effect);
  SND::ISndPlugin* plugin = nullptr;
  SNDRESULT result = SND_Success;
  if (CSndEffectsMgr::Alloc(SndLEnginePluginAlloc(), effect->GetFXID(), plugin) == SND_Success &&
      plugin != nullptr) {
    SndPluginInfo info;
    // A source plug-in named in an effect slot (a bank may name any key) is no effect: it
    // has other operations behind the same places, and would be driven through them.
    const bool known = plugin->GetPluginInfo(info) == SND_Success && info.eType != SndPluginTypeSource;
    if (!known || info.bSecond != 0) {
      plugin->Term(SndLEnginePluginAlloc());
    } else {
      CSndVPLFxNodeBase* made = nullptr;
      if (info.bIsInPlace != 0) {
        made = SndNew<CSndVPLFxNode>(g_LEngineDefaultPoolId);
      } else {
        made = SndNew<CSndVPLFxNodeOutOfPlace>(g_LEngineDefaultPoolId);
      }
      if (made == nullptr) {
        plugin->Term(SndLEnginePluginAlloc());
        result = SND_Fail;
      } else if (made->Init(plugin, effect, slot, m_pSource->GetInstance(), format) != SND_Success) {
        // The voice plays on without this effect.
        SndDelete(g_LEngineDefaultPoolId, made);
      } else {
        made->SetBypass(lookup.bypassed);
        node = made;
      }
    }
  }
  lookup.effect->Release();
  return result;
}

void CSndVoiceContext::ConnectChain() {
  CSndVPLNode* previous = &m_pitchNode;
  m_pitchNode.Connect(m_pSource);
  for (CSndVPLFxNodeBase* fx : m_pFx) {
    if (fx != nullptr) {
      fx->Connect(previous);
      previous = fx;
    }
  }
  m_lpfNode.Connect(previous);
}

SNDRESULT CSndVoiceContext::BuildChain() {
  if (m_pSource == nullptr) {
    return SND_Fail;
  }
  SNDRESULT result = m_pitchNode.Init(m_pSource->GetInstance(), this, m_sampleRate);
  if (result != SND_Success) {
    return result;
  }
  const SndAudioFormat format = m_pitchNode.GetOutputFormat();
  for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
    DestroyFx(slot);
    result = MakeFxNode(slot, format, m_pFx[slot]);
    if (result != SND_Success) {
      return result;
    }
  }
  result = m_lpfNode.Init(&m_params, format);
  if (result != SND_Success) {
    return result;
  }
  // The dry path's filter keeps its state from one source to the next, but a source of
  // another layout needs memories of its own channels: kept, it filtered only as many
  // channels as the first source had.
  if (!m_dryLPFNode.IsInitialized() ||
      m_dryLPFNode.GetFilter().GetParams().channelMask != format.ChannelMask()) {
    result = m_dryLPFNode.Init(nullptr, format);
    m_dryPathLPF = 0.0f;
    if (result != SND_Success) {
      return result;
    }
  }
  ConnectChain();
  m_chainBuilt = true;
  m_fadeInPending = true;
  return SND_Success;
}

void CSndVoiceContext::DestroyFx(uint32_t slot) {
  if (m_pFx[slot] != nullptr) {
    m_pFx[slot]->Term();
    SndDelete(g_LEngineDefaultPoolId, m_pFx[slot]);
    m_pFx[slot] = nullptr;
  }
}

void CSndVoiceContext::ReleaseChain(uint32_t reason) {
  DestroySource(m_pSource, reason);
  for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
    DestroyFx(slot);
  }
  m_pitchNode.Term();
  m_pitchNode.Connect(nullptr);
  m_lpfNode.Term();
  m_lpfNode.Connect(nullptr);
  m_chainBuilt = false;
  m_audibleLastBuffer = true;
}

void CSndVoiceContext::Term() {
  ReleaseChain(kReasonNone);
  DestroySource(m_pNextSource, kReasonNone);
  m_dryLPFNode.Term();
  SndDestroyMotionBlock(m_pMotion);
  m_pMotion = nullptr;
}

CSndVPLSrcNode* CSndVoiceContext::SwitchToNextSource() {
  CSndVPLSrcNode* const next = m_pNextSource;
  m_pNextSource = nullptr;
  DestroySource(m_pSource, kReasonNone);
  m_pSource = next;
  ISndVoiceInstance* const voice = Voice();
  if (voice != nullptr) {
    voice->SetVoiceContext(this);
  }
  m_pSource->Start();
  m_pSource->NotifySourceDuration();
  for (CSndVPLFxNodeBase* fx : m_pFx) {
    if (fx != nullptr) {
      fx->SetInstance(m_pSource->GetInstance());
    }
  }
  if (voice != nullptr) {
    voice->GetEffectiveParams(m_params);
  }
  return m_pSource;
}

void CSndVoiceContext::DropNextSource(bool failed) {
  DestroySource(m_pNextSource, failed ? kReasonFailed : kReasonNone);
}

SNDRESULT CSndVoiceContext::TimeSkip(uint32_t& frames) {
  if (m_chainBuilt) {
    return m_lpfNode.TimeSkip(frames);
  }
  // A voice that turned virtual before it ever ran: its source alone keeps the time.
  if (m_pSource != nullptr && m_pSource->IsStarted()) {
    return m_pSource->TimeSkip(frames);
  }
  return SND_DataReady;
}

bool CSndVoiceContext::Update(SndVPLState& state) {
  if (m_state != Playing || m_pSource == nullptr) {
    return false;
  }
  ISndVoiceInstance* const voice = Voice();
  if (voice == nullptr) {
    Stop();
    return false;
  }
  const uint32_t stopPoint = voice->GetStopPoint();
  if (stopPoint != kSndNoStopPoint) {
    state.stopAtEnd = true;
    state.stopFor = voice;
    if (stopPoint == 0) {
      Stop();
      return false;
    }
  }
  voice->GetEffectiveParams(m_params);
  state.buffer.channelMask = voice->GetMediaFormat().ChannelMask();
  bool below = false;
  ComputeSpeakerVolumes(state, state.submixHost, below);

  const bool audible = !(m_belowLastBuffer && below);
  if (below || state.feedback) {
    if (voice->IsStopMarked()) {
      state.stopAtEnd = true;
      state.stopFor = voice;
    } else if (voice->IsPauseMarked()) {
      state.pauseAtEnd = true;
    }
  }
  bool runChain = true;
  if (audible && m_belowBehavior == kSndVirtualSend && (!m_audibleLastBuffer || !m_pSource->IsStarted())) {
    if (m_pSource->IsStarted()) {
      const uint32_t answer = voice->GetVirtualReturn(m_resumeBehavior);
      if (answer == kSndVirtualReturnStop) {
        Stop();
        return false;
      }
      if (answer == kSndVirtualReturnFromOffset) {
        m_pitchNode.SetStartOffsetPending();
      }
      const SNDRESULT back =
          m_chainBuilt ? m_lpfNode.VirtualOff(m_resumeBehavior, answer == kSndVirtualReturnFromOffset)
                       : m_pSource->VirtualOff(m_resumeBehavior, answer == kSndVirtualReturnFromOffset);
      if (back != SND_Success) {
        Stop();
        return false;
      }
    } else {
      const SNDRESULT ready = m_pSource->MarkReady();
      if (ready == SND_StreamHeaderNotReady) {
        runChain = false;
      } else if (ready != SND_Success) {
        Stop();
        return false;
      }
    }
  }
  if (!audible) {
    if (m_belowBehavior == kSndVirtualSend) {
      runChain = false;
      if (m_audibleLastBuffer) {
        if (m_chainBuilt) {
          m_lpfNode.VirtualOn(m_resumeBehavior);
        } else if (m_pSource->IsStarted()) {
          m_pSource->VirtualOn(m_resumeBehavior);
        }
      }
      if (m_resumeBehavior == kSndResumeFromStart) {
        m_lpfNode.ReleaseBuffer();
      } else if (m_resumeBehavior == kSndResumeFromElapsed) {
        m_lpfNode.ReleaseBuffer();
        const uint32_t offset = voice->GetFrameOffset();
        if (offset < kSndBufferFrames) {
          uint32_t frames = kSndBufferFrames;
          state.result = TimeSkip(frames);
        } else {
          voice->SetFrameOffset(offset - kSndBufferFrames);
        }
      }
    } else if (m_belowBehavior == kSndVirtualKill) {
      Stop();
      return false;
    }
  }
  m_audibleLastBuffer = audible;
  m_belowLastBuffer = below;
  m_audibleThisBuffer = audible;
  state.render = audible;

  if (runChain) {
    const uint32_t offset = voice->GetFrameOffset();
    if (offset >= kSndBufferFrames) {
      // The whole buffer lies before the voice's start.
      voice->SetFrameOffset(offset - kSndBufferFrames);
      runChain = false;
    }
  }
  // A stream whose header had not come when it was attached has published no format
  // yet: the chain waits for it.
  if (runChain && !m_chainBuilt && !m_pSource->IsStarted()) {
    const SNDRESULT ready = m_pSource->MarkReady();
    if (ready == SND_StreamHeaderNotReady) {
      runChain = false;
    } else if (ready != SND_Success) {
      Stop();
      return false;
    }
  }
  if (runChain && !m_chainBuilt && BuildChain() != SND_Success) {
    Stop();
    return false;
  }
  // The first buffer of a chain, whether it was built here or when its source was
  // attached.
  if (runChain && m_fadeInPending) {
    m_fadeInPending = false;
    voice->ForceLPFRecompute();
    ComputeSpeakerVolumes(state, state.submixHost, below);
    // The voice fades in from silence over its first buffer.
    for (uint32_t c = 0; c < kSndMaxVoiceChannels; ++c) {
      state.dry.start[c].Zero();
      state.wet.start[c].Zero();
    }
  }
  return runChain;
}

void CSndVoiceContext::PullPitch(SndVPLState& state, uint16_t frames) {
  state.buffer = SndAudioBuffer{};
  state.buffer.maxFrames = frames;
  m_pitchNode.StartBuffer(state, m_params.pitch);
  while (state.result == SND_NeedsData && m_pSource != nullptr) {
    state.buffer = SndAudioBuffer{};
    state.buffer.maxFrames = frames;
    m_pSource->GetBuffer(state);
    m_pitchNode.Process(state);
  }
}

void CSndVoiceContext::Render(SndVPLState& state) {
  if (!m_chainBuilt) {
    return;
  }
  if (state.buffer.maxFrames == 0) {
    state.buffer.maxFrames = static_cast<uint16_t>(kSndBufferFrames);
  }
  // The frames of one buffer, as the lower engine set them: a motion voice's are
  // 384000 / output rate, whatever its own rate.
  const uint16_t frames = state.buffer.maxFrames;
  // With no effect between them, the low-pass filter runs over the frames as the pitch
  // stage converts them. Not while a source is queued: a switch to it within the buffer
  // takes the new source's parameters, and may change the buffer's layout.
  SndLPFilterPass* pass = nullptr;
  if (m_pNextSource == nullptr && std::all_of(std::begin(m_pFx), std::end(m_pFx),
                                              [](const CSndVPLFxNodeBase* fx) { return fx == nullptr; })) {
    pass = m_lpfNode.BeginPass();
  }
  m_pitchNode.SetPostFilter(pass);
  // Whatever way the render ends, the pass lets go of the resampler and its blocks.
  struct PassEnd {
    CSndVoiceContext& voice;
    ~PassEnd() {
      voice.m_pitchNode.SetPostFilter(nullptr);
      voice.m_lpfNode.AbandonPass();
    }
  } passEnd{*this};
  int searchFrom = static_cast<int>(kNumFxSlots) - 1;
  for (;;) {
    int producer = -1;
    state.result = SND_NeedsData;
    for (int i = searchFrom; i >= 0; --i) {
      if (m_pFx[i] != nullptr) {
        m_pFx[i]->PendingOutput(state);
        if (state.result != SND_NeedsData) {
          producer = i;
          break;
        }
      }
    }
    if (producer < 0) {
      PullPitch(state, frames);
    }
    if (!IsData(state.result)) {
      return;
    }
    bool again = false;
    for (int j = producer + 1; j < static_cast<int>(kNumFxSlots); ++j) {
      if (m_pFx[j] == nullptr) {
        continue;
      }
      m_pFx[j]->Process(state);
      if (state.result == SND_NeedsData) {
        searchFrom = j - 1;
        again = true;
        break;
      }
      if (!IsData(state.result)) {
        return;
      }
    }
    if (!again) {
      break;
    }
  }

  m_pitchNode.SetPostFilter(nullptr);
  const void* const converted = state.buffer.data;
  if (pass != nullptr && m_pitchNode.HoldsOutputData(converted) && m_lpfNode.FinishPass(state.buffer)) {
    // The filtered block takes the converted one's place; the pass gives that back.
    m_pitchNode.ReplaceOutputData(state.buffer.data);
  } else {
    m_lpfNode.Process(state.buffer);
  }

  ISndVoiceInstance* const voice = Voice();
  CSndPlaybackInstance* const instance = m_pSource != nullptr ? m_pSource->GetInstance() : nullptr;
  if (state.buffer.position != 0xFFFFFFFFu && g_pPositionRepository != nullptr && instance != nullptr) {
    const SndPositionInfo info{state.buffer.position, state.buffer.rate, state.buffer.positionWord1,
                               state.buffer.positionWord2};
    (void)g_pPositionRepository->UpdatePositionInfo(instance->GetPlayingID(), info, this);
  }
  const uint32_t stopPoint = voice != nullptr ? voice->GetStopPoint() : kSndNoStopPoint;
  if (stopPoint != kSndNoStopPoint) {
    state.buffer.validFrames = static_cast<uint16_t>(std::min<uint32_t>(state.buffer.validFrames, stopPoint));
    state.stopAtEnd = true;
  }
  // A queued source that cannot start (its file unreadable, its header bad) is the next
  // item's failure, not this one's: it goes, told so, and what plays now plays on.
  if (m_pNextSource != nullptr) {
    const SNDRESULT ready = m_pNextSource->MarkReady();
    if (ready != SND_Success && ready != SND_StreamHeaderNotReady) {
      DropNextSource(true);
    }
  }
  if (!IsData(state.result)) {
    return;
  }

  SndHandOverMarkers(state.buffer);

  if (m_pMotion != nullptr && g_pVoiceMotion != nullptr && g_pVoiceMotion->HasDevices()) {
    g_pVoiceMotion->MixVoice(state, *m_pMotion);
  }

  if (!m_audibleThisBuffer || state.bus == nullptr) {
    return;
  }
  if (state.submixHost) {
    for (const SndVPLSend& send : state.sends) {
      if (send.envID == 0) {
        continue;
      }
      ISndVoiceBus* const env = state.bus->GetEnvironmentalBus(send.envID);
      if (env == nullptr) {
        continue;
      }
      SndVoiceGains wet = state.wet;
      for (uint32_t c = 0; c < kSndMaxVoiceChannels; ++c) {
        for (float& v : wet.start[c].v) {
          v *= send.start;
        }
        for (float& v : wet.end[c].v) {
          v *= send.end;
        }
      }
      env->MixVoice(state.buffer, wet);
    }
  }
  // Obstruction stands between the emitter and the listener on any bus: its low-pass
  // takes the dry path after the sends have had the sound, whether or not there are any.
  const float lpf = CSndVPLLPFNode::SaneValue(state.dryPathLPF);
  if (!(lpf == 0.0f && m_dryPathLPF == 0.0f)) {
    (void)m_dryLPFNode.Process(state.buffer, lpf);
    m_dryPathLPF = lpf;
  }
  if (!state.feedback) {
    state.bus->MixVoice(state.buffer, state.dry);
  }
}

void CSndVoiceContext::GoOnWithQueued() {
  ReleaseChain(kReasonNone);
  CSndVPLSrcNode* const next = m_pNextSource;
  m_pNextSource = nullptr;
  const SNDRESULT attached = AttachSource(next, true);
  if (attached != SND_Success && attached != SND_StreamHeaderNotReady) {
    Stop();
    return;
  }
  m_pSource->Start();
  m_pSource->NotifySourceDuration();
  // Its pause, taken while it waited, found no voice of its own to pause.
  if (m_pSource->GetInstance()->IsPaused()) {
    m_pSource->Pause();
    m_state = Paused;
  }
}

bool CSndVoiceContext::HandOverToQueued() {
  ISndVoiceInstance* const queued =
      m_pNextSource != nullptr ? SndVoiceSide(m_pNextSource->GetInstance()) : nullptr;
  if (queued == nullptr || queued->IsStopMarked()) {
    return false;
  }
  // The item that goes may have held the voice paused; the one that comes is paused
  // there again only when it is paused itself.
  m_state = Playing;
  GoOnWithQueued();
  return true;
}

void CSndVoiceContext::EndOfBuffer(SndVPLState& state) {
  ISndVoiceInstance* const voice = Voice();
  const uint32_t stopPoint = voice != nullptr ? voice->GetStopPoint() : kSndNoStopPoint;
  const bool failed = state.result != SND_DataReady && state.result != SND_NoMoreData &&
                      state.result != SND_NeedsData && state.result != SND_NoDataReady;
  // A stop chosen for the instance that had the voice as the buffer began was that
  // instance's alone: a chained one that took the voice over inside the buffer plays on,
  // unless it is stopping too.
  const bool stopped =
      state.stopAtEnd && (voice == nullptr || voice == state.stopFor || stopPoint != kSndNoStopPoint);
  ISndVoiceInstance* const queued =
      m_pNextSource != nullptr ? SndVoiceSide(m_pNextSource->GetInstance()) : nullptr;
  if (state.result == SND_NoMoreData) {
    // The source ended; the one queued after it goes on in its place, unless it was
    // stopped meanwhile (with the whole chain).
    if (queued == nullptr || queued->GetStopPoint() != kSndNoStopPoint) {
      Stop();
    } else {
      GoOnWithQueued();
    }
    return;
  }
  if (failed || stopped) {
    // The next item of a chain was launched as this one started and waits on this voice:
    // a stop of this item alone leaves it to play, rather than ending it unheard (and
    // the chain going on after it).
    if (!failed && queued != nullptr && !queued->IsStopMarked()) {
      GoOnWithQueued();
    } else {
      Stop();
    }
  } else if (state.pauseAtEnd && (voice == nullptr || voice->IsPauseMarked())) {
    // The pause was chosen for the instance the voice had at the buffer's start; a
    // chained one that took the voice over inside the buffer was not paused, and plays
    // on (paused, it would stay silent while counting itself playing, deaf to a stop).
    m_state = Paused;
  }
}

void CSndVoiceContext::SetFxBypass(uint32_t bits, uint32_t mask) {
  for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
    if ((mask & (1u << slot)) != 0 && m_pFx[slot] != nullptr) {
      m_pFx[slot]->SetBypass((bits & (1u << slot)) != 0);
    }
  }
}

void CSndVoiceContext::RefreshFxBypass(uint32_t slot) {
  ISndVoiceInstance* const voice = Voice();
  if (slot >= kNumFxSlots || m_pFx[slot] == nullptr || voice == nullptr) {
    return;
  }
  SndFxLookup lookup;
  voice->GetFx(slot, lookup);
  m_pFx[slot]->SetBypass(lookup.bypassed);
  if (lookup.effect != nullptr) {
    lookup.effect->Release();
  }
}

void CSndVoiceContext::RefreshAllFxBypass() {
  for (uint32_t slot = 0; slot < kNumFxSlots; ++slot) {
    RefreshFxBypass(slot);
  }
}

void CSndVoiceContext::ReplaceFx(uint32_t slot) {
  if (slot >= kNumFxSlots || !m_chainBuilt) {
    return;
  }
  CSndVPLNode* after = &m_lpfNode;
  for (uint32_t s = slot + 1; s < kNumFxSlots; ++s) {
    if (m_pFx[s] != nullptr) {
      after = m_pFx[s];
      break;
    }
  }
  CSndVPLNode* before = &m_pitchNode;
  for (uint32_t s = slot; s-- > 0;) {
    if (m_pFx[s] != nullptr) {
      before = m_pFx[s];
      break;
    }
  }
  DestroyFx(slot);
  SndAudioFormat format;
  const SndAudioFormat source = Voice() != nullptr ? Voice()->GetMediaFormat() : SndAudioFormat{};
  format.SetAll(m_sampleRate, source.ChannelMask(), 32, 4 * source.NumChannels(), SndSampleType::Float, true);
  CSndVPLFxNodeBase* node = nullptr;
  if (MakeFxNode(slot, format, node) == SND_Success && node != nullptr) {
    m_pFx[slot] = node;
    node->Connect(before);
    after->Connect(node);
  } else {
    after->Connect(before);
  }
}

bool CSndVoiceContext::UsesFx(const CSndUsageSlot* bank) const {
  for (const CSndVPLFxNodeBase* fx : m_pFx) {
    if (fx != nullptr && fx->UsesBank(bank)) {
      return true;
    }
  }
  return false;
}

bool CSndVoiceContext::UsesBank(const CSndUsageSlot* bank) const {
  return (m_pSource != nullptr && m_pSource->ReadsBank(bank)) ||
         (m_pNextSource != nullptr && m_pNextSource->ReadsBank(bank)) || UsesFx(bank);
}

void CSndVoiceContext::SetSends(const SndEnvSend (&sends)[kSndMaxSends]) {
  for (uint32_t i = 0; i < kSndMaxSends; ++i) {
    m_sends[i] = sends[i];
  }
}

void CSndVoiceContext::MergeSends(SndVPLState& state) {
  uint32_t count = 0;
  for (const SndEnvSend& send : m_sends) {
    if (send.envID == 0) {
      break;
    }
    state.sends[count++] = SndVPLSend{send.envID, send.level, 0.0f};
  }
  for (uint32_t i = count; i < kSndMaxSends; ++i) {
    state.sends[i] = SndVPLSend{};
  }
  SndEnvSend fresh[kSndMaxSends];
  ISndVoiceInstance* const voice = Voice();
  const uint32_t given = voice != nullptr ? std::min(voice->GetSends(fresh), kSndMaxSends) : 0;
  bool sent[kSndMaxSends] = {};
  for (uint32_t n = 0; n < given && fresh[n].envID != 0; ++n) {
    bool listed = false;
    for (uint32_t i = 0; i < count; ++i) {
      if (state.sends[i].envID == fresh[n].envID) {
        state.sends[i].end = fresh[n].level;
        sent[i] = true;
        listed = true;
        break;
      }
    }
    if (!listed && count < kSndMaxSends) {
      sent[count] = true;
      state.sends[count++] = SndVPLSend{fresh[n].envID, 0.0f, fresh[n].level};
    }
  }
  // Only what this buffer sends is remembered as sent. A new send that found the list
  // full of sends fading out waits for the next buffer and fades in there from silence;
  // remembered as sent, it would start there at its full level, a step in the wet sound.
  SndEnvSend kept[kSndMaxSends];
  uint32_t keptCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (sent[i]) {
      kept[keptCount++] = SndEnvSend{state.sends[i].envID, state.sends[i].end};
    }
  }
  SetSends(kept);
}
