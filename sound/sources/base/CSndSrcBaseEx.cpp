/*
 * Does the frame arithmetic and reporting that media sources share. A seek request is turned into
 * a source frame and folded into the loop region, which also sets the loops left. Markers taken
 * over from the media header are either attached to the buffers whose frames cover them or, for
 * frames skipped without a buffer, reported directly to the playing manager. Loop points, markers
 * and format must therefore be in place before a seek is worked out.
 */
#include "sound/sources/base/CSndSrcBaseEx.h"

#include <cmath>

#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/sources/base/SndMediaHeader.h"

namespace {

// Replaces the output sample rate when the seek position of a motion instance is converted to
// source frames.
constexpr uint32_t kMotionRate = 375;

uint32_t ClampToFrames(double frames) {
  // Written as a negated test so that NaN also gives 0; converting NaN or a value out of range to
  // an integer is undefined.
  if (!(frames > 0.0)) {
    return 0;
  }
  return frames >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
}

} // namespace

CSndSrcBaseEx::CSndSrcBaseEx(CSndPlaybackInstance* instance)
    : CSndVPLSrcNode(instance), m_loopsLeft(instance->GetLoopCount()) {}

uint32_t CSndSrcBaseEx::FoldPosition(uint32_t position, uint32_t loopStart, uint32_t loopEnd, uint16_t loops,
                                     uint16_t& loopsLeft) {
  loopsLeft = loops;
  // A loop of one frame (start and end the same, but not both 0, which says there is no
  // loop) folds like any other: left where it was, a start past it lay beyond the pass's
  // end, and the source handed out frames from past its media.
  if (loops == 1 || position <= loopEnd || loopEnd < loopStart || loopEnd == 0) {
    return position;
  }
  // In 64 bits: a loop over every frame (0 to 0xFFFFFFFF) is 2^32 frames long, not 0.
  const uint64_t length = uint64_t{loopEnd} - loopStart + 1;
  // With a loop of 100 to 199 and 3 passes, position 250 is 1 whole pass and 50 frames in: it
  // becomes 150 with 2 loops left.
  const uint64_t passes = (uint64_t{position} - loopStart) / length;
  const uint64_t within = (uint64_t{position} - loopStart) % length;
  if (loops == 0) {
    return static_cast<uint32_t>(loopStart + within);
  }
  if (passes < loops) {
    loopsLeft = static_cast<uint16_t>(loops - passes);
    return static_cast<uint32_t>(loopStart + within);
  }
  loopsLeft = 1;
  // All passes are used up, so only the repeats before the last one are taken off. In the same
  // example position 450 becomes 450 - 2 * 100 = 250, beyond the loop end on the last pass.
  return static_cast<uint32_t>(position - (uint64_t{loops} - 1) * length);
}

uint32_t CSndSrcBaseEx::GetSourceOffset() {
  const uint8_t flags = m_pInstance->GetSeekFlags();
  const uint16_t loops = m_pInstance->GetLoopCount();
  const uint32_t rate = m_format.sampleRate;
  uint32_t position = 0;
  if ((flags & kSndSeekIsFraction) != 0) {
    // An endless sound has a total duration of 0, so its fraction is taken of a single pass.
    // Durations are in milliseconds: half of 2000 ms at 48000 Hz is frame 48000.
    const double duration = loops != 0 ? GetDuration() : GetDurationOnePass();
    position = ClampToFrames(std::trunc(
        static_cast<double>(rate) * static_cast<double>(m_pInstance->GetSeekFraction()) * duration * 0.001));
  } else {
    uint64_t outputRate = m_pInstance->IsMotion() ? kMotionRate : g_SndOutputTiming.sampleRate;
    outputRate = outputRate != 0 ? outputRate : 1;
    // The seek position counts frames at the output rate: 48000 at 48000 Hz is frame 24000 of a
    // 24000 Hz source. The product needs 64 bits, since 100000 * 48000 already passes 32.
    const uint64_t frames = uint64_t{m_pInstance->GetSeekPosition()} * rate / outputRate;
    position = frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
  }
  uint16_t loopsLeft = loops;
  position = FoldPosition(position, m_loopStart, m_loopEnd, loops, loopsLeft);
  if ((flags & kSndSeekSnapToMarker) != 0) {
    const SndMarker* const marker = m_markers.FindNearest(position);
    if (marker != nullptr) {
      // The marker may itself lie past the loop end, so it is folded too, counting from the loops
      // that the first fold left.
      position = FoldPosition(marker->position, m_loopStart, m_loopEnd, loopsLeft, loopsLeft);
    }
  }
  m_loopsLeft = loopsLeft;
  return position;
}

void CSndSrcBaseEx::TakeHeader(SndMediaHeader& header) {
  // Frees the markers of an earlier header first, then empties the new header's list so that the
  // same markers are not freed through both.
  m_markers.Free();
  m_markers = header.markers;
  header.markers = {};
  m_loopStart = header.loopStart;
  m_loopEnd = header.loopEnd;
}

bool CSndSrcBaseEx::WantsMarkers() const {
  return (m_pInstance->GetCallbackFlags() & SndCallback_Marker) != 0;
}

bool CSndSrcBaseEx::WantsPosition() const {
  return (m_pInstance->GetCallbackFlags() & SndCallback_EnableGetSourcePlayPosition) != 0;
}

void CSndSrcBaseEx::GetBufferMarkers(SndAudioBuffer& buffer, uint32_t position) {
  // Reads the valid frame count, so the buffer's must be set before this call.
  const MarkerSpan span{position, buffer.validFrames};
  GetBufferMarkers(buffer, &span, 1);
}

void CSndSrcBaseEx::GetBufferMarkers(SndAudioBuffer& buffer, const MarkerSpan* spans, uint32_t spanCount) {
  buffer.markerCount = 0;
  buffer.markers = nullptr;
  if (m_markers.count == 0 || !WantsMarkers()) {
    return;
  }
  const auto covers = [](const MarkerSpan& span, uint32_t p) {
    // Summed in 64 bits, as a span near the top of the 32-bit range would otherwise wrap and cover
    // nothing.
    return p >= span.position && uint64_t{p} < uint64_t{span.position} + span.frames;
  };
  uint32_t count = 0;
  for (uint32_t s = 0; s < spanCount; ++s) {
    for (uint32_t i = 0; i < m_markers.count; ++i) {
      count += covers(spans[s], m_markers.markers[i].position) ? 1 : 0;
    }
  }
  if (count == 0) {
    return;
  }
  // The buffer's marker count has 16 bits; the filling loop below stops at the same limit.
  count = count > 0xFFFFu ? 0xFFFFu : count;
  auto* entries = static_cast<SndBufferMarker*>(
      SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, count * static_cast<uint32_t>(sizeof(SndBufferMarker))));
  if (entries == nullptr) {
    // Without memory the buffer still plays, only without its markers.
    return;
  }
  const SndPlayingID playingID = m_pInstance->GetPlayingID();
  uint32_t at = 0;
  uint32_t spanOffset = 0; // of the stretch's first frame in the buffer
  for (uint32_t s = 0; s < spanCount; ++s) {
    for (uint32_t i = 0; i < m_markers.count && at < count; ++i) {
      const SndMarker& marker = m_markers.markers[i];
      if (covers(spans[s], marker.position)) {
        // The offset is counted from the buffer's start. With spans of 20 frames at 180 and 50
        // frames at 100, a marker at 120 lands at 20 + 120 - 100 = 40.
        entries[at++] = SndBufferMarker{playingID, marker, spanOffset + marker.position - spans[s].position};
      }
    }
    spanOffset += spans[s].frames;
  }
  buffer.markers = entries;
  buffer.markerCount = static_cast<uint16_t>(count);
}

void CSndSrcBaseEx::NotifyMarkersInRange(uint32_t from, uint32_t to) {
  if (m_markers.count == 0 || !WantsMarkers() || g_pPlayingMgr == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < m_markers.count; ++i) {
    const SndMarker& marker = m_markers.markers[i];
    // The end is excluded, so a marker exactly on it is reported by the range that starts there
    // and not twice.
    if (marker.position >= from && marker.position < to) {
      g_pPlayingMgr->NotifyMarker(m_pInstance->GetPlayingID(), marker);
    }
  }
}

void CSndSrcBaseEx::UpdatePosition(uint32_t position, uint32_t frames, uint32_t total) {
  const uint64_t end = uint64_t{position} + frames;
  NotifyMarkersInRange(position, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end));
  if (WantsPosition() && g_pPositionRepository != nullptr) {
    const SndPositionInfo info{position, 1.0f, total, m_format.sampleRate};
    static_cast<void>(g_pPositionRepository->UpdatePositionInfo(m_pInstance->GetPlayingID(), info, this));
  }
}

void CSndSrcBaseEx::SetBufferPosition(SndAudioBuffer& buffer, uint32_t position, uint32_t total) const {
  // Cleared even when no position is wanted, so that a reused buffer does not carry an old one.
  buffer.ResetPosition();
  if (WantsPosition()) {
    buffer.position = position;
    buffer.rate = 1.0f;
    buffer.positionWord1 = total;
    buffer.positionWord2 = m_format.sampleRate;
  }
}

void CSndSrcBaseEx::PublishFormat(uint32_t rate, uint32_t channelMask, uint32_t bitsPerSample,
                                  uint32_t blockAlign) {
  m_format.SetAll(rate, channelMask, bitsPerSample, blockAlign, SndSampleType::Integer, false);
  m_pInstance->SetMediaFormat(m_format);
  m_pInstance->InvalidateFeedbackParams();
}
