#pragma once
// What fuzz_video_file and its seed writer share: the limits of the pictures it plays,
// small so that every input decodes quickly (the seeds' pictures fit them).

#include "platform/video/ffmpeg/MediaDecoder.h"

namespace quill::fuzz {

inline constexpr plat::media::MediaLimits kVideoFuzzLimits{128, 128};

} // namespace quill::fuzz
