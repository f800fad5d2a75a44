// Seeds of fuzz_vorbis_repack: short Ogg streams of the reference encoder (mono at the
// lowest rate, stereo at 44.1 kHz) as their packets, the mono stream again with its
// granule positions moved on, as a stream cut from a longer one has them, and the mono
// stream as its pages.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "fuzz/tools/VorbisRepackFuzzInput.h"
#include "tools/vorbis/OggPackets.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

[[noreturn]] void Fail(const char* stream, const std::string& what) {
  std::fprintf(stderr, "vorbis repack seeds: %s: %s\n", stream, what.c_str());
  std::exit(1);
}

std::vector<uint8_t> Encoded(const char* name, int32_t channels, uint32_t rate) {
  // A twentieth of a second: a few packets beside the headers.
  const std::vector<float> signal = tools::MakeVorbisTestSignal(rate / 20, channels, rate, 3);
  std::vector<uint8_t> ogg;
  std::string error;
  if (!tools::EncodeOggVorbis(signal, channels, rate, 0.0f, ogg, error)) {
    Fail(name, error);
  }
  return ogg;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> bytes) {
    tools::VorbisRepacked repacked;
    std::string error;
    return tools::RepackOggVorbis(VorbisRepackStream(bytes), repacked, error);
  });
  const auto packetsOf = [](const char* name, const std::vector<uint8_t>& ogg) {
    std::vector<tools::OggPacket> packets;
    std::string error;
    if (!tools::ReadOggPackets(ogg, packets, error)) {
      Fail(name, error);
    }
    return packets;
  };
  const std::vector<uint8_t> mono = Encoded("mono-8k", 1, 8000);
  std::vector<tools::OggPacket> packets = packetsOf("mono-8k", mono);
  seeds.Add("mono-8k", FrameVorbisRepackPackets(packets));
  seeds.Add("stereo-44k", FrameVorbisRepackPackets(packetsOf("stereo-44k", Encoded("stereo-44k", 2, 44100))));
  for (size_t i = 3; i < packets.size(); ++i) {
    if (packets[i].granule >= 0) {
      packets[i].granule += 48000;
    }
  }
  seeds.Add("mono-8k-later", FrameVorbisRepackPackets(packets));
  std::vector<uint8_t> raw = {kVorbisRepackRawOgg};
  raw.insert(raw.end(), mono.begin(), mono.end());
  seeds.Add("mono-8k-pages", raw);
}
