#include "sound/music/engine/CSndMusicPBI.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/music/engine/CSndMusicCtx.h"

namespace {

// The mute-map flag of a music context's fade.
constexpr uint32_t kSndMuteKeyMusicFade = 2;

// The audio frame being processed: the music's frame runs before the render of the same
// buffer, and the count moves on after it.
uint32_t CurrentBuffer() {
  return g_pAudioMgr != nullptr ? g_pAudioMgr->GetBufferTick() : 0;
}

} // namespace

CSndMusicPBI::CSndMusicPBI(CSndMusicCtx& segmentCtx, CSndParameterNodeBase& node, CSndSource* source,
                           const SndPlaybackParams& params, const SndPriorityRecord& priority,
                           const SndTrackSrcInfo* srcInfo)
    : CSndPlaybackInstance(node, source, params, 0u, priority), m_segmentCtx(segmentCtx),
      m_pSrcInfo(srcInfo) {}

SNDRESULT CSndMusicPBI::Init(const SndPathHandover& handover) {
  Connect(m_segmentCtx);
  const SNDRESULT result = CSndPlaybackInstance::Init(handover);
  // A clip that starts under a context already faded or paused takes its level at once.
  for (const CSndMusicCtx* context = &m_segmentCtx; context != nullptr && result == SND_Success;
       context = context->GetParentCtx()) {
    if (context->GetLevel() != 1.0f) {
      SetPBIFade(context, context->GetLevel());
    }
  }
  return result;
}

void CSndMusicPBI::Term(uint32_t reason) {
  if (!m_stoppedBySegment && GetParent() != nullptr) {
    m_segmentCtx.OnInstanceEnded(*this);
  }
  Disconnect();
  CSndPlaybackInstance::Term(reason);
}

void CSndMusicPBI::GetEffectiveParams(SndEffectiveParams& out) {
  CSndPlaybackInstance::GetEffectiveParams(out);
  out.pitch = 0.0f;
}

float CSndMusicPBI::GetEffectivePitch() const {
  return 0.0f;
}

void CSndMusicPBI::SetSourceOffset(uint32_t samples) {
  if (samples == 0) {
    return;
  }
  m_seekPosition = samples;
  m_flagsC = static_cast<uint8_t>((m_flagsC & ~kSndSeekFlags) | kSndSeekPending);
}

void CSndMusicPBI::OnPlayed(uint32_t /*startOffset*/) {
  m_stopOffset = -1;
  m_cutOffset = -1;
  m_stoppedBySegment = false;
}

uint32_t CSndMusicPBI::GetStopPoint() const {
  if (m_cutOffset < 0) {
    return CSndPlaybackInstance::GetStopPoint();
  }
  return CurrentBuffer() == m_cutBuffer ? static_cast<uint32_t>(m_cutOffset) : 0;
}

void CSndMusicPBI::OnStopped(int32_t frameOffset) {
  const bool cutHere = m_cutOffset >= 0 && m_cutBuffer == CurrentBuffer();
  if (frameOffset < 0) {
    m_stopOffset = -1;
    m_stoppedBySegment = true;
    // A cut inside the coming buffer ends the clip sooner than a stop over the buffer.
    if (!cutHere) {
      StopWithFade(SndFadeRequest{0, 4}, true);
    }
    return;
  }
  if (m_stoppedBySegment && m_stopOffset >= 0 && m_stopOffset <= frameOffset) {
    return;
  }
  m_stopOffset = frameOffset;
  m_stoppedBySegment = true;
  if (IsPaused()) {
    StopWithFade(SndFadeRequest{0, 4}, true);
    return;
  }
  // The voice plays this frame's buffer up to the sample, at the level it has, and ends
  // with it: no fade, and no command that would end it before the buffer.
  if (!cutHere || frameOffset < m_cutOffset) {
    m_cutOffset = frameOffset;
    m_cutBuffer = CurrentBuffer();
  }
  StopImmediately(0, true);
}

void CSndMusicPBI::OnResumed() {
  Resume();
  // A pause of the instance took its pause level to 0; the contexts above carry every
  // fade of their own in the mute map, so the instance itself comes back whole.
  m_fadeRatio = 1.0f;
  m_pauseRatio = 1.0f;
  ComputeEffectiveVolumes();
}

void CSndMusicPBI::SetPBIFade(const void* key, float ratio) {
  static_cast<void>(SetMuteMapEntryNow(SndMuteKey{key, kSndMuteKeyMusicFade}, ratio));
}
