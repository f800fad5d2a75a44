// Seeds of fuzz_vorbis_media: short streams of the reference encoder repacked into the
// engine's media by the tools' repacker: mono at the lowest rate, stereo at 44.1 kHz,
// and the stereo stream again with a loop region.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisMediaReader.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

[[noreturn]] void Fail(const char* stream, const std::string& what) {
  std::fprintf(stderr, "vorbis media seeds: %s: %s\n", stream, what.c_str());
  std::exit(1);
}

tools::VorbisRepacked Repacked(const char* name, int32_t channels, uint32_t rate, float quality) {
  // A tenth of a second: a few packets beside the set-up.
  const std::vector<float> signal = tools::MakeVorbisTestSignal(rate / 10, channels, rate, 3);
  std::vector<uint8_t> ogg;
  std::string error;
  tools::VorbisRepacked repacked;
  if (!tools::EncodeOggVorbis(signal, channels, rate, quality, ogg, error) ||
      !tools::RepackOggVorbis(ogg, repacked, error)) {
    Fail(name, error);
  }
  return repacked;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> bytes) {
    tools::VorbisMedia media;
    std::string error;
    return tools::ReadVorbisMedia(bytes, media, error);
  });
  seeds.Add("mono-8k", tools::WriteVorbisMedia(Repacked("mono-8k", 1, 8000, 0.0f).media));
  tools::VorbisRepacked stereo = Repacked("stereo-44k", 2, 44100, 0.0f);
  seeds.Add("stereo-44k", tools::WriteVorbisMedia(stereo.media));
  std::string error;
  if (!tools::SetVorbisLoop(stereo, tools::MediaLoop{1000, 3000}, error)) {
    Fail("stereo-44k-loop", error);
  }
  seeds.Add("stereo-44k-loop", tools::WriteVorbisMedia(stereo.media));
}
