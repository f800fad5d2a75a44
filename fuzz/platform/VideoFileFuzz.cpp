// Opens the input as the intro's video file and plays it headless through the real
// player, as the graph does: the decoder reads every packet once and decodes its first
// picture, then the playback decodes every picture and its sound to the end. Checks the
// promises the player relies on: a file that opens plays to its end, with at least its
// first picture, none larger than the limits, no more pictures than the file has bytes,
// and an end time that is a time. Input: the file's bytes.
#include "platform/system/Wait.h"
#include "platform/video/VideoPlayback.h"
#include "platform/video/ffmpeg/MediaDecoder.h"

#include <cmath>
#include <cstdint>

#include "fuzz/platform/VideoFileFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<plat::media::MediaDecoder> decoder;
  if (plat::media::MediaDecoder::Open(plat::media::MemoryMediaBytes({data, size}),
                                      quill::fuzz::kVideoFuzzLimits,
                                      decoder) != plat::media::MediaOpenError::None) {
    return 0;
  }
  plat::VideoPlayback playback(std::move(decoder), plat::VideoPace::OwnPace, u"fuzz.avi");
  playback.Run();
  if (playback.Wait(plat::kWaitInfinite) != plat::VideoWaitEnd::Complete) {
    __builtin_trap();
  }
  const std::uint32_t pictures = playback.PicturesShown();
  const std::uint32_t width = playback.ShownWidth();
  const std::uint32_t height = playback.ShownHeight();
  const double end = playback.Position();
  if (pictures < 1 || pictures > size || width == 0 || height == 0 ||
      width > quill::fuzz::kVideoFuzzLimits.maxWidth || height > quill::fuzz::kVideoFuzzLimits.maxHeight ||
      !std::isfinite(end) || end <= 0.0) {
    __builtin_trap();
  }
  return 0;
}
