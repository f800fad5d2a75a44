// Seeds of fuzz_vorbis_container: media of the reference encoder, repacked into the
// engine's container, mono and stereo from 8 to 48 kHz, with loops and markers, played
// once, a few times and for ever, from an offset, and by voices that need the seek table.
#include <string>
#include <vector>

#include "fuzz/sound/SeedMedia.h"
#include "fuzz/sound/SourceFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  static SourceFuzzServices services;
  seeds.ReadWith(
      [](std::span<const uint8_t> input) { return RunSourceInput(input.data(), input.size(), true); });

  const auto add = [&](const std::string& name, uint8_t voice, const tools::VorbisMedia& media,
                       uint16_t offset = 0) {
    seeds.Add(name, SourceFuzzFrame(voice, offset), tools::WriteVorbisMedia(media));
  };

  const tools::VorbisRepacked mono8 = SeedVorbisMedia(1, 8000, 4000, 0.0f, 3);
  add("mono_8k", 0, mono8.media);
  add("mono_8k_seek_table", kSourceFuzzSeekTable, mono8.media);
  tools::VorbisRepacked stereo22 = SeedVorbisMedia(2, 22050, 4000, -0.1f, 3);
  add("stereo_22k", kSourceFuzzCallbacks, stereo22.media);
  std::string error;
  if (!tools::SetVorbisLoop(stereo22, tools::MediaLoop{500, 2999}, error)) {
    std::abort();
  }
  stereo22.media.cues.markers = {{1, 0, "in"}, {2, 1000, ""}};
  add("stereo_22k_loop_three", 1 | kSourceFuzzCallbacks, stereo22.media);
  add("stereo_22k_loop_forever", 2 | kSourceFuzzSeekTable, stereo22.media);
  add("stereo_22k_offset", 3 | kSourceFuzzStartOffset, stereo22.media, 3000);
  tools::VorbisRepacked mono48 = SeedVorbisMedia(1, 48000, 6000, 0.1f, 3);
  add("mono_48k_offset_seek_table", kSourceFuzzStartOffset | kSourceFuzzSeekTable, mono48.media, 2500);
}
