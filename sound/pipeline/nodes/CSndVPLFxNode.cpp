/*
 * Runs an effect in place: Process hands the plug-in the buffer that came from the input and takes
 * the status it leaves as the new result. Once the input has ended, PendingOutput goes on calling
 * Process so that the tail is given out, in a block of the stage's own when the state brings no
 * memory.
 */
#include "sound/pipeline/nodes/CSndVPLFxNode.h"

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/CSndInsertFxContext.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"

SNDRESULT CSndVPLFxNode::Init(SND::ISndPlugin* plugin, CSndFxBase* effect, uint32_t slot,
                              CSndPlaybackInstance* instance, const SndAudioFormat& format) {
  m_pPlugin = plugin;
  return InitSharedAndPlugin(Plugin(), effect, slot, instance, format);
}

void CSndVPLFxNode::FreeOwnMemory() {
  if (m_pOwnBuffer != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pOwnBuffer);
    m_pOwnBuffer = nullptr;
  }
}

void CSndVPLFxNode::ReleasePlugin() {
  CSndVPLFxNodeBase::ReleasePlugin();
  FreeOwnMemory();
}

void CSndVPLFxNode::Term() {
  ReleasePlugin();
  CSndVPLFxNodeBase::Term();
}

void CSndVPLFxNode::PendingOutput(SndVPLState& state) {
  if (m_inputFinished) {
    state.result = SND_NoMoreData;
    Process(state);
  }
}

void CSndVPLFxNode::Process(SndVPLState& state) {
  if (!IsActive()) {
    // A bypassed stage passes buffer and result through as they are, so a bypass during the tail
    // leaves the SND_NoMoreData set by PendingOutput and adds no samples.
    ResetOnceForBypass();
    return;
  }
  m_resetDone = false;
  if (state.result == SND_NoMoreData) {
    m_inputFinished = true;
  }
  SndAudioBuffer& buffer = state.buffer;
  if (buffer.data == nullptr) {
    const uint16_t frames =
        buffer.maxFrames != 0 ? buffer.maxFrames : static_cast<uint16_t>(kSndBufferFrames);
    // For example, 1024 frames of two channels take 1024 * 2 * 4 = 8192 bytes.
    const uint32_t bytes = frames * SndChannelCount(m_channelMask) * static_cast<uint32_t>(sizeof(float));
    if (m_pOwnBuffer == nullptr) {
      m_pOwnBuffer = SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, bytes);
    }
    if (m_pOwnBuffer == nullptr) {
      state.result = SND_Fail;
      return;
    }
    buffer.data = m_pOwnBuffer;
    buffer.channelMask = m_channelMask;
    buffer.maxFrames = frames;
    buffer.validFrames = 0;
  }
  buffer.status = state.result;
  if (Plugin() != nullptr) {
    Plugin()->Execute(&buffer);
    buffer.SilenceNonFinite();
  }
  state.result = static_cast<SNDRESULT>(buffer.status);
}

void CSndVPLFxNode::ReleaseBuffer() {
  // An own block means that the buffer handed up was this stage's, so the release stops here
  // instead of going on to the input.
  if (m_pOwnBuffer != nullptr) {
    FreeOwnMemory();
  } else if (m_pInput != nullptr) {
    m_pInput->ReleaseBuffer();
  }
}

SNDRESULT CSndVPLFxNode::TimeSkip(uint32_t& frames) {
  if (m_inputFinished) {
    return SND_NoMoreData;
  }
  if (Plugin() != nullptr) {
    (void)Plugin()->TimeSkip(frames);
  }
  return m_pInput != nullptr ? m_pInput->TimeSkip(frames) : SND_NoMoreData;
}
