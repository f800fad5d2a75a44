/*
 * Checks, builds and writes out descriptions of 16-bit PCM. One rule ties the three together: a
 * frame takes channels * 2 bytes, and the byte rate is that times the sample rate. MakePcm16Format
 * derives the fields by it without checking its arguments, CheckPcm16Format tests them, and the
 * chunk writer copies them as they stand.
 */
#include "platform/audio/WaveFormat.h"

namespace plat {

namespace {

constexpr std::uint16_t kMaxChannels = 8;
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 384000;
// 2 bytes of valid bits, 4 of channel mask and 16 of sub-format.
constexpr std::uint16_t kExtensibleExtraSize = 22;

} // namespace

AudioResult CheckPcm16Format(const WaveFormat& format) {
  if (format.channels == 0 || format.channels > kMaxChannels || format.bitsPerSample != 16 ||
      format.samplesPerSec < kMinRate || format.samplesPerSec > kMaxRate) {
    return AudioResult::BadFormat;
  }
  if (format.blockAlign != format.channels * 2 ||
      format.avgBytesPerSec != std::uint32_t{format.blockAlign} * format.samplesPerSec) {
    return AudioResult::BadFormat;
  }
  if (format.formatTag == kWaveFormatPcm) {
    return AudioResult::Ok;
  }
  // Valid bits left at 0 pass as well as 16; WriteWaveFormatChunk puts 16 in the file for both.
  if (format.formatTag == kWaveFormatExtensible && format.extraSize >= kExtensibleExtraSize &&
      format.subFormat == kWaveSubFormatPcm &&
      (format.validBitsPerSample == 16 || format.validBitsPerSample == 0)) {
    return AudioResult::Ok;
  }
  return AudioResult::BadFormat;
}

WaveFormat MakePcm16Format(std::uint16_t channels, std::uint32_t rate, std::uint32_t channelMask) {
  WaveFormat format;
  format.channels = channels;
  format.samplesPerSec = rate;
  format.bitsPerSample = 16;
  format.blockAlign = static_cast<std::uint16_t>(channels * 2);
  format.avgBytesPerSec = std::uint32_t{format.blockAlign} * rate;
  // The plain form has no place for a channel mask, so the argument is ignored here.
  if (channels <= 2) {
    format.formatTag = kWaveFormatPcm;
    return format;
  }
  format.formatTag = kWaveFormatExtensible;
  format.extraSize = kExtensibleExtraSize;
  format.validBitsPerSample = 16;
  format.channelMask = channelMask;
  format.subFormat = kWaveSubFormatPcm;
  return format;
}

void WriteWaveFormatChunk(ByteWriter& out, const WaveFormat& format) {
  const bool extensible = format.formatTag == kWaveFormatExtensible;
  // 40 is the 16 common bytes, the 2-byte extra size and the 22 bytes it announces.
  out.Bytes("fmt ", 4).U32(extensible ? 40 : 16);
  out.U16(format.formatTag).U16(format.channels).U32(format.samplesPerSec).U32(format.avgBytesPerSec);
  out.U16(format.blockAlign).U16(format.bitsPerSample);
  if (extensible) {
    out.U16(kExtensibleExtraSize).U16(16).U32(format.channelMask);
    out.Bytes(kWaveSubFormatPcm.data(), kWaveSubFormatPcm.size());
  }
}

} // namespace plat
