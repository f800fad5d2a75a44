// The intro video's decoding on one core: the sample tree's clip (MJPEG pictures and a
// PCM tone in AVI) opened by the player's decoder (which reads the file through once and
// decodes its first picture), then every picture decoded and converted to RGBA and its
// sound resampled, as the player does for each playback. The plain reference, timed in
// the same run, reads the same file's packets through the same library without
// decoding them; the clip's own length says how many times faster than real time the
// whole decode runs.
#include "platform/video/ffmpeg/MediaDecoder.h"
#include "tools/menus/SampleIntroClip.h"

#include "bench/AlternatingTimer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::vector<std::uint8_t>& IntroClip() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::string error;
    return tools::WriteAviClip(tools::SampleIntroClip(), error);
  }();
  return bytes;
}

struct MemoryReader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t position = 0;
};

int Read(void* opaque, std::uint8_t* buffer, int size) {
  auto* in = static_cast<MemoryReader*>(opaque);
  const std::size_t n = std::min(static_cast<std::size_t>(size), in->bytes->size() - in->position);
  if (n == 0) {
    return AVERROR_EOF;
  }
  std::memcpy(buffer, in->bytes->data() + in->position, n);
  in->position += n;
  return static_cast<int>(n);
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
  auto* in = static_cast<MemoryReader*>(opaque);
  if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) {
    return static_cast<std::int64_t>(in->bytes->size());
  }
  const std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(in->position)
                            : whence == SEEK_END ? static_cast<std::int64_t>(in->bytes->size())
                                                 : 0;
  in->position = static_cast<std::size_t>(
      std::clamp<std::int64_t>(base + offset, 0, static_cast<std::int64_t>(in->bytes->size())));
  return static_cast<std::int64_t>(in->position);
}

// Every packet of the file read, none decoded: the packets' bytes summed.
std::int64_t DemuxOnly(const std::vector<std::uint8_t>& bytes) {
  MemoryReader reader{&bytes};
  constexpr int kBufferBytes = 32 * 1024;
  AVIOContext* io = avio_alloc_context(static_cast<std::uint8_t*>(av_malloc(kBufferBytes)), kBufferBytes, 0,
                                       &reader, &Read, nullptr, &Seek);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  std::int64_t total = 0;
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0) {
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
      total += packet->size;
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
  }
  av_freep(&io->buffer);
  avio_context_free(&io);
  return total;
}

// What the player does with the file: open, then every picture and its sound.
std::uint32_t DecodeAll(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<plat::media::MediaDecoder> decoder;
  if (plat::media::MediaDecoder::Open(plat::media::MemoryMediaBytes(bytes), {}, decoder) !=
      plat::media::MediaOpenError::None) {
    return 0;
  }
  plat::media::Picture picture;
  std::vector<std::int16_t> sound;
  std::uint32_t pictures = 0;
  while (decoder->NextPicture(picture, &sound)) {
    ++pictures;
    benchmark::DoNotOptimize(picture.rgba.data());
    sound.clear();
  }
  return pictures;
}

void BM_IntroDecodeAgainstDemux(benchmark::State& state) {
  const std::vector<std::uint8_t>& clip = IntroClip();
  const tools::AviClip spec = tools::SampleIntroClip();
  const double length = static_cast<double>(spec.frames) / spec.framesPerSecond;
  std::uint32_t pictures = 0;
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { pictures = DecodeAll(clip); }, [&] { benchmark::DoNotOptimize(DemuxOnly(clip)); });
  const auto passes = static_cast<double>(state.iterations());
  const double decodeNs = times.measuredNs / passes;
  state.counters["decode_ms"] = decodeNs / 1e6;
  state.counters["demux_ms"] = times.baselineNs / passes / 1e6;
  state.counters["decode_over_demux"] = times.MeasuredOverBaseline();
  state.counters["clip_over_decode"] = decodeNs > 0.0 ? length * 1e9 / decodeNs : 0.0;
  state.counters["pictures"] = pictures;
  state.counters["clip_MB"] = static_cast<double>(clip.size()) / 1e6;
}
BENCHMARK(BM_IntroDecodeAgainstDemux)->Unit(benchmark::kMillisecond);

} // namespace
