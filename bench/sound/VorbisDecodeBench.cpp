// Decode speed of the engine's Vorbis decoder against the reference decoder on the
// same stream (stereo, 44.1 kHz, quality 0.4, 10 s). Compare the two times of one run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/vorbis/VorbisDecodeHarness.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

const tools::VorbisRepacked& Stream() {
  static const tools::VorbisRepacked repacked = [] {
    std::vector<uint8_t> ogg;
    std::string error;
    tools::EncodeOggVorbis(tools::MakeVorbisTestSignal(441000, 2, 44100, 11), 2, 44100, 0.4f, ogg, error);
    tools::VorbisRepacked r;
    tools::RepackOggVorbis(ogg, r, error);
    return r;
  }();
  return repacked;
}

void BM_VorbisDecodeEngine(benchmark::State& state) {
  const tools::VorbisRepacked& r = Stream();
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(r.media.vorb.totalFrames) * 2 + 8192);
  for (auto _ : state) {
    tools::EngineVorbisDecoder engine;
    std::string error;
    engine.Open(r.media, error);
    out.clear();
    for (size_t i = 0; i < r.media.packets.size(); ++i) {
      engine.DecodePacket(r.media.packets[i], i + 1 == r.media.packets.size(), out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * r.media.vorb.totalFrames);
}
BENCHMARK(BM_VorbisDecodeEngine)->Unit(benchmark::kMillisecond);

void BM_VorbisDecodeReference(benchmark::State& state) {
  const tools::VorbisRepacked& r = Stream();
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(r.media.vorb.totalFrames) * 2 + 8192);
  for (auto _ : state) {
    tools::ReferenceVorbisDecoder reference;
    std::string error;
    reference.Open(r.headers, error);
    out.clear();
    for (const tools::OggPacket& p : r.audio) {
      reference.DecodePacket(p, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * r.media.vorb.totalFrames);
}
BENCHMARK(BM_VorbisDecodeReference)->Unit(benchmark::kMillisecond);

} // namespace
