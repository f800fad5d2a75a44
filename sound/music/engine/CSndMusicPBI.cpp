#include "sound/music/engine/CSndMusicPBI.h"

#include "sound/core/engine/SndEngineTypes.h"
#include "sound/music/engine/CSndMusicCtx.h"

namespace {

// The mute-map flag of a music context's fade.
constexpr uint32_t kSndMuteKeyMusicFade = 2;

} // namespace

CSndMusicPBI::CSndMusicPBI(CSndMusicCtx& segmentCtx, CSndParameterNodeBase& node, CSndSource* source,
                           const SndPlaybackParams& params, const SndPriorityRecord& priority,
                           const SndTrackSrcInfo* srcInfo)
    : CSndPlaybackInstance(node, source, params, 0u, priority), m_segmentCtx(segmentCtx),
      m_pSrcInfo(srcInfo) {}

SNDRESULT CSndMusicPBI::Init(const SndPathHandover& handover) {
  Connect(m_segmentCtx);
  return CSndPlaybackInstance::Init(handover);
}

void CSndMusicPBI::Term(uint32_t reason) {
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
  m_stoppedBySegment = false;
}

void CSndMusicPBI::OnStopped(int32_t frameOffset) {
  const bool earlierKept = m_stopOffset >= 0 && (frameOffset < 0 ? false : m_stopOffset <= frameOffset);
  if (!earlierKept) {
    m_stopOffset = frameOffset;
  }
  m_stoppedBySegment = true;
  StopWithFade(SndFadeRequest{0, 4}, true);
}

void CSndMusicPBI::OnResumed() {
  Resume();
  m_fadeRatio = 1.0f;
  ComputeEffectiveVolumes();
}

void CSndMusicPBI::SetPBIFade(const void* key, float ratio) {
  static_cast<void>(SetMuteMapEntryNow(SndMuteKey{key, kSndMuteKeyMusicFade}, ratio));
}
