#pragma once
// The decoder a Vorbis voice runs: the packet reader and synthesis state over the
// shared set-up, its synthesis buffers, and the output buffer of 1024 frames it
// decodes into, taken from the buffer cache.

#include <cstdint>

#include "sound/sources/vorbis/VorbisDecoder.h"

namespace SND {

struct VorbisSharedSetup;

class SndVorbisVoiceDecoder {
public:
  SndVorbisVoiceDecoder() = default;
  ~SndVorbisVoiceDecoder() { Term(); }
  SndVorbisVoiceDecoder(const SndVorbisVoiceDecoder&) = delete;
  SndVorbisVoiceDecoder& operator=(const SndVorbisVoiceDecoder&) = delete;

  // The synthesis buffers for the set-up's channels; false when they cannot be had.
  [[nodiscard]] bool Init(const VorbisSharedSetup& shared);
  // Frees the synthesis and output buffers.
  void Term();

  void Reset(uint32_t skip, uint16_t drop) { VorbisResetDecoder(m_decoder, skip, drop); }
  // Decodes up to `frames` frames of `bytes` bytes from `data` into the output buffer,
  // which is taken when none is held (false without memory).
  [[nodiscard]] bool Decode(const uint8_t* data, uint32_t bytes, uint32_t frames, bool allDataPresent,
                            uint16_t largestPacket);
  void ReleaseOutput();

  int16_t* Output() const { return m_pOutput; }
  uint32_t FramesProduced() const { return m_decoder.framesProduced; }
  uint32_t BytesConsumed() const { return m_decoder.bytesConsumed; }
  SNDRESULT Status() const { return m_decoder.status; }
  VorbisDecoder& Decoder() { return m_decoder; }

private:
  uint32_t OutputBytes() const;

  VorbisDecoder m_decoder;
  void* m_pDspMemory = nullptr;
  int16_t* m_pOutput = nullptr;
  int32_t m_channels = 0;
};

} // namespace SND
