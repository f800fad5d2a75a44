// Seeds of fuzz_media_header: PCM and ADPCM media from the media writer, mono to 5.1,
// with markers and labels, with loops, odd-sized chunks with their pad byte, in frames
// that loop once, a few times or for ever, ask for markers, and start at an offset.
#include <string>
#include <vector>

#include "fuzz/sound/SeedMedia.h"
#include "fuzz/sound/SourceFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/media/WaveMediaWriter.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  static SourceFuzzServices services;
  seeds.ReadWith(
      [](std::span<const uint8_t> input) { return RunSourceInput(input.data(), input.size(), false); });

  const auto add = [&](const std::string& name, uint8_t voice, const std::vector<uint8_t>& media,
                       uint16_t offset = 0) { seeds.Add(name, SourceFuzzFrame(voice, offset), media); };

  add("pcm_mono", 0, tools::WritePcmMedia(SeedSineMedia(1, 400, 48000)));
  tools::SampleMedia stereo = SeedSineMedia(2, 300, 44100);
  stereo.cues.markers = {{1, 0, "start"}, {2, 150, ""}, {3, 299, "end"}};
  stereo.cues.loop = tools::MediaLoop{50, 249};
  const std::vector<uint8_t> pcmStereo = tools::WritePcmMedia(stereo);
  add("pcm_stereo_markers_loop_once", kSourceFuzzCallbacks, pcmStereo);
  add("pcm_stereo_loop_three", 1 | kSourceFuzzCallbacks, pcmStereo);
  add("pcm_stereo_loop_forever", 2 | kSourceFuzzCallbacks, pcmStereo);
  add("pcm_stereo_offset", 1 | kSourceFuzzStartOffset, pcmStereo, 400);
  add("pcm_51", 0, tools::WritePcmMedia(SeedSineMedia(6, 100, 48000)));
  tools::SampleMedia labelled = SeedSineMedia(1, 101, 22050);
  labelled.cues.markers = {{7, 33, "odd"}};
  add("pcm_odd_label", kSourceFuzzCallbacks, tools::WritePcmMedia(labelled));

  tools::SampleMedia adpcm = SeedSineMedia(2, 640, 48000);
  adpcm.cues.loop = tools::MediaLoop{100, 500};
  adpcm.cues.markers = {{1, 70, "a"}, {2, 200, ""}};
  const std::vector<uint8_t> adpcmStereo = tools::WriteAdpcmMedia(adpcm);
  add("adpcm_stereo", kSourceFuzzAdpcm, adpcmStereo);
  add("adpcm_stereo_loop_three", kSourceFuzzAdpcm | 1 | kSourceFuzzCallbacks, adpcmStereo);
  add("adpcm_stereo_loop_forever", kSourceFuzzAdpcm | 2, adpcmStereo);
  add("adpcm_stereo_offset", kSourceFuzzAdpcm | kSourceFuzzStartOffset, adpcmStereo, 150);
  add("adpcm_mono", kSourceFuzzAdpcm, tools::WriteAdpcmMedia(SeedSineMedia(1, 1000, 8000)));
}
