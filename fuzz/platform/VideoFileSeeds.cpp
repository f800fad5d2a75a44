// Seeds of fuzz_video_file: AVI files from the tools' clip writer, small enough to
// decode quickly: MJPEG and MPEG-4 pictures, with a mono or stereo tone and without
// sound, one picture and several, pictures of uneven sizes, the sound in one chunk
// ahead of the pictures; and a file cut inside its pictures, which the player refuses.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/platform/VideoFileFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "platform/video/ffmpeg/MediaDecoder.h"
#include "tools/media/AviClipWriter.h"

namespace {

tools::AviClip Clip(tools::ClipCodec codec, std::uint32_t width, std::uint32_t height, std::uint32_t frames,
                    std::uint32_t toneHz, std::uint32_t rate, std::uint16_t channels) {
  tools::AviClip clip;
  clip.width = width;
  clip.height = height;
  clip.frames = frames;
  clip.framesPerSecond = 50; // less sound beside each picture
  clip.codec = codec;
  clip.toneHz = toneHz;
  clip.sampleRate = rate;
  clip.channels = channels;
  clip.picture = [width, height](std::uint32_t n) {
    tools::RgbaImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        image.Set(x, y, static_cast<std::uint8_t>(x * 16 + n * 40), static_cast<std::uint8_t>(y * 16),
                  static_cast<std::uint8_t>(n * 60), 255);
      }
    }
    return image;
  };
  return clip;
}

std::vector<std::uint8_t> Encode(const tools::AviClip& clip) {
  std::string error;
  return tools::WriteAviClip(clip, error);
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const std::uint8_t> input) {
    std::unique_ptr<plat::media::MediaDecoder> decoder;
    return plat::media::MediaDecoder::Open(plat::media::MemoryMediaBytes(input), kVideoFuzzLimits, decoder) ==
           plat::media::MediaOpenError::None;
  });
  using tools::ClipCodec;
  // The sound at the output's rate: a resampler converting the rate takes milliseconds
  // to set up, which would slow every input near such a seed.
  seeds.Add("mjpeg-mono-tone", Encode(Clip(ClipCodec::Mjpeg, 16, 16, 3, 440, 48000, 1)));
  seeds.Add("mpeg4-mono-tone", Encode(Clip(ClipCodec::Mpeg4, 16, 16, 3, 440, 48000, 1)));
  seeds.Add("mjpeg-stereo-tone", Encode(Clip(ClipCodec::Mjpeg, 24, 16, 2, 1000, 48000, 2)));
  seeds.Add("mpeg4-silent-many", Encode(Clip(ClipCodec::Mpeg4, 16, 16, 14, 0, 48000, 1)));
  seeds.Add("mjpeg-one-picture", Encode(Clip(ClipCodec::Mjpeg, 8, 8, 1, 0, 48000, 1)));
  seeds.Add("mjpeg-uneven", Encode(Clip(ClipCodec::Mjpeg, 13, 7, 2, 220, 48000, 1)));
  tools::AviClip ahead = Clip(ClipCodec::Mjpeg, 16, 16, 3, 440, 48000, 1);
  ahead.soundAhead = true;
  seeds.Add("mjpeg-sound-ahead", Encode(ahead));
  const std::vector<std::uint8_t> whole = Encode(Clip(ClipCodec::Mjpeg, 16, 16, 4, 440, 48000, 1));
  seeds.AddRefused("mjpeg-cut",
                   std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() * 2 / 3));
}
