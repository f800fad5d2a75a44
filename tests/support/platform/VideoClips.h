#pragma once

#include "platform/video/VideoResult.h"
#include "tools/media/AviClipWriter.h"
#include "tools/media/WaveMediaWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::test {

// The colours of a quarter clip's four quarters, from the top left across then down.
inline constexpr std::uint8_t kQuarterColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
// The top-left quarter's green rises by this much each picture, so that pictures out of
// order or repeated show.
inline constexpr std::uint8_t kQuarterGreenStep = 20;

// Pictures of four coloured quarters, `frames` of them at 25 a second, with a tone.
inline tools::AviClip QuarterClip(std::uint32_t frames = 10, tools::ClipCodec codec = tools::ClipCodec::Mjpeg,
                                  std::uint32_t toneHz = 440, std::uint32_t width = 64,
                                  std::uint32_t height = 48) {
  tools::AviClip clip;
  clip.width = width;
  clip.height = height;
  clip.frames = frames;
  clip.codec = codec;
  clip.toneHz = toneHz;
  clip.picture = [width, height](std::uint32_t n) {
    tools::RgbaImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const int q = (x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2);
        const std::uint8_t* c = kQuarterColours[q];
        const auto green = static_cast<std::uint8_t>(q == 0 ? n * kQuarterGreenStep : c[1]);
        image.Set(x, y, c[0], green, c[2], 255);
      }
    }
    return image;
  };
  return clip;
}

inline std::vector<std::uint8_t> EncodeClip(const tools::AviClip& clip) {
  std::string error;
  std::vector<std::uint8_t> bytes = tools::WriteAviClip(clip, error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// A file where the intro looks for its video, and what the player makes of it.
struct BadVideo {
  const char* name;
  std::optional<std::vector<std::uint8_t>> bytes; // none: no file there
  plat::VideoResult result;
};

// Every kind of file the player refuses: none, one that is no video, one cut short, one
// whose pictures are in a codec the libraries lack.
inline std::vector<BadVideo> BadVideos() {
  const std::vector<std::uint8_t> clip = EncodeClip(QuarterClip());
  const auto text = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  tools::SampleMedia tone;
  tone.channels = 1;
  tone.rate = 22050;
  tone.samples.assign(2205, 1000);
  // The pictures' four-character code, in the stream's header and its format, made one
  // that names no codec.
  std::vector<std::uint8_t> unknownCodec = clip;
  for (std::size_t at = 0; at + 4 <= unknownCodec.size(); ++at) {
    if (std::memcmp(unknownCodec.data() + at, "MJPG", 4) == 0) {
      std::memcpy(unknownCodec.data() + at, "QZQZ", 4);
    }
  }
  return {
      {"missing", std::nullopt, plat::VideoResult::FileNotFound},
      {"empty", std::vector<std::uint8_t>{}, plat::VideoResult::CannotRender},
      {"text", text("This is the intro.\n"), plat::VideoResult::CannotRender},
      {"sound_file", tools::WritePcmMedia(tone), plat::VideoResult::CannotRender},
      {"cut_in_header", std::vector<std::uint8_t>(clip.begin(), clip.begin() + 200),
       plat::VideoResult::Damaged},
      {"cut_in_pictures", std::vector<std::uint8_t>(clip.begin(), clip.begin() + clip.size() / 2),
       plat::VideoResult::Damaged},
      {"unknown_codec", unknownCodec, plat::VideoResult::NoDecoder},
  };
}

} // namespace quill::test
