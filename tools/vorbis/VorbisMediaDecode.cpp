/*
 * Runs a whole VorbisMedia through the engine's decoder and passes the samples to a sink piece by
 * piece. The packets are laid end to end in one byte run, and each call's consumed count moves the
 * read position on.
 */
#include "tools/vorbis/VorbisMediaDecode.h"

#include <vector>

#include "tools/vorbis/VorbisDecodeHarness.h"

namespace tools {

bool DecodeVorbisMedia(const VorbisMedia& media, const std::function<bool(std::span<const int16_t>)>& sink,
                       uint64_t& frames, std::string& error) {
  frames = 0;
  EngineVorbisDecoder engine;
  if (!engine.Open(media, error)) {
    error = "the engine's decoder refuses the media: " + error;
    return false;
  }
  // The audio packets as the "data" chunk holds them, each after its 16-bit size.
  std::vector<uint8_t> data;
  for (const auto& packet : media.packets) {
    data.push_back(static_cast<uint8_t>(packet.size() & 0xFF));
    data.push_back(static_cast<uint8_t>(packet.size() >> 8));
    data.insert(data.end(), packet.begin(), packet.end());
  }
  SND::VorbisDecoder& decoder = engine.Decoder();
  std::vector<int16_t> buffer(static_cast<size_t>(kVorbisDecodeBufferFrames) * media.channels);
  size_t at = 0;
  for (;;) {
    decoder.framesWanted = kVorbisDecodeBufferFrames;
    decoder.bytesAvailable = static_cast<uint32_t>(data.size() - at);
    decoder.allDataPresent = true;
    SND::VorbisDecode(decoder, media.vorb.largestPacket, data.data() + at, buffer.data());
    // The reported position counts the 16-bit size fields too, as it is an offset into the joined
    // run.
    if (decoder.status == SND_Fail) {
      error = "the engine's decoder refuses the audio packet at byte " +
              std::to_string(at + decoder.bytesConsumed) + " of the packets";
      return false;
    }
    at += decoder.bytesConsumed;
    if (decoder.framesProduced > 0) {
      frames += decoder.framesProduced;
      // A sink that returns false stops the decoding; the error text is then left as it was, and
      // frames already includes the piece just offered.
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
