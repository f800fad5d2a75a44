/*
 * Turns samples, markers and a loop into a whole RIFF/WAVE image. WritePcmMedia and
 * WriteAdpcmMedia each work out a MediaFormat and the data bytes, then hand both to
 * WriteSampleMedia, which fixes the chunk order. WriteFmtChunk and WriteCueChunks build each
 * payload in a buffer of its own first, because a chunk's size goes in ahead of its payload.
 */
#include "tools/media/WaveMediaWriter.h"

#include <cmath>

#include "sound/pipeline/SndAudioFormat.h"
#include "sound/sources/adpcm/AdpcmTables.h"
#include "tools/media/AdpcmEncoder.h"

namespace tools {
namespace {

constexpr uint16_t kFmtExtraBytes = 6; // valid bits and channel mask
constexpr uint32_t kMidiUnityNote = 60;
// What ADPCM media carry as their bits per sample: the 4 bits of a code.
constexpr uint16_t kAdpcmBitsPerSample = 4;

uint32_t MaskOf(const SampleMedia& media) {
  return media.channelMask != 0 ? media.channelMask : DefaultChannelMask(media.channels);
}

std::vector<uint8_t> WriteSampleMedia(const SampleMedia& media, const MediaFormat& format,
                                      std::span<const uint8_t> data) {
  RiffWriter riff;
  WriteFmtChunk(riff, format);
  WriteCueChunks(riff, media.cues, media.rate);
  constexpr size_t kChunkHeader = 8;
  // Two 8-byte headers still come before the samples, that of "JUNK" and that of "data". With 44
  // bytes written and a dataOffset of 2048, the padding is 1988 bytes. The test also keeps the
  // unsigned subtraction from wrapping: an offset too near for both headers gets no padding.
  if (media.dataOffset >= riff.Size() + 2 * kChunkHeader) {
    const std::vector<uint8_t> junk(media.dataOffset - riff.Size() - 2 * kChunkHeader, 0);
    riff.Chunk("JUNK", junk);
  }
  riff.Chunk("data", data);
  return riff.Finish();
}

} // namespace

uint32_t DefaultChannelMask(uint16_t channels) {
  switch (channels) {
  case 1:
    return kSndMaskMono;
  case 2:
    return kSndMaskStereo;
  case 4:
    return kSndMaskQuad;
  case 6:
    return kSndMask51;
  default:
    return 0;
  }
}

void WriteFmtChunk(RiffWriter& riff, const MediaFormat& format) {
  plat::ByteWriter w;
  w.U16(format.tag).U16(format.channels).U32(format.rate).U32(format.averageBytesPerSecond);
  // The second bitsPerSample is the valid bits, the first of the 6 extra bytes.
  w.U16(format.blockAlign).U16(format.bitsPerSample).U16(kFmtExtraBytes).U16(format.bitsPerSample);
  w.U32(format.channelMask);
  riff.Chunk("fmt ", w);
}

void WriteCueChunks(RiffWriter& riff, const MediaCues& cues, uint32_t rate) {
  if (!cues.markers.empty()) {
    plat::ByteWriter cue;
    cue.U32(static_cast<uint32_t>(cues.markers.size()));
    for (const MediaMarker& m : cues.markers) {
      // The position goes in twice, as play order and as sample offset; the zeros between are the
      // chunk and block starts.
      cue.U32(m.id).U32(m.position).FixedString("data", 4).U32(0).U32(0).U32(m.position);
    }
    riff.Chunk("cue ", cue);
    bool labelled = false;
    for (const MediaMarker& m : cues.markers) {
      // Looks for a label first, so that markers without any do not leave an empty list behind.
      labelled = labelled || !m.label.empty();
    }
    if (labelled) {
      riff.BeginList("adtl");
      for (const MediaMarker& m : cues.markers) {
        if (!m.label.empty()) {
          plat::ByteWriter labl;
          labl.U32(m.id).CString(m.label);
          riff.Chunk("labl", labl);
        }
      }
      riff.EndList();
    }
  }
  if (cues.loop) {
    plat::ByteWriter smpl;
    // Nanoseconds per frame: 22050 Hz gives 45351. A rate of 0 gives 0 instead of a division by
    // zero.
    const uint32_t period = rate != 0 ? static_cast<uint32_t>(std::lround(1e9 / rate)) : 0;
    smpl.U32(0).U32(0).U32(period).U32(kMidiUnityNote).U32(0).U32(0).U32(0);
    smpl.U32(1).U32(0); // one loop, no sampler data
    smpl.U32(0).U32(0).U32(cues.loop->start).U32(cues.loop->end).U32(0).U32(0);
    riff.Chunk("smpl", smpl);
  }
}

std::vector<uint8_t> WritePcmMedia(const SampleMedia& media) {
  // A frame is one 2-byte sample per channel: stereo gives 4, so 176400 bytes per second at 44100
  // Hz.
  const auto blockAlign = static_cast<uint16_t>(media.channels * 2);
  const MediaFormat format{kPcmFormatTag, media.channels, media.rate, media.rate * blockAlign, blockAlign, 16,
                           MaskOf(media)};
  plat::ByteWriter data;
  for (const int16_t s : media.samples) {
    data.I16(s);
  }
  return WriteSampleMedia(media, format, data.Data());
}

std::vector<uint8_t> WriteAdpcmMedia(const SampleMedia& media) {
  const auto blockAlign = static_cast<uint16_t>(media.channels * SND::kAdpcmChannelBlockBytes);
  // The product for the average is taken in 64 bits so that it cannot wrap before the division,
  // which drops the fraction.
  const MediaFormat format{
      kAdpcmFormatTag, media.channels,
      media.rate,      static_cast<uint32_t>(uint64_t{media.rate} * blockAlign / SND::kAdpcmFramesPerBlock),
      blockAlign,      kAdpcmBitsPerSample,
      MaskOf(media)};
  return WriteSampleMedia(media, format, EncodeAdpcm(media.samples, media.channels));
}

} // namespace tools
