#pragma once
// Writes the engine's RIFF/WAVE media: the 24-byte "fmt " chunk, markers ("cue " with
// their labels in a "LIST" of "labl" chunks), the loop region ("smpl"), then "data",
// last, since the engine stops reading the header there. PCM and ADPCM media are
// written whole here; the Vorbis container adds its own chunk between them.
// What is given is written as it stands, so that tests can write faulty media too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/media/RiffWriter.h"

namespace tools {

inline constexpr uint16_t kPcmFormatTag = 0xFFFE;
inline constexpr uint16_t kAdpcmFormatTag = 2;
inline constexpr uint16_t kVorbisFormatTag = 0xFFFF;

struct MediaFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 16;
  uint32_t channelMask = 0;
};

struct MediaMarker {
  uint32_t id = 0;
  uint32_t position = 0; // in frames
  std::string label;     // none when empty
};

// In frames, both ends inclusive.
struct MediaLoop {
  uint32_t start = 0;
  uint32_t end = 0;
};

struct MediaCues {
  std::vector<MediaMarker> markers;
  std::optional<MediaLoop> loop;
};

// The engine's mask for a channel count: centre for mono, front left and right for
// stereo, quad, 5.1; 0 for a count it has no mask for.
uint32_t DefaultChannelMask(uint16_t channels);

void WriteFmtChunk(RiffWriter& riff, const MediaFormat& format);

// "cue " and the "LIST" of labels when there are markers, "smpl" when there is a loop.
void WriteCueChunks(RiffWriter& riff, const MediaCues& cues, uint32_t rate);

struct SampleMedia {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t channelMask = 0;     // 0: DefaultChannelMask
  std::vector<int16_t> samples; // interleaved frames
  MediaCues cues;
  // 0: the samples follow the header. Else the byte at which they start: a "JUNK" chunk
  // before "data" pads the header out to it, as tools that align their samples write.
  uint32_t dataOffset = 0;
};

// 16-bit PCM media.
std::vector<uint8_t> WritePcmMedia(const SampleMedia& media);

// ADPCM media (AdpcmEncoder.h): the frames grow to whole blocks of 64, the last filled
// out with silence. The "fmt " chunk gives 4 bits per sample, as other ADPCM writers do.
std::vector<uint8_t> WriteAdpcmMedia(const SampleMedia& media);

} // namespace tools
