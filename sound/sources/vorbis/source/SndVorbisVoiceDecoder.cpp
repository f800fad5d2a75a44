/*
 * Gives the Vorbis packet decoder the memory one voice needs. Init takes the synthesis memory,
 * Decode takes an output buffer only when none is held, and ReleaseOutput hands that buffer back
 * while the synthesis state stays for the next call. The buffer's size follows from the channel
 * count Init stored.
 */
#include "sound/sources/vorbis/source/SndVorbisVoiceDecoder.h"

#include <algorithm>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/sources/vorbis/CSndVorbisSetupCache.h"

namespace SND {

bool SndVorbisVoiceDecoder::Init(const VorbisSharedSetup& shared) {
  Term();
  const uint32_t size = VorbisDspBufferSize(shared.channels, shared.setup->longBlock);
  if (size == 0) {
    return false;
  }
  m_pDspMemory = MemoryMgr::Malloc(g_LEngineDefaultPoolId, size);
  if (m_pDspMemory == nullptr ||
      !VorbisDspInit(m_decoder.dsp, *shared.setup, shared.channels, m_pDspMemory, size)) {
    Term();
    return false;
  }
  m_channels = shared.channels;
  m_decoder.readerState = VorbisReaderState::Audio;
  return true;
}

void SndVorbisVoiceDecoder::Term() {
  // Has to come before m_channels is cleared, because the size handed back with the buffer is
  // computed from it.
  ReleaseOutput();
  if (m_pDspMemory != nullptr) {
    MemoryMgr::Free(g_LEngineDefaultPoolId, m_pDspMemory);
    m_pDspMemory = nullptr;
  }
  m_decoder = VorbisDecoder{};
  m_channels = 0;
}

uint32_t SndVorbisVoiceDecoder::OutputBytes() const {
  // Two bytes for each 16-bit sample: stereo takes 2 * 2 * 1024 = 4096 bytes.
  return static_cast<uint32_t>(m_channels) * 2 * kSndBufferFrames;
}

bool SndVorbisVoiceDecoder::Decode(const uint8_t* data, uint32_t bytes, uint32_t frames, bool allDataPresent,
                                   uint16_t largestPacket) {
  if (m_pOutput == nullptr) {
    m_pOutput = static_cast<int16_t*>(SndAudioBufferCache::Get(OutputBytes()));
    if (m_pOutput == nullptr) {
      return false;
    }
  }
  m_decoder.framesWanted = std::min(frames, kSndBufferFrames);
  m_decoder.bytesAvailable = bytes;
  m_decoder.allDataPresent = allDataPresent;
  // True only says the decoder ran; how it went is read from Status and FramesProduced.
  VorbisDecode(m_decoder, largestPacket, data, m_pOutput);
  return true;
}

void SndVorbisVoiceDecoder::ReleaseOutput() {
  if (m_pOutput != nullptr) {
    SndAudioBufferCache::Release(OutputBytes(), m_pOutput);
    m_pOutput = nullptr;
  }
}

} // namespace SND
