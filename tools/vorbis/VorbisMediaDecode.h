#pragma once
// Plays a Vorbis media once through the engine's decoder, as a voice does, for the
// decode tool: what comes out is what the engine will play.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/vorbis/VorbisContainerWriter.h"

namespace tools {

// Frames per request, as the voice pipeline asks for them.
inline constexpr uint32_t kVorbisDecodeBufferFrames = 1024;

// Decodes from the first audio packet to the end, the end trim applied, and hands each
// buffer of interleaved 16-bit frames to `sink`; a sink that returns false ends the
// decode there (and the call fails with `error` untouched). False with a message when
// the decoder refuses the set-up or a packet. `frames` counts the frames handed out.
bool DecodeVorbisMedia(const VorbisMedia& media, const std::function<bool(std::span<const int16_t>)>& sink,
                       uint64_t& frames, std::string& error);

} // namespace tools
