// Seeds of fuzz_streamed_media: PCM and ADPCM media from the media writer and Vorbis
// media of the reference encoder in the engine's container, read in buffers smaller than
// their headers and in buffers that hold them whole, some from a stream that starts its
// reads on a block, played once, a few times and for ever, from an offset, and by
// voices that need the seek table.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/sound/SeedMedia.h"
#include "fuzz/sound/StreamedMediaFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

using namespace quill::fuzz;

// The stream byte for a codec (0 PCM, 1 ADPCM, 2 Vorbis) and buffers of about `bytes`.
uint8_t Stream(uint8_t codec, uint32_t bytes, bool blockReads = false) {
  const uint32_t n = bytes > 2048 ? (bytes - 2048) / 97 : 0;
  return static_cast<uint8_t>(codec | (blockReads ? kStreamedFuzzBlockReads : 0) |
                              (n > 31 ? 31 : n) << kStreamedFuzzSizeShift);
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  static SourceFuzzServices services;
  seeds.ReadWith([](std::span<const uint8_t> input) { return RunStreamedInput(input.data(), input.size()); });

  const auto add = [&](const std::string& name, uint8_t voice, uint8_t stream,
                       const std::vector<uint8_t>& file, uint16_t offset = 0) {
    std::vector<uint8_t> frame = SourceFuzzFrame(voice, offset);
    frame.insert(frame.begin() + 1, stream);
    seeds.Add(name, frame, file);
  };

  tools::SampleMedia stereo = SeedSineMedia(2, 2400, 44100);
  stereo.cues.markers = {{1, 0, "start"}, {2, 300, ""}};
  stereo.cues.loop = tools::MediaLoop{50, 1949};
  const std::vector<uint8_t> pcm = tools::WritePcmMedia(stereo);
  add("pcm_small_buffers", kSourceFuzzCallbacks, Stream(0, 2048), pcm);
  add("pcm_odd_buffers_loop_three", 1, Stream(0, 2145), pcm);
  add("pcm_whole_loop_forever", 2, Stream(0, 5000, true), pcm);
  add("pcm_offset", 1 | kSourceFuzzStartOffset, Stream(0, 2339, true), pcm, 500);
  const std::vector<uint8_t> adpcm = tools::WriteAdpcmMedia(stereo);
  add("adpcm_split_blocks", kSourceFuzzCallbacks, Stream(1, 2048), adpcm);
  add("adpcm_loop_three", 1, Stream(1, 2242, true), adpcm);
  add("adpcm_offset", kSourceFuzzStartOffset, Stream(1, 2436), adpcm, 300);
  add("adpcm_mono", 0, Stream(1, 2145), tools::WriteAdpcmMedia(SeedSineMedia(1, 5000, 22050)));

  tools::VorbisRepacked vorbis = SeedVorbisMedia(2, 22050, 12000, 0.1f, 5);
  add("vorbis_small_buffers", kSourceFuzzCallbacks, Stream(2, 2048), tools::WriteVorbisMedia(vorbis.media));
  add("vorbis_seek_table", kSourceFuzzSeekTable, Stream(2, 2630, true),
      tools::WriteVorbisMedia(vorbis.media));
  std::string error;
  if (!tools::SetVorbisLoop(vorbis, tools::MediaLoop{500, 9999}, error)) {
    std::abort();
  }
  const std::vector<uint8_t> looped = tools::WriteVorbisMedia(vorbis.media);
  add("vorbis_loop_three", 1, Stream(2, 2145), looped);
  add("vorbis_loop_forever", 2 | kSourceFuzzSeekTable, Stream(2, 5000), looped);
  add("vorbis_offset", kSourceFuzzStartOffset | kSourceFuzzSeekTable, Stream(2, 2339, true), looped, 3000);
}
