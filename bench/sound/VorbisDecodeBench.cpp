// Decode speed of the engine's Vorbis decoder against the reference decoder on the
// same stream (stereo, 44.1 kHz, quality 0.4, 10 s). The first two measures time each
// decoder alone; the third alternates them in one loop and reports the median of the
// rounds' ratios, the reference's time over ours (above 1: ours is faster), which holds
// up best on a busy machine.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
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

void DecodeWithEngine(const tools::VorbisRepacked& r, std::vector<int16_t>& out) {
  tools::EngineVorbisDecoder engine;
  std::string error;
  engine.Open(r.media, error);
  out.clear();
  for (size_t i = 0; i < r.media.packets.size(); ++i) {
    engine.DecodePacket(r.media.packets[i], i + 1 == r.media.packets.size(), out);
  }
  benchmark::DoNotOptimize(out.data());
}

void DecodeWithReference(const tools::VorbisRepacked& r, std::vector<int16_t>& out) {
  tools::ReferenceVorbisDecoder reference;
  std::string error;
  reference.Open(r.headers, error);
  out.clear();
  for (const tools::OggPacket& p : r.audio) {
    reference.DecodePacket(p, out);
  }
  benchmark::DoNotOptimize(out.data());
}

std::vector<int16_t> OutputBuffer(const tools::VorbisRepacked& r) {
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(r.media.vorb.totalFrames) * 2 + 8192);
  return out;
}

void BM_VorbisDecodeEngine(benchmark::State& state) {
  const tools::VorbisRepacked& r = Stream();
  std::vector<int16_t> out = OutputBuffer(r);
  for (auto _ : state) {
    DecodeWithEngine(r, out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * r.media.vorb.totalFrames);
}
BENCHMARK(BM_VorbisDecodeEngine)->Unit(benchmark::kMillisecond);

void BM_VorbisDecodeReference(benchmark::State& state) {
  const tools::VorbisRepacked& r = Stream();
  std::vector<int16_t> out = OutputBuffer(r);
  for (auto _ : state) {
    DecodeWithReference(r, out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * r.media.vorb.totalFrames);
}
BENCHMARK(BM_VorbisDecodeReference)->Unit(benchmark::kMillisecond);

// Processor time, so that time spent waiting for a core on a shared machine is left out.
double CpuMs() {
  return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void BM_VorbisDecodeAgainstReference(benchmark::State& state) {
  const tools::VorbisRepacked& r = Stream();
  std::vector<int16_t> out = OutputBuffer(r);
  std::vector<double> engineMs;
  std::vector<double> referenceMs;
  std::vector<double> ratios;
  bool engineFirst = true;
  for (auto _ : state) {
    double round[2] = {};
    for (int turn = 0; turn < 2; ++turn) {
      const bool engine = (turn == 0) == engineFirst;
      const double start = CpuMs();
      if (engine) {
        DecodeWithEngine(r, out);
      } else {
        DecodeWithReference(r, out);
      }
      round[engine ? 0 : 1] = CpuMs() - start;
    }
    engineFirst = !engineFirst;
    engineMs.push_back(round[0]);
    referenceMs.push_back(round[1]);
    if (round[0] > 0.0) {
      ratios.push_back(round[1] / round[0]);
    }
  }
  // Medians: a round that the machine's load spoiled is an outlier, not a share of a sum.
  state.counters["engine_ms"] = kernelbench::Median(engineMs);
  state.counters["reference_ms"] = kernelbench::Median(referenceMs);
  state.counters["reference_over_engine"] = kernelbench::Median(ratios);
}
BENCHMARK(BM_VorbisDecodeAgainstReference)->Unit(benchmark::kMillisecond);

} // namespace
