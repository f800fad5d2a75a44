#include "tools/vorbis/VorbisMediaDecode.h"

#include <vector>

#include "tools/vorbis/VorbisDecodeHarness.h"

namespace tools {

bool DecodeVorbisMedia(const VorbisMedia& media, const std::function<bool(std::span<const int16_t>)>& sink,
                       uint64_t& frames, std::string& error) {
  const auto begin = static_cast<uint32_t>(2 + media.setupPacket.size());
  uint32_t end = begin;
  for (const auto& packet : media.packets) {
    end += static_cast<uint32_t>(2 + packet.size());
  }
  return DecodeVorbisRegion(media, {begin, end, 0, media.vorb.lastGranuleExtra}, sink, frames, error);
}

VorbisRegion VorbisLoopRegion(const VorbisMedia& media) {
  return {media.vorb.loopStartPacketOffset, media.vorb.loopEndPacketOffset, media.vorb.loopBeginExtra,
          media.vorb.loopEndExtra};
}

bool DecodeVorbisRegion(const VorbisMedia& media, const VorbisRegion& region,
                        const std::function<bool(std::span<const int16_t>)>& sink, uint64_t& frames,
                        std::string& error) {
  frames = 0;
  EngineVorbisDecoder engine;
  if (!engine.Open(media, error)) {
    error = "the engine's decoder refuses the media: " + error;
    return false;
  }
  engine.Reset(region.skip, region.drop);
  // The "data" chunk's bytes after the seek table: the set-up packet, then the audio
  // packets, each after its 16-bit size.
  const std::vector<uint8_t> whole = WriteVorbisData(media);
  const size_t tableBytes = media.seekTable.size() * 4;
  if (region.begin > region.end || region.end > whole.size() - tableBytes) {
    error = "the region " + std::to_string(region.begin) + " to " + std::to_string(region.end) +
            " lies outside the packets";
    return false;
  }
  const std::span<const uint8_t> data =
      std::span(whole).subspan(tableBytes + region.begin, region.end - region.begin);
  SND::VorbisDecoder& decoder = engine.Decoder();
  std::vector<int16_t> buffer(static_cast<size_t>(kVorbisDecodeBufferFrames) * media.channels);
  size_t at = 0;
  for (;;) {
    decoder.framesWanted = kVorbisDecodeBufferFrames;
    decoder.bytesAvailable = static_cast<uint32_t>(data.size() - at);
    decoder.allDataPresent = true;
    SND::VorbisDecode(decoder, media.vorb.largestPacket, data.data() + at, buffer.data());
    if (decoder.status == SND_Fail) {
      error = "the engine's decoder refuses the audio packet at byte " +
              std::to_string(region.begin + at + decoder.bytesConsumed) + " after the seek table";
      return false;
    }
    at += decoder.bytesConsumed;
    if (decoder.framesProduced > 0) {
      frames += decoder.framesProduced;
      if (!sink(std::span<const int16_t>(buffer.data(),
                                         static_cast<size_t>(decoder.framesProduced) * media.channels))) {
        return false;
      }
    }
    // No more data, or nothing more the decoder can take from what is left.
    if (decoder.status != SND_DataReady) {
      return true;
    }
  }
}

} // namespace tools
