/*
 * Runs an effect that reads one buffer and writes another, so the two may advance at different
 * rates. Process takes new input only when the held one is used up, lets the plug-in, or a plain
 * copy in bypass, fill m_output, and hands that up when its status is SND_DataReady or
 * SND_NoMoreData. Until then the partly filled output waits for the next call. PendingOutput sets
 * the size of the next output block and uses up held input first.
 */
#include "sound/pipeline/nodes/CSndVPLFxNodeOutOfPlace.h"

#include <algorithm>
#include <cstring>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/CSndInsertFxContext.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"

SNDRESULT CSndVPLFxNodeOutOfPlace::Init(SND::ISndPlugin* plugin, CSndFxBase* effect, uint32_t slot,
                                        CSndPlaybackInstance* instance, const SndAudioFormat& format) {
  m_pPlugin = plugin;
  m_input = SndAudioBuffer{};
  m_output = SndAudioBuffer{};
  m_requestedFrames = kSndBufferFrames;
  m_consumed = 0;
  m_framesGiven = 0;
  m_framesTaken = 0;
  return InitSharedAndPlugin(Plugin(), effect, slot, instance, format);
}

void CSndVPLFxNodeOutOfPlace::FreeOutput() {
  FreeOwnBuffer(m_output);
  if (m_output.data != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_output.data);
  }
  m_output = SndAudioBuffer{};
}

void CSndVPLFxNodeOutOfPlace::Term() {
  ReleasePlugin();
  FreeOutput();
  FreeOwnBuffer(m_input);
  m_input = SndAudioBuffer{};
  CSndVPLFxNodeBase::Term();
}

// Drops unread frames too: Process calls it only when none are left, while a seek or a restart
// does so on purpose.
SNDRESULT CSndVPLFxNodeOutOfPlace::ReleaseInputBuffer() {
  if (m_pInput != nullptr) {
    m_pInput->ReleaseBuffer();
  }
  FreeOwnBuffer(m_input);
  m_input = SndAudioBuffer{};
  m_consumed = 0;
  return SND_Success;
}

void CSndVPLFxNodeOutOfPlace::PendingOutput(SndVPLState& state) {
  m_requestedFrames = state.buffer.maxFrames != 0 ? state.buffer.maxFrames : kSndBufferFrames;
  if (m_inputFinished) {
    state.result = SND_NoMoreData;
    Process(state);
  } else if (m_input.validFrames > 0) {
    Process(state);
  }
}

// With 512 frames held and 768 of 1024 output frames filled, the room is 256: that many are
// copied, the output is ready, and 256 stay held for the next call.
void CSndVPLFxNodeOutOfPlace::CopyBypassed() {
  const uint32_t channels = std::min(m_input.NumChannels(), m_output.NumChannels());
  const uint32_t room = m_output.maxFrames - m_output.validFrames;
  const uint32_t frames = std::min<uint32_t>(m_input.validFrames, room);
  if (m_input.data != nullptr && frames > 0) {
    for (uint32_t c = 0; c < channels; ++c) {
      std::memcpy(m_output.Channel(c) + m_output.validFrames, m_input.Channel(c) + m_consumed,
                  frames * sizeof(float));
    }
  }
  m_output.validFrames = static_cast<uint16_t>(m_output.validFrames + frames);
  m_input.validFrames = static_cast<uint16_t>(m_input.validFrames - frames);
  // The end is reported only when the held input is empty as well; a partly filled output then
  // goes up as it is.
  if (m_inputFinished && m_input.validFrames == 0) {
    m_output.status = SND_NoMoreData;
  } else {
    m_output.status = m_output.validFrames >= m_output.maxFrames ? SND_DataReady : SND_NeedsData;
  }
}

void CSndVPLFxNodeOutOfPlace::Process(SndVPLState& state) {
  if (state.result == SND_NoMoreData) {
    m_inputFinished = true;
  }
  if (m_input.validFrames == 0) {
    FreeOwnBuffer(m_input);
    m_input = state.buffer;
    // The held copy carries the markers now; left here too, two buffers would name the same array.
    state.buffer.markers = nullptr;
    state.buffer.markerCount = 0;
    m_consumed = 0;
  }
  // An output left over from a call that needed more data is kept, and new frames are added behind
  // the old ones.
  if (m_output.data == nullptr) {
    const uint32_t bytes =
        m_requestedFrames * SndChannelCount(m_channelMask) * static_cast<uint32_t>(sizeof(float));
    void* const block = SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, bytes);
    if (block == nullptr) {
      state.result = SND_InsufficientMemory;
      return;
    }
    m_output = SndAudioBuffer{};
    m_output.data = block;
    m_output.maxFrames = static_cast<uint16_t>(m_requestedFrames);
    m_output.validFrames = 0;
    m_output.channelMask = m_channelMask;
  }
  const uint32_t heldBefore = m_input.validFrames;
  if (IsActive()) {
    m_resetDone = false;
    m_input.status = m_inputFinished ? SND_NoMoreData : SND_DataReady;
    Plugin()->Execute(&m_input, m_consumed, &m_output);
    m_output.SilenceNonFinite();
  } else {
    ResetOnceForBypass();
    CopyBypassed();
  }
  // The plug-in tells what it used by lowering validFrames. From 300 held to 100 left gives 200
  // used; the cap makes a raised count give 0 instead of wrapping.
  const uint32_t used = heldBefore - std::min<uint32_t>(m_input.validFrames, heldBefore);
  m_consumed += used;
  if (m_input.position != 0xFFFFFFFFu) {
    m_input.position += used;
  }
  // Copied now, because the release below blanks m_input while the position and rate are still
  // needed for the output.
  const SndAudioBuffer positionFrom = m_input;
  if (m_input.validFrames == 0) {
    ReleaseInputBuffer();
    // The samples were just released, so the state must not go on pointing at them.
    state.buffer.data = nullptr;
    state.buffer.validFrames = 0;
  }
  if (m_output.status != SND_DataReady && m_output.status != SND_NoMoreData) {
    state.result = static_cast<SNDRESULT>(m_output.status);
    return;
  }
  // The state only borrows the block: m_output keeps the pointer until ReleaseBuffer frees it.
  state.buffer = m_output;
  state.buffer.position = positionFrom.position;
  state.buffer.rate = positionFrom.rate;
  state.buffer.positionWord1 = positionFrom.positionWord1;
  state.buffer.positionWord2 = positionFrom.positionWord2;
  state.result = static_cast<SNDRESULT>(m_output.status);
}

void CSndVPLFxNodeOutOfPlace::ReleaseBuffer() {
  FreeOutput();
}

// Frames given and taken are summed apart, and the input skips only whole buffers. If the plug-in
// gives half a buffer a call, the input is asked at every second call.
SNDRESULT CSndVPLFxNodeOutOfPlace::TimeSkip(uint32_t& frames) {
  if (m_inputFinished) {
    return SND_NoMoreData;
  }
  const SNDRESULT result = Plugin() != nullptr ? Plugin()->TimeSkip(frames) : SND_DataReady;
  m_framesGiven += frames;
  while (result == SND_DataReady && m_framesGiven - m_framesTaken >= kSndBufferFrames &&
         m_pInput != nullptr) {
    uint32_t skipped = kSndBufferFrames;
    const SNDRESULT input = m_pInput->TimeSkip(skipped);
    m_framesTaken += skipped;
    if (input == SND_NoMoreData) {
      // This call still returns the plug-in's result; the next one reports the end.
      m_inputFinished = true;
      break;
    }
    // A skip of zero frames would leave the difference unchanged and the loop without an end.
    if (input != SND_DataReady || skipped == 0) {
      break;
    }
  }
  return result;
}
