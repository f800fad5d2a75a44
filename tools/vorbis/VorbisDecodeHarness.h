#pragma once
// Decodes the same stream packet by packet with the engine's decoder and with the
// reference decoder's low-level synthesis, for the checks and the benchmark.

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sources/vorbis/VorbisDecoder.h"
#include "tools/vorbis/OggPackets.h"
#include "tools/vorbis/VorbisContainerWriter.h"

namespace tools {

class EngineVorbisDecoder {
public:
  // Unpacks the media's set-up into an arena of exactly its "vorb" arena size, and gives
  // its books their wider quick tables as the engine's set-up cache does, unless told not to.
  bool Open(const VorbisMedia& media, std::string& error, bool wideTables = true);
  // Starts over at the first packet, as a voice does.
  void Reset(uint16_t skip, uint16_t drop);
  // Decodes one packet and appends its frames; returns the frames, or -1 on status 2.
  int32_t DecodePacket(const std::vector<uint8_t>& packet, bool last, std::vector<int16_t>& out);
  SND::VorbisDecoder& Decoder() { return decoder_; }
  int32_t Channels() const { return channels_; }

private:
  std::vector<uint64_t> arenaMemory_;
  std::vector<uint32_t> wideTables_;
  std::vector<uint64_t> dspMemory_;
  std::vector<uint8_t> framed_;
  std::vector<int16_t> output_;
  SND::VorbisArena arena_;
  SND::VorbisCodecSetup* setup_ = nullptr;
  SND::VorbisDecoder decoder_;
  uint16_t largest_ = 0;
  int32_t channels_ = 0;
};

class ReferenceVorbisDecoder {
public:
  ReferenceVorbisDecoder();
  ~ReferenceVorbisDecoder();
  ReferenceVorbisDecoder(const ReferenceVorbisDecoder&) = delete;
  ReferenceVorbisDecoder& operator=(const ReferenceVorbisDecoder&) = delete;

  bool Open(const std::vector<std::vector<uint8_t>>& headers, std::string& error);
  // Starts over at the first audio packet with the headers already read.
  void Restart();
  // Decodes one packet and appends its frames as the decoded value x 32768, truncated
  // toward zero and clamped to 16 bits (with `exact` the unrounded values too).
  int32_t DecodePacket(const OggPacket& packet, std::vector<int16_t>& out,
                       std::vector<float>* exact = nullptr);

private:
  struct State;
  State* state_;
};

} // namespace tools
