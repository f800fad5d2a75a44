/*
 * Makes the media and RIFF images that tests hand to the sound sources. Chunk payloads are
 * produced by the same writer that makes whole images and then cut free of their framing, so a
 * test can alter one and wrap it again with RiffImage. Encoded Vorbis is kept per parameter set in
 * a static cache, and loops are set on copies of it. Tool failures are recorded as gtest
 * expectations, so the test is marked failed while the function still returns.
 */
#include "support/sound/SourceMedia.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "platform/system/ByteWriter.h"
#include "support/sound/SourceTestSupport.h"
#include "tools/media/RiffWriter.h"
#include "tools/vorbis/VorbisMediaDecode.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace quill::test {

tools::SampleMedia CountingMedia(uint32_t frames, uint16_t channels, uint32_t rate) {
  tools::SampleMedia media;
  media.channels = channels;
  media.rate = rate;
  media.samples = CountingSamples(frames, channels);
  return media;
}

std::vector<uint8_t> RiffImage(const std::vector<MediaChunk>& chunks) {
  tools::RiffWriter riff;
  for (const auto& [id, payload] : chunks) {
    riff.Chunk(id, payload);
  }
  return riff.Finish();
}

std::vector<uint8_t> FmtBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                              uint16_t bitsPerSample, uint32_t channelMask) {
  tools::RiffWriter riff;
  // The byte rate is derived here: 48000 frames of 4 bytes give 192000.
  tools::WriteFmtChunk(riff,
                       {tag, channels, rate, rate * blockAlign, blockAlign, bitsPerSample, channelMask});
  const std::vector<uint8_t> image = riff.Finish();
  // After "RIFF", its size, "WAVE", "fmt " and the chunk's size.
  return std::vector<uint8_t>(image.begin() + 20, image.end());
}

std::vector<uint8_t> SmplBytes(uint32_t loopStart, uint32_t loopEnd) {
  tools::RiffWriter riff;
  tools::MediaCues cues;
  // The loop is the only cue set, because everything from byte 20 to the end of the image is
  // returned as this one payload.
  cues.loop = tools::MediaLoop{loopStart, loopEnd};
  tools::WriteCueChunks(riff, cues, 48000);
  const std::vector<uint8_t> image = riff.Finish();
  return std::vector<uint8_t>(image.begin() + 20, image.end());
}

const tools::VorbisRepacked& EncodedVorbis(int32_t channels, uint32_t rate, uint32_t frames, float quality) {
  // Entries of a std::map do not move when others are added, so references returned earlier stay
  // valid for the whole run.
  static std::map<std::tuple<int32_t, uint32_t, uint32_t, float>, tools::VorbisRepacked> cache;
  const auto key = std::make_tuple(channels, rate, frames, quality);
  const auto found = cache.find(key);
  if (found != cache.end()) {
    return found->second;
  }
  std::vector<uint8_t> ogg;
  std::string error;
  const std::vector<float> signal = tools::MakeVorbisTestSignal(frames, channels, rate, 11);
  EXPECT_TRUE(tools::EncodeOggVorbis(signal, channels, rate, quality, ogg, error)) << error;
  tools::VorbisRepacked repacked;
  // The test signal does not care which speaker each channel is for.
  const uint32_t mask = channels > 2 ? tools::DefaultChannelMask(static_cast<uint16_t>(channels)) : 0;
  EXPECT_TRUE(tools::RepackOggVorbisInLayout(ogg, mask, repacked, error)) << error;
  return cache.emplace(key, std::move(repacked)).first->second;
}

tools::VorbisRepacked WithLoop(const tools::VorbisRepacked& repacked, std::optional<tools::MediaLoop> loop) {
  // Works on a copy, since the argument is usually the cached entry that other tests share.
  tools::VorbisRepacked looped = repacked;
  std::string error;
  EXPECT_TRUE(tools::SetVorbisLoop(looped, loop, error)) << error;
  return looped;
}

size_t VorbOffset(const std::vector<uint8_t>& image) {
  // Chunks start at byte 12, after "RIFF", the size and "WAVE"; the walk stops once no full 8-byte
  // chunk header fits.
  for (size_t at = 12; at + 8 <= image.size();) {
    const uint32_t size =
        image[at + 4] | image[at + 5] << 8 | image[at + 6] << 16 | uint32_t{image[at + 7]} << 24;
    if (std::equal(image.begin() + static_cast<std::ptrdiff_t>(at),
                   image.begin() + static_cast<std::ptrdiff_t>(at) + 4, "vorb")) {
      return at + 8;
    }
    // Payloads of odd size are followed by a pad byte: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  // No payload can start before byte 20, so 0 is free to mean that there is none.
  return 0;
}

// Writes little-endian, so 0x11223344 becomes 44 33 22 11. The caller must see to it that all four
// bytes lie inside the image.
void PatchU32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    image[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void PatchU16(std::vector<uint8_t>& image, size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<int16_t> DecodedVorbis(const tools::VorbisMedia& media) {
  std::vector<int16_t> out;
  uint64_t frames = 0;
  std::string error;
  EXPECT_TRUE(tools::DecodeVorbisMedia(
      media,
      [&](std::span<const int16_t> samples) {
        out.insert(out.end(), samples.begin(), samples.end());
        return true;
      },
      frames, error))
      << error;
  return out;
}

} // namespace quill::test
