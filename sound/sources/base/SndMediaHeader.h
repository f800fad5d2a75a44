#pragma once
// The RIFF/WAVE header every medium of the engine begins with, read from a bank's
// media block or from a file's first stream buffer: "fmt ", the markers ("cue " and the
// "labl" chunks of a "LIST"), the loop ("smpl"), the Vorbis record ("vorb") and where the
// "data" payload lies. Outside data: no field is read past its chunk.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/sources/base/SndMarkerList.h"

inline constexpr uint32_t kSndFmtBytes = 24;
inline constexpr uint32_t kSndVorbBytes = 42;

struct SndMediaHeader {
  // What the caller wants.
  bool wantsMarkers = false;
  bool wantsLoop = false;
  bool wantsVorb = false;

  // The first "fmt " chunk, which must hold all kSndFmtBytes.
  uint8_t fmt[kSndFmtBytes] = {};
  SndMarkerList markers;  // the caller takes them over, or frees them
  uint32_t loopStart = 0; // frames, both inclusive; 0 and 0 when the media has no loop
  uint32_t loopEnd = 0;
  bool hasVorb = false;
  uint8_t vorb[kSndVorbBytes] = {};
  uint32_t dataSize = 0;
  uint32_t dataOffset = 0; // of the payload, from the media's start

  uint16_t FmtU16(uint32_t at) const { return static_cast<uint16_t>(fmt[at] | fmt[at + 1] << 8); }
  uint32_t FmtU32(uint32_t at) const {
    return static_cast<uint32_t>(fmt[at]) | static_cast<uint32_t>(fmt[at + 1]) << 8 |
           static_cast<uint32_t>(fmt[at + 2]) << 16 | static_cast<uint32_t>(fmt[at + 3]) << 24;
  }
  uint16_t FormatTag() const { return FmtU16(0); }
  uint16_t Channels() const { return FmtU16(2); }
  uint32_t SampleRate() const { return FmtU32(4); }
  uint32_t AverageBytesPerSecond() const { return FmtU32(8); }
  uint16_t BlockAlign() const { return FmtU16(12); }
  uint16_t BitsPerSample() const { return FmtU16(14); }
  uint32_t ChannelMask() const { return FmtU32(20); }

  // Where the "data" payload ends, and whether a medium of `size` bytes ends with it
  // (after its pad byte, for an odd size).
  uint64_t DataEnd() const { return uint64_t{dataOffset} + dataSize; }
  bool EndsWithData(uint32_t size) const {
    return size == DataEnd() || ((dataSize & 1) != 0 && size == DataEnd() + 1);
  }

  // What every source needs of its format: a rate, and as many channels as the mask
  // names, at most the pipeline's six.
  bool HasPlayableLayout() const;
};

// SND_Success once the "data" chunk is reached; SND_InvalidParameter for no media;
// SND_BadMediaHeader for anything malformed (the markers then freed);
// SND_InsufficientMemory when the markers cannot be allocated. The "data" payload itself
// may reach past `size` (a file's first buffer); the caller checks it where it must not.
[[nodiscard]] SNDRESULT ParseMediaHeader(const uint8_t* media, uint32_t size, SndMediaHeader& header);
