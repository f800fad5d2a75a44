// Decode speed of the engine's Vorbis decoder against the reference decoder on the
// same stream (stereo, 44.1 kHz, quality 0.4, 10 s). The first two measures time each
// decoder alone; the third alternates them in one loop and reports the median of the
// rounds' ratios, the reference's time over ours (above 1: ours is faster), which holds
// up best on a busy machine. The last does the same on the sample tree's own music, a
// melody of the main bank (mono, 24 kHz, 2 s).
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "tools/sound/SampleBanks.h"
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

// The whole stream from its first packet with a decoder opened beforehand, as a voice
// decodes it once its set-up is cached.
void DecodeOpened(tools::EngineVorbisDecoder& engine, const tools::VorbisRepacked& r,
                  std::vector<int16_t>& out) {
  engine.Reset(0, r.media.vorb.lastGranuleExtra);
  out.clear();
  for (size_t i = 0; i < r.media.packets.size(); ++i) {
    engine.DecodePacket(r.media.packets[i], i + 1 == r.media.packets.size(), out);
  }
  benchmark::DoNotOptimize(out.data());
}

void DecodeOpened(tools::ReferenceVorbisDecoder& reference, const tools::VorbisRepacked& r,
                  std::vector<int16_t>& out) {
  reference.Restart();
  out.clear();
  for (const tools::OggPacket& p : r.audio) {
    reference.DecodePacket(p, out);
  }
  benchmark::DoNotOptimize(out.data());
}

// The whole stream with the set-up read first.
template <class Decoder> void DecodeWith(const tools::VorbisRepacked& r, std::vector<int16_t>& out) {
  Decoder decoder;
  std::string error;
  if constexpr (std::is_same_v<Decoder, tools::EngineVorbisDecoder>) {
    decoder.Open(r.media, error);
  } else {
    decoder.Open(r.headers, error);
  }
  DecodeOpened(decoder, r, out);
}

void DecodeWithEngine(const tools::VorbisRepacked& r, std::vector<int16_t>& out) {
  DecodeWith<tools::EngineVorbisDecoder>(r, out);
}

void DecodeWithReference(const tools::VorbisRepacked& r, std::vector<int16_t>& out) {
  DecodeWith<tools::ReferenceVorbisDecoder>(r, out);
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

// Each round decodes the stream `repeats` times with each decoder, so that a short
// stream still takes a measurable time; each time with the set-up read first, or
// (`setUpOnce`) with decoders opened once before the rounds.
void MeasureAgainstReference(benchmark::State& state, const tools::VorbisRepacked& r, int repeats,
                             bool setUpOnce) {
  std::vector<int16_t> out = OutputBuffer(r);
  tools::EngineVorbisDecoder openedEngine;
  tools::ReferenceVorbisDecoder openedReference;
  std::string error;
  if (setUpOnce && (!openedEngine.Open(r.media, error) || !openedReference.Open(r.headers, error))) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> engineMs;
  std::vector<double> referenceMs;
  std::vector<double> ratios;
  bool engineFirst = true;
  for (auto _ : state) {
    double round[2] = {};
    for (int turn = 0; turn < 2; ++turn) {
      const bool engine = (turn == 0) == engineFirst;
      const double start = CpuMs();
      for (int i = 0; i < repeats; ++i) {
        if (engine) {
          setUpOnce ? DecodeOpened(openedEngine, r, out) : DecodeWithEngine(r, out);
        } else {
          setUpOnce ? DecodeOpened(openedReference, r, out) : DecodeWithReference(r, out);
        }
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

void BM_VorbisDecodeAgainstReference(benchmark::State& state) {
  MeasureAgainstReference(state, Stream(), 1, false);
}
BENCHMARK(BM_VorbisDecodeAgainstReference)->Unit(benchmark::kMillisecond);

// The sample music is two seconds long: reading the set-up takes about half of what the
// engine spends on it, so it is measured both ways.
void BM_VorbisDecodeSampleMusicAgainstReference(benchmark::State& state) {
  static const tools::VorbisRepacked music = [] {
    tools::VorbisRepacked r;
    std::string error;
    quill::tools::SampleMusicVorbis(0, r, error);
    return r;
  }();
  if (music.media.packets.empty()) {
    state.SkipWithError("the sample music did not encode");
    return;
  }
  MeasureAgainstReference(state, music, 20, state.range(0) != 0);
}
BENCHMARK(BM_VorbisDecodeSampleMusicAgainstReference)
    ->ArgName("set_up_once")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
