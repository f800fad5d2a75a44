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

// Where a field of an AVI file's header lies: `offset` bytes into the body of the first
// chunk `chunk` ("avih", "strh", "strf") that belongs to a stream of `type` ("vids",
// "auds"; empty for the main header). Fails the test when there is none.
inline std::size_t AviField(const std::vector<std::uint8_t>& avi, std::string_view chunk,
                            std::string_view type, std::size_t offset) {
  std::string_view streamType;
  for (std::size_t at = 12; at + 8 <= avi.size();) {
    const std::string_view id(reinterpret_cast<const char*>(avi.data() + at), 4);
    const std::uint32_t size =
        avi[at + 4] | avi[at + 5] << 8 | avi[at + 6] << 16 | std::uint32_t{avi[at + 7]} << 24;
    if (id == "LIST") {
      if (at + 12 > avi.size() || std::memcmp(avi.data() + at + 8, "movi", 4) == 0) {
        break; // the headers are over
      }
      at += 12; // into the list's chunks
      continue;
    }
    if (id == "strh" && size >= 4 && at + 12 <= avi.size()) {
      streamType = std::string_view(reinterpret_cast<const char*>(avi.data() + at + 8), 4);
    }
    if (id == chunk && (type.empty() || type == streamType) && at + 8 + offset + 4 <= avi.size()) {
      return at + 8 + offset;
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no " << chunk << " of " << type << " in the clip";
  return 0;
}

// Writes `value` little-endian at `at`, in `bytes` bytes (2 or 4).
inline void PutLe(std::vector<std::uint8_t>& avi, std::size_t at, std::uint32_t value, int bytes = 4) {
  for (int i = 0; i < bytes && at + i < avi.size(); ++i) {
    avi[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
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
  // Cut where a picture's chunk begins, half-way through the pictures: every packet
  // left is whole, but fewer pictures than the header counts and fewer bytes than it says.
  std::vector<std::uint8_t> cutBetweenPictures;
  for (std::size_t at = 0, seen = 0; at + 4 <= clip.size(); ++at) {
    if (std::memcmp(clip.data() + at, "00dc", 4) == 0 && ++seen == 6) {
      cutBetweenPictures.assign(clip.begin(), clip.begin() + static_cast<std::ptrdiff_t>(at));
      break;
    }
  }
  // The picture stream's header made a text stream's: only the sound is left to play.
  std::vector<std::uint8_t> soundOnly = clip;
  const std::size_t pictureType = AviField(soundOnly, "strh", "vids", 0);
  std::memcpy(soundOnly.data() + pictureType, "txts", 4);
  return {
      {"missing", std::nullopt, plat::VideoResult::FileNotFound},
      {"empty", std::vector<std::uint8_t>{}, plat::VideoResult::CannotRender},
      {"text", text("This is the intro.\n"), plat::VideoResult::CannotRender},
      {"sound_file", tools::WritePcmMedia(tone), plat::VideoResult::CannotRender},
      {"cut_in_header", std::vector<std::uint8_t>(clip.begin(), clip.begin() + 200),
       plat::VideoResult::Damaged},
      {"cut_in_pictures", std::vector<std::uint8_t>(clip.begin(), clip.begin() + clip.size() / 2),
       plat::VideoResult::Damaged},
      {"cut_between_pictures", cutBetweenPictures, plat::VideoResult::Damaged},
      {"unknown_codec", unknownCodec, plat::VideoResult::NoDecoder},
      {"sound_only", soundOnly, plat::VideoResult::CannotRender},
  };
}

} // namespace quill::test
