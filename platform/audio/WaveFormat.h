#pragma once

#include "platform/audio/AudioTypes.h"
#include "platform/system/ByteWriter.h"

namespace plat {

// The one sample layout every backend plays: interleaved 16-bit integer PCM, as plain
// PCM or in the extensible form with the PCM sub-format. Anything else, or a format whose
// derived fields disagree (block align, bytes per second), is refused.
AudioResult CheckPcm16Format(const WaveFormat& format);

// A format for `channels` channels of 16-bit PCM at `rate`: plain PCM for one or two
// channels, the extensible form with `channelMask` above that.
WaveFormat MakePcm16Format(std::uint16_t channels, std::uint32_t rate, std::uint32_t channelMask);

// The "fmt " chunk of a WAVE file for a format that CheckPcm16Format accepts: 16 bytes
// of body for plain PCM, 40 for the extensible form.
void WriteWaveFormatChunk(ByteWriter& out, const WaveFormat& format);

} // namespace plat
