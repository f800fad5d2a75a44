/*
 * Lets a plug-in generate a voice's audio, one Execute call per buffer. StartStream builds the
 * plug-in, its parameters and its context, and Init may alter m_format, which from then on decides
 * how buffers are allocated and freed. A failure after the effect is found unwinds through
 * StopStream, which is also the normal teardown. The node owns the samples: GetBuffer hands out a
 * copy of m_buffer's fields that points at them, and the same block is filled again until
 * ReleaseBuffer gives it back.
 */
#include "sound/sources/plugin/CSndSrcPluginNode.h"

#include <algorithm>
#include <cmath>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndIndexItem.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/CSndResampler.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/nodes/CSndSrcFxContext.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"

// The whole mask must match an entry, not just its bits: 0x3 is accepted, 0x1 and 0x2 are not.
bool CSndSrcPluginNode::IsAcceptedChannelMask(uint32_t mask) {
  static constexpr uint32_t kMasks[] = {0x3, 0x4, 0x7, 0x8, 0xB, 0xC, 0xF, 0x33, 0x37, 0x3B, 0x3F};
  return std::find(std::begin(kMasks), std::end(kMasks), mask) != std::end(kMasks);
}

SNDRESULT CSndSrcPluginNode::Fail() {
  StopStream();
  return SND_Fail;
}

SNDRESULT CSndSrcPluginNode::StartStream() {
  CSndIndexable* const found =
      SndIndexLookUp(SndIndexTable::FxCustoms, m_pInstance->GetSourceInfo().sourceID);
  if (found == nullptr) {
    return SND_Fail;
  }
  // Both ways out below call effect->Release(), so an early return added after this point must do
  // so too.
  auto* const effect = static_cast<CSndFxBase*>(found);
  SND::ISndPluginMemAlloc* const allocator = SndLEnginePluginAlloc();
  SND::ISndPlugin* plugin = nullptr;
  SNDRESULT result = SND_Fail;
  if (CSndEffectsMgr::Alloc(allocator, effect->GetFXID(), plugin) == SND_Success && plugin != nullptr) {
    // On a failed cast m_pPlugin stays null and StopStream would not see the object, so it has to
    // be ended here.
    m_pPlugin = dynamic_cast<SND::ISndSourcePlugin*>(plugin);
    if (m_pPlugin == nullptr) {
      plugin->Term(allocator); // not a source: it cannot feed a voice
    }
  }
  if (m_pPlugin != nullptr) {
    m_pluginID = effect->GetFXID();
    result = SND_Success;
    // An effect without parameters is fine, and Init then gets null. Otherwise the voice's own
    // clone is subscribed, not the effect's shared parameters, so StopStream must unsubscribe that
    // clone.
    if (SND::ISndPluginParam* const params = effect->GetFXParam(); params != nullptr) {
      m_pParams = params->Clone(allocator);
      if (m_pParams == nullptr) {
        result = SND_Fail;
      } else {
        effect->SubscribeRTPC(m_pParams, m_pInstance->GetGameObj());
      }
    }
  }
  if (result == SND_Success) {
    m_pContext = SndNew<CSndSrcFxContext>(g_LEngineDefaultPoolId, m_pInstance);
    result = m_pContext != nullptr ? SND_Success : SND_Fail;
  }
  if (result == SND_Success) {
    // Only a starting point: Init receives a pointer to m_format, so the checks and SetMediaFormat
    // must read it after that call.
    m_format.sampleRate = m_pInstance->IsMotion() ? kMotionRate : g_SndOutputTiming.sampleRate;
    m_format.packed = kDefaultFormatWord;
    SndPluginInfo info;
    (void)m_pPlugin->GetPluginInfo(info);
    const SNDRESULT init = m_pPlugin->Init(allocator, m_pContext, m_pParams, &m_format);
    // A layout the pipeline has no place for, or samples its kernels cannot read, must
    // fail the voice now rather than reach the mixers.
    if (init != SND_Success || !IsAcceptedChannelMask(m_format.ChannelMask()) ||
        CSndResampler::ValidateFormat(m_format) != SND_Success || m_pPlugin->Reset() != SND_Success) {
      result = SND_Fail;
    }
  }
  if (result != SND_Success) {
    effect->Release();
    return Fail();
  }
  m_pInstance->SetMediaFormat(m_format);
  m_pInstance->InvalidateFeedbackParams();
  effect->Release();
  return SND_Success;
}

// Runs after a failed start, on a normal stop and from the destructor, so each member may be null
// and is nulled once freed. The buffer goes first, while m_format still tells how it was
// allocated, and the plug-in ends before the context and parameters that Init gave it.
void CSndSrcPluginNode::StopStream() {
  ReleaseBuffer();
  SND::ISndPluginMemAlloc* const allocator = SndLEnginePluginAlloc();
  if (m_pPlugin != nullptr) {
    m_pPlugin->Term(allocator);
    m_pPlugin = nullptr;
  }
  SndDelete(g_LEngineDefaultPoolId, m_pContext);
  m_pContext = nullptr;
  if (m_pParams != nullptr) {
    // Unsubscribing comes before Term, or the manager would be left with a pointer to ended
    // parameters.
    if (g_pRTPCMgr != nullptr) {
      g_pRTPCMgr->UnSubscribeAll(m_pParams);
    }
    m_pParams->Term(allocator);
    m_pParams = nullptr;
  }
}

void CSndSrcPluginNode::GetBuffer(SndVPLState& state) {
  SndAudioBuffer& buffer = state.buffer;
  if (m_pPlugin == nullptr) {
    buffer = SndAudioBuffer{};
    state.result = SND_Fail;
    return;
  }
  const uint16_t frames = std::min<uint16_t>(buffer.maxFrames, static_cast<uint16_t>(kSndBufferFrames));
  if (frames == 0) {
    state.result = SND_NoMoreData;
    return;
  }
  if (m_buffer.data != nullptr && m_buffer.maxFrames >= frames) {
    m_buffer.validFrames = 0;
  } else {
    ReleaseBuffer();
    if (m_format.IsNonInterleaved()) {
      if (m_buffer.Allocate(frames, m_format.ChannelMask()) != SND_Success) {
        state.result = SND_Fail;
        return;
      }
    } else {
      // The size is kept because the cache wants it again on release: 1024 frames of 4 bytes make
      // 4096.
      m_bufferBytes = static_cast<uint32_t>(frames) * m_format.BlockAlign();
      m_buffer.data = SndAudioBufferCache::Get(m_bufferBytes);
      if (m_buffer.data == nullptr) {
        state.result = SND_Fail;
        return;
      }
      m_buffer.channelMask = m_format.ChannelMask();
      m_buffer.maxFrames = frames;
    }
  }
  m_buffer.validFrames = 0;
  m_buffer.ResetPosition();
  // Set before the call so that a plug-in that leaves the status alone is recognised below.
  m_buffer.status = SND_NeedsData;
  m_pPlugin->Execute(&m_buffer);
  // The plug-in writes this count itself; one above the block's room would send readers past its
  // end.
  m_buffer.validFrames = std::min(m_buffer.validFrames, m_buffer.maxFrames);
  if (m_format.IsNonInterleaved() && m_format.SampleType() == SndSampleType::Float &&
      m_format.BitsPerSample() == 32) {
    m_buffer.SilenceNonFinite();
  }
  if (m_buffer.validFrames == 0 && (m_buffer.status == SND_DataReady || m_buffer.status == SND_NeedsData)) {
    // A plug-in with nothing to give yet (an input that has not started, or stalled)
    // that says its empty buffer is ready, or says nothing: taken as data, the voice
    // would ask it again and again within this buffer while the render holds the
    // engine's lock, or end as if its input were over. It waits for the next buffer,
    // as a stream whose data is late does.
    m_buffer.status = SND_NoDataReady;
  }
  buffer = m_buffer;
  buffer.maxFrames = m_buffer.maxFrames;
  state.result = static_cast<SNDRESULT>(m_buffer.status);
}

void CSndSrcPluginNode::ReleaseBuffer() {
  if (m_buffer.data != nullptr) {
    if (m_format.IsNonInterleaved()) {
      m_buffer.Free();
    } else {
      SndAudioBufferCache::Release(m_bufferBytes, m_buffer.data);
    }
  }
  m_buffer = SndAudioBuffer{};
  m_bufferBytes = 0;
}

// Skipping means generating frames and throwing them away. `frames` goes in as the number wanted
// and comes out as the number skipped, at most kSndBufferFrames a call, so a longer skip takes
// several calls. A plug-in with nothing to give yet reports SND_DataReady with 0 frames.
SNDRESULT CSndSrcPluginNode::TimeSkip(uint32_t& frames) {
  SndVPLState state;
  state.buffer.maxFrames = static_cast<uint16_t>(std::min<uint32_t>(frames, kSndBufferFrames));
  GetBuffer(state);
  frames = state.buffer.data != nullptr ? state.buffer.validFrames : 0;
  ReleaseBuffer();
  return state.result == SND_NoMoreData || state.result == SND_Fail ? state.result : SND_DataReady;
}

// Other behaviours leave the plug-in's state as it is, so it later carries on from where it
// stopped.
void CSndSrcPluginNode::VirtualOn(uint32_t behavior) {
  if (behavior == kSndResumeFromStart && m_pPlugin != nullptr) {
    m_pPlugin->Reset();
  }
}

SNDRESULT CSndSrcPluginNode::VirtualOff(uint32_t /*behavior*/, bool /*useSourceOffset*/) {
  return SND_Success;
}

double CSndSrcPluginNode::GetDuration() const {
  return m_pPlugin != nullptr ? static_cast<double>(m_pPlugin->GetDuration()) : 0.0;
}

SNDRESULT CSndSrcPluginNode::StopLooping() {
  return m_pPlugin != nullptr ? m_pPlugin->StopLooping() : SND_Fail;
}

SNDRESULT CSndSrcPluginNode::ChangeSourcePosition() {
  const uint8_t flags = m_pInstance->GetSeekFlags();
  double frames = 0.0;
  const double duration = GetDuration();
  if ((flags & kSndSeekIsFraction) != 0 && duration > 0.0) {
    // The duration is in milliseconds: a fraction of 0.5 in 2000 ms at 48000 Hz gives frame 48000.
    frames = static_cast<double>(m_pInstance->GetSeekFraction()) * duration * m_format.sampleRate * 0.001;
  } else {
    // A position counts frames at the output rate and is rescaled to the plug-in's: 48000 at an
    // output of 48000 Hz becomes 24000 for a 24000 Hz plug-in. The floor of 1.0 prevents a
    // division by zero.
    const double outputRate = m_pInstance->IsMotion() ? kMotionRate : g_SndOutputTiming.sampleRate;
    frames =
        static_cast<double>(m_pInstance->GetSeekPosition()) * m_format.sampleRate / std::max(outputRate, 1.0);
  }
  m_pInstance->SetSeekDone(0);
  // Clamped at both ends first, since converting a double outside the range of uint32_t is
  // undefined.
  const uint32_t start = frames >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::max(frames, 0.0));
  return m_pPlugin != nullptr ? m_pPlugin->Seek(start) : SND_Fail;
}
