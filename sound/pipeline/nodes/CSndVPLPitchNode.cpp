#include "sound/pipeline/nodes/CSndVPLPitchNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/pipeline/nodes/ISndVoiceInstance.h"
#include "sound/pipeline/nodes/SndVoiceMarkers.h"

namespace {

void ResetRecord(SndAudioBuffer& buffer) {
  buffer = SndAudioBuffer{};
}

} // namespace

float CSndVPLPitchNode::SanePitch(float cents) {
  return std::isfinite(cents) ? cents : 0.0f;
}

SNDRESULT CSndVPLPitchNode::Init(CSndPlaybackInstance* instance, CSndVoiceContext* context,
                                 uint32_t sampleRate) {
  m_pInstance = instance;
  m_pContext = context;
  m_sampleRate = sampleRate;
  m_inputFinished = false;
  m_positionTaken = false;
  m_startOffsetPending = true;
  m_inputConsumed = 0;
  m_skipFraction = 0;
  m_skipHeld = 0;
  ResetRecord(m_input);
  ResetRecord(m_output);
  ISndVoiceInstance* const voice = SndVoiceSide(instance);
  if (voice == nullptr) {
    return SND_Fail;
  }
  m_inputFormat = voice->GetMediaFormat();
  if (CSndResampler::ValidateFormat(m_inputFormat) != SND_Success) {
    return SND_Fail;
  }
  const SNDRESULT result = m_resampler.Init(m_inputFormat, sampleRate);
  if (result != SND_Success) {
    return result;
  }
  const uint32_t channels = m_inputFormat.NumChannels();
  m_outputFormat.SetAll(sampleRate, m_inputFormat.ChannelMask(), 32, channels * 4, SndSampleType::Float,
                        true);
  return SND_Success;
}

void CSndVPLPitchNode::Term() {
  FreeOwnBuffer(m_output);
  m_output.Free();
  ResetRecord(m_output);
  FreeOwnBuffer(m_input);
  ResetRecord(m_input);
  m_inputConsumed = 0;
  m_pInstance = nullptr;
}

uint32_t CSndVPLPitchNode::SeekSkip() const {
  if (m_pInstance == nullptr || (m_pInstance->GetSeekFlags() & kSndSeekPending) != 0) {
    return 0;
  }
  return m_pInstance->GetSeekPosition();
}

void CSndVPLPitchNode::ReleaseInput() {
  if (m_pInput != nullptr) {
    m_pInput->ReleaseBuffer();
  }
  FreeOwnBuffer(m_input);
  ResetRecord(m_input);
  m_inputConsumed = 0;
  m_resampler.inputOffset = 0;
}

void CSndVPLPitchNode::StartBuffer(SndVPLState& state, float pitchCents) {
  m_requestedFrames = std::clamp<uint32_t>(state.buffer.maxFrames, 1, kSndBufferFrames);
  m_resampler.maxFrames = m_requestedFrames;
  m_positionTaken = false;
  const bool wasInterleaved = m_resampler.IsInterleavedOutput();
  m_resampler.SetPitch(SanePitch(pitchCents));
  if (m_output.data != nullptr && m_output.validFrames > 0 &&
      wasInterleaved != m_resampler.IsInterleavedOutput()) {
    // A buffer left half made while its stream was late goes on in the other form (integer
    // frames of three or more channels are interleaved only while the step is exactly 1):
    // the frames made so far are turned into that form, so both halves come out planar.
    const SNDRESULT converted =
        wasInterleaved ? m_resampler.DeinterleaveBuffer(&m_output) : m_resampler.InterleaveBuffer(&m_output);
    if (converted != SND_Success) {
      state.result = converted;
      return;
    }
  }
  if (m_input.validFrames > 0) {
    state.result = SND_DataReady;
    Process(state);
  } else if (m_inputFinished) {
    state.result = SND_NoMoreData;
  } else {
    state.result = SND_NeedsData;
  }
}

void CSndVPLPitchNode::WriteStartOffset() {
  ISndVoiceInstance* const voice = SndVoiceSide(m_pInstance);
  const uint32_t offset = voice != nullptr ? voice->GetFrameOffset() : 0;
  m_startOffsetPending = false;
  if (offset == 0) {
    return;
  }
  const uint32_t frames = std::min(offset, m_requestedFrames);
  // The memory comes from the cache as it was left. Interleaved output (integer frames of
  // three or more channels at an unchanged rate) is turned planar only when the buffer is
  // handed out, so its head is the first frames x channels samples, not each channel's.
  if (m_resampler.IsInterleavedOutput()) {
    std::memset(m_output.data, 0, static_cast<size_t>(frames) * m_output.NumChannels() * sizeof(float));
  } else {
    for (uint32_t c = 0; c < m_output.NumChannels(); ++c) {
      std::memset(m_output.Channel(c), 0, frames * sizeof(float));
    }
  }
  m_output.validFrames = static_cast<uint16_t>(frames);
  m_resampler.outputOffset = frames;
  voice->SetFrameOffset(offset - frames);
}

void CSndVPLPitchNode::CarryMarkers(uint32_t from, uint32_t count) {
  if (m_input.markerCount == 0 || m_input.markers == nullptr) {
    return;
  }
  uint32_t carried = 0;
  for (uint32_t i = 0; i < m_input.markerCount; ++i) {
    const uint32_t offset = m_input.markers[i].bufferOffset;
    carried += (offset >= from && offset - from < count) ? 1 : 0;
  }
  if (carried == 0) {
    return;
  }
  const uint32_t total = m_output.markerCount + carried;
  auto* grown = static_cast<SndBufferMarker*>(
      SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, total * static_cast<uint32_t>(sizeof(SndBufferMarker))));
  if (grown == nullptr) {
    FreeOwnBuffer(m_output);
    return;
  }
  uint32_t at = 0;
  for (uint32_t i = 0; i < m_output.markerCount; ++i) {
    grown[at++] = m_output.markers[i];
  }
  for (uint32_t i = 0; i < m_input.markerCount; ++i) {
    const uint32_t offset = m_input.markers[i].bufferOffset;
    if (offset >= from && offset - from < count) {
      grown[at] = m_input.markers[i];
      grown[at].bufferOffset = 0;
      ++at;
    }
  }
  FreeOwnBuffer(m_output);
  m_output.markers = grown;
  m_output.markerCount = static_cast<uint16_t>(total);
}

void CSndVPLPitchNode::Process(SndVPLState& state) {
  if (state.result == SND_NoMoreData) {
    m_inputFinished = true;
  }
  if (m_input.validFrames == 0 && state.result == SND_NoDataReady && state.buffer.validFrames == 0) {
    // A streamed source whose next bytes are late: taken as an input, its empty buffer
    // would end the voice as if the media had ended. The voice skips this buffer instead
    // and the frames converted so far wait in the output until the data comes.
    return;
  }
  if (m_input.validFrames == 0) {
    if (state.buffer.validFrames == 0 && state.result == SND_DataReady) {
      state.result = SND_NeedsData;
      return;
    }
    FreeOwnBuffer(m_input);
    m_input = state.buffer;
    state.buffer.markers = nullptr;
    state.buffer.markerCount = 0;
    m_inputConsumed = 0;
    m_resampler.inputOffset = 0;
  }
  if (m_output.data == nullptr) {
    if (m_output.Allocate(static_cast<uint16_t>(m_requestedFrames), m_outputFormat.ChannelMask()) !=
        SND_Success) {
      state.result = SND_Fail;
      return;
    }
    m_output.status = SND_NeedsData;
    m_output.ResetPosition();
    m_resampler.outputOffset = 0;
    if (m_startOffsetPending) {
      WriteStartOffset();
    }
  }

  // A skip is taken only from frames the input brought, or at its end. An input that
  // failed brought none: dropping "them" and pulling again would ask the failed source
  // at once, again and again, inside the render that holds the engine's lock. It ends
  // the voice as it does without a skip.
  const uint32_t skip = SeekSkip();
  if (skip > 0 && (m_input.validFrames > 0 || m_inputFinished)) {
    if (m_input.validFrames <= skip) {
      m_pInstance->SetSeekDone(skip - m_input.validFrames);
      ReleaseInput();
      if (!m_inputFinished) {
        state.result = SND_NeedsData;
        return;
      }
      HandOut(state,
              m_pContext != nullptr && m_pContext->GetNextSource() != nullptr ? Continue() : SND_NoMoreData);
      return;
    }
    m_input.validFrames = static_cast<uint16_t>(m_input.validFrames - skip);
    m_resampler.inputOffset += skip;
    m_inputConsumed += skip;
    m_pInstance->SetSeekDone(0);
  }

  const uint32_t heldBefore = m_input.validFrames;
  const uint32_t consumedBefore = m_inputConsumed;
  SNDRESULT result = m_resampler.Execute(&m_input, &m_output);
  const uint32_t consumed = heldBefore - m_input.validFrames;
  m_inputConsumed += consumed;
  CarryMarkers(consumedBefore, consumed);

  if (!m_positionTaken && (consumed > 0 || heldBefore == 0)) {
    m_positionTaken = true;
    m_output.position =
        m_input.position != 0xFFFFFFFFu ? m_input.position + consumedBefore : m_input.position;
    m_output.rate = m_resampler.GetLastRate();
    m_output.positionWord1 = m_input.positionWord1;
    m_output.positionWord2 = m_input.positionWord2;
  }

  if (m_input.validFrames == 0) {
    ReleaseInput();
    if (m_inputFinished && (result == SND_DataReady || result == SND_NeedsData || result == SND_NoMoreData)) {
      result = m_pContext != nullptr && m_pContext->GetNextSource() != nullptr ? Continue() : SND_NoMoreData;
    }
  }
  if (result != SND_DataReady && result != SND_NoMoreData) {
    state.result = result;
    return;
  }
  HandOut(state, result);
}

void CSndVPLPitchNode::HandOut(SndVPLState& state, SNDRESULT result) {
  if (result != SND_DataReady && result != SND_NoMoreData) {
    state.result = result;
    return;
  }
  if (m_resampler.IsInterleavedOutput()) {
    const SNDRESULT converted = m_resampler.DeinterleaveBuffer(&m_output);
    if (converted != SND_Success) {
      state.result = converted;
      return;
    }
  }
  m_output.status = result;
  state.buffer = m_output;
  m_output.markers = nullptr;
  m_output.markerCount = 0;
  m_resampler.outputOffset = 0;
  state.result = result;
}

SNDRESULT CSndVPLPitchNode::Continue() {
  CSndVPLSrcNode* const next = m_pContext->GetNextSource();
  ISndVoiceInstance* const nextVoice = SndVoiceSide(next->GetInstance());
  const uint32_t offset = nextVoice != nullptr ? nextVoice->GetFrameOffset() : 0;
  if (offset > 0) {
    const uint32_t room =
        m_requestedFrames > m_output.validFrames ? m_requestedFrames - m_output.validFrames : 0;
    nextVoice->SetFrameOffset(offset - std::min(offset, room));
    return SND_NoMoreData;
  }
  const SNDRESULT ready = next->MarkReady();
  if (ready == SND_StreamHeaderNotReady) {
    return SND_NoMoreData;
  }
  const SndAudioFormat format = nextVoice != nullptr ? nextVoice->GetMediaFormat() : SndAudioFormat{};
  if (ready != SND_Success || nextVoice == nullptr || CSndResampler::ValidateFormat(format) != SND_Success) {
    // The next item cannot go on from this one: it goes, told it failed, and this one
    // ends with its own frames.
    m_pContext->DropNextSource(true);
    return SND_NoMoreData;
  }
  // One stopped with the whole chain is not heard at all: this one ends, and the voice
  // with it at the end of the buffer. One paused while it waited starts paused there.
  if (format.ChannelMask() != m_inputFormat.ChannelMask() || nextVoice->GetStopPoint() != kSndNoStopPoint ||
      next->GetInstance()->IsPaused()) {
    return SND_NoMoreData;
  }
  // The markers carried so far are the ending source's, and their labels go with it:
  // the game hears them before it does.
  SndHandOverMarkers(m_output);
  // The new source plays on in this very buffer.
  CSndVPLSrcNode* const current = m_pContext->SwitchToNextSource();
  m_pInstance = current->GetInstance();
  m_pInput = current;
  m_inputFinished = false;
  m_inputFormat = format;
  const SNDRESULT switched = m_resampler.SwitchFormat(
      format, SanePitch(m_pContext->GetEffectiveParams().pitch), &m_output, m_sampleRate);
  if (switched != SND_Success) {
    return SND_Fail;
  }
  m_resampler.maxFrames = m_requestedFrames;
  return m_output.validFrames >= m_requestedFrames ? SND_DataReady : SND_NeedsData;
}

void CSndVPLPitchNode::ReleaseBuffer() {
  if (m_output.data != nullptr) {
    FreeOwnBuffer(m_output);
    m_output.Free();
    ResetRecord(m_output);
  }
}

SNDRESULT CSndVPLPitchNode::TimeSkip(uint32_t& frames) {
  const float pitch = m_pContext != nullptr ? m_pContext->GetEffectiveParams().pitch : 0.0f;
  m_resampler.SetPitchNoRamp(SanePitch(pitch));
  // The input frames of `frames` output frames at the step, with what earlier skips left
  // of a frame: rounded each time instead, a skip of a slow voice (a step under 32, under
  // half an input frame a buffer) took nothing, and the virtual voice never ended.
  const uint64_t total = uint64_t{frames} * m_resampler.currentStep + m_skipFraction;
  const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(total >> 16, UINT32_MAX));
  m_skipFraction = static_cast<uint32_t>(total & 0xFFFF);
  uint32_t consumed = 0;
  while (consumed < wanted) {
    if (m_skipHeld > 0) {
      const uint32_t take = std::min(m_skipHeld, wanted - consumed);
      m_skipHeld -= take;
      consumed += take;
      continue;
    }
    if (m_input.validFrames == 0) {
      if (m_inputFinished || m_pInput == nullptr) {
        break;
      }
      uint32_t obtained = wanted - consumed;
      const SNDRESULT skipped = m_pInput->TimeSkip(obtained);
      if (skipped == SND_NoMoreData) {
        m_inputFinished = true;
      } else if (skipped != SND_DataReady) {
        return skipped;
      }
      const uint32_t skip = SeekSkip();
      if (skip > 0) {
        const uint32_t dropped = std::min(skip, obtained);
        m_pInstance->SetSeekDone(skip - dropped);
        obtained -= dropped;
      }
      consumed += obtained;
      if (obtained == 0 && !m_inputFinished && skip == 0) {
        break; // the source gave nothing and did not end: nothing more this time
      }
      continue;
    }
    const uint32_t take = std::min<uint32_t>(m_input.validFrames, wanted - consumed);
    m_input.validFrames = static_cast<uint16_t>(m_input.validFrames - take);
    m_resampler.inputOffset += take;
    m_inputConsumed += take;
    consumed += take;
    if (m_input.validFrames == 0) {
      ReleaseInput();
    }
  }
  frames = m_resampler.InputFramesToOutput(consumed);
  return m_inputFinished && m_input.validFrames == 0 && m_skipHeld == 0 ? SND_NoMoreData : SND_DataReady;
}

void CSndVPLPitchNode::VirtualOn(uint32_t behavior) {
  m_skipFraction = 0;
  // The source stands past these frames already: dropped unplayed, the voice would come
  // back, and end, as far ahead of its time as they last (up to a source buffer at each
  // turn, which a loop that wrapped inside the last buffer heard always leaves).
  m_skipHeld = behavior == kSndResumeFromElapsed ? m_input.validFrames : 0;
  if (behavior == kSndResumeFromStart || behavior == kSndResumeFromElapsed) {
    if (m_input.data != nullptr) {
      ReleaseInput();
    }
    FreeOwnBuffer(m_input);
    ResetRecord(m_input);
    m_resampler.ResetOffsets();
    if (behavior == kSndResumeFromStart) {
      m_inputFinished = false;
    }
  }
  if (!m_inputFinished && m_pInput != nullptr) {
    m_pInput->VirtualOn(behavior);
  }
}

SNDRESULT CSndVPLPitchNode::VirtualOff(uint32_t behavior, bool useSourceOffset) {
  m_skipHeld = 0;
  if (behavior == kSndResumeFromElapsed && m_input.validFrames > 0) {
    ReleaseInput();
  }
  if (m_inputFinished) {
    return SND_Success;
  }
  return m_pInput != nullptr ? m_pInput->VirtualOff(behavior, useSourceOffset) : SND_Success;
}

SNDRESULT CSndVPLPitchNode::Seek() {
  m_skipFraction = 0;
  m_skipHeld = 0;
  ReleaseInput();
  m_resampler.ResetOffsets();
  m_inputFinished = false;
  return m_pInput != nullptr ? m_pInput->Seek() : SND_Success;
}
