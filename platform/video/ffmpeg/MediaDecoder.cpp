#include "platform/video/ffmpeg/MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace plat::media {

namespace {

constexpr int kIoBufferBytes = 32 * 1024;
// The converter may write a little past a row's last pixel.
constexpr std::size_t kPicturePadding = 64;
// A picture's time may jump this far past the previous one's end and no further, so a
// damaged time stamp cannot hold the player for hours.
constexpr double kMaxPictureGap = 5.0;
constexpr double kMaxPictureDuration = 5.0;
constexpr double kDefaultFramesPerSecond = 25.0;
// Sound rates and layouts the resampler is given; beyond them one input frame could
// stand for an unbounded number of output frames.
constexpr int kMinSoundRate = 4000;
constexpr int kMaxSoundRate = 384000;
constexpr int kMaxSoundChannels = 8;
constexpr int kMaxDrainFailures = 64;
constexpr std::int64_t kMinDecoderPixels = 1 << 20;

// The libraries print their complaints about a damaged file on standard error; the
// player says what failed in its own words.
void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Each demuxer reads the bytes through a cursor of its own.
struct IoCursor {
  MediaBytes* bytes = nullptr;
  std::uint64_t position = 0;
};

int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* cursor = static_cast<IoCursor*>(opaque);
  if (size <= 0) {
    return 0;
  }
  const std::int64_t n = cursor->bytes->ReadAt(cursor->position, buffer, static_cast<std::size_t>(size));
  if (n < 0) {
    return AVERROR(EIO);
  }
  if (n == 0) {
    return AVERROR_EOF;
  }
  cursor->position += static_cast<std::uint64_t>(n);
  return static_cast<int>(n);
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
  auto* cursor = static_cast<IoCursor*>(opaque);
  const auto size = static_cast<std::int64_t>(std::min<std::uint64_t>(cursor->bytes->Size(), INT64_MAX));
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
  case AVSEEK_SIZE:
    return size;
  case SEEK_SET:
    break;
  case SEEK_CUR:
    base = static_cast<std::int64_t>(std::min<std::uint64_t>(cursor->position, INT64_MAX));
    break;
  case SEEK_END:
    base = size;
    break;
  default:
    return AVERROR(EINVAL);
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    return AVERROR(EINVAL);
  }
  cursor->position = static_cast<std::uint64_t>(target);
  return target;
}

// A demuxer over the bytes, with the I/O context it reads through.
class Demuxer {
public:
  Demuxer() = default;
  ~Demuxer() {
    avformat_close_input(&format_);
    if (io_ != nullptr) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  // A negative library error when the bytes are no AVI file it can read.
  int Open(MediaBytes& bytes) {
    cursor_.bytes = &bytes;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
      return AVERROR(ENOMEM);
    }
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, &cursor_, &ReadPacket, nullptr, &SeekPacket);
    if (io_ == nullptr) {
      av_free(buffer);
      return AVERROR(ENOMEM);
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
      return AVERROR(ENOMEM);
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The intro is an AVI file. No other demuxer is let near outside data: some of them
    // follow references to further files or addresses.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "avi", 0);
    const int opened = avformat_open_input(&format_, nullptr, nullptr, &options);
    av_dict_free(&options);
    return opened; // on failure the context is already freed
  }

  AVFormatContext* Format() const { return format_; }

private:
  IoCursor cursor_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
};

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// A decoder for the stream, on the calling thread; null when the libraries have none.
// `keepSize` false: the size in the stream's format is left out, for the decoder to take
// it from the pictures.
CodecPtr OpenDecoder(const AVStream& stream, std::int64_t maxPixels, bool keepSize = true) {
  const AVCodec* const codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) {
    return nullptr;
  }
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0) {
    return nullptr;
  }
  if (!keepSize) {
    context->width = 0;
    context->height = 0;
    context->coded_width = 0;
    context->coded_height = 0;
  }
  context->thread_count = 1;
  context->pkt_timebase = stream.time_base;
  if (maxPixels > 0) {
    context->max_pixels = maxPixels;
  }
  if (avcodec_open2(context.get(), codec, nullptr) < 0) {
    return nullptr;
  }
  return context;
}

double Seconds(AVRational r) {
  return r.den != 0 ? static_cast<double>(r.num) / r.den : 0.0;
}

double FramesPerSecondOf(const AVStream& stream) {
  for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
    const double fps = Seconds(rate);
    if (std::isfinite(fps) && fps >= 1.0 && fps <= 240.0) {
      return fps;
    }
  }
  // AVI counts its pictures in the stream's time base.
  const double tick = Seconds(stream.time_base);
  if (std::isfinite(tick) && tick > 0.0 && 1.0 / tick >= 1.0 && 1.0 / tick <= 240.0) {
    return 1.0 / tick;
  }
  return kDefaultFramesPerSecond;
}

// Whether the file begins as an AVI file does: one that cannot be read is damaged
// rather than something else.
bool SaysAvi(MediaBytes& bytes) {
  std::uint8_t head[12] = {};
  return bytes.ReadAt(0, head, sizeof(head)) == sizeof(head) && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "AVI ", 4) == 0;
}

// Whether the file holds fewer bytes than its first RIFF header says it has.
bool ShorterThanItSays(MediaBytes& bytes) {
  std::uint8_t head[8] = {};
  if (bytes.ReadAt(0, head, sizeof(head)) != sizeof(head)) {
    return true;
  }
  const std::uint64_t said = std::uint64_t{head[4]} | std::uint64_t{head[5]} << 8 |
                             std::uint64_t{head[6]} << 16 | std::uint64_t{head[7]} << 24;
  return bytes.Size() < said + 8;
}

// Reads every packet once: a file cut short, or with a packet cut short, is damaged.
// Fewer pictures than the header counts tell of a cut only in a file that is also
// shorter than it says: encoders that do not go back to their headers leave counts
// that are wrong in files that are whole.
bool WholeFile(MediaBytes& bytes, int videoIndex) {
  Demuxer demuxer;
  if (demuxer.Open(bytes) < 0) {
    return false;
  }
  AVFormatContext* const format = demuxer.Format();
  if (videoIndex < 0 || static_cast<unsigned>(videoIndex) >= format->nb_streams) {
    return false;
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet) {
    return false;
  }
  std::int64_t pictures = 0;
  bool damaged = false;
  int read = 0;
  while ((read = av_read_frame(format, packet.get())) >= 0) {
    damaged = damaged || (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    pictures += packet->stream_index == videoIndex ? 1 : 0;
    av_packet_unref(packet.get());
  }
  const std::int64_t declared = format->streams[videoIndex]->nb_frames;
  return !damaged && read == AVERROR_EOF &&
         (declared <= 0 || pictures >= declared || !ShorterThanItSays(bytes));
}

} // namespace

struct MediaDecoder::Impl {
  std::unique_ptr<MediaBytes> bytes;
  Demuxer demuxer;
  MediaInfo info;
  MediaLimits limits;
  int videoIndex = -1;
  int soundIndex = -1;
  CodecPtr video;
  CodecPtr sound;
  FramePtr frame;
  PacketPtr packet;
  bool packetPending = false; // `packet` waits for the decoder to take it
  bool draining = false;      // the demuxer is at its end; the decoders give what they hold
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  int resamplerRate = 0;
  int resamplerFormat = -1;
  AVChannelLayout resamplerLayout{};
  double startTime = 0.0; // the video stream's first time stamp, in seconds
  double nextTime = 0.0;  // where the picture after the last one would show
  double timeBase = 0.0;
  // Whether the pictures' time stamps and durations are believed. A time base of more
  // than a gap's length per tick cannot be a video's: every picture would wait the
  // longest gap, and an intro no one can skip would last minutes. Such pictures are
  // placed one after the other at the stream's rate instead.
  bool stampsBelieved = true;
  bool opening = false;     // Open looks for the first picture
  bool tooLargeMet = false; // a picture past the limits came out of the decoder
  // Interleaved samples the search for the current picture may still add to the sound.
  std::size_t soundRoom = 0;
  bool firstHeld = false; // the first picture, decoded by Open, is not yet handed out
  Picture first;
  std::vector<std::int16_t> firstSound; // the sound met on the way to it

  ~Impl() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
  }

  MediaOpenError Open() {
    QuietLibraries();
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!frame || !packet) {
      return MediaOpenError::OutOfMemory;
    }
    const int opened = demuxer.Open(*bytes);
    if (opened == AVERROR(ENOMEM)) {
      return MediaOpenError::OutOfMemory;
    }
    if (opened < 0) {
      return SaysAvi(*bytes) ? MediaOpenError::Damaged : MediaOpenError::NotAVideo;
    }
    AVFormatContext* const format = demuxer.Format();
    const AVCodec* codec = nullptr;
    videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (videoIndex == AVERROR_DECODER_NOT_FOUND) {
      return MediaOpenError::NoDecoder;
    }
    if (videoIndex < 0) {
      return MediaOpenError::NotAVideo;
    }
    const AVStream& stream = *format->streams[videoIndex];
    const AVCodecParameters& par = *stream.codecpar;
    // The size in the stream's format is only what the encoder wrote there: the
    // pictures' own size, which most codecs carry in their pictures, is what is held to
    // the limits, once decoded. A format's size past them is not handed to the decoder,
    // which would take it for the pictures' (or, for MJPEG, a taller one for a frame of
    // two fields); a codec that needs it gives no picture, and the file is refused.
    if (par.width < 0 || par.height < 0) {
      return MediaOpenError::TooLarge;
    }
    const bool sizeWithinLimits = static_cast<std::uint32_t>(par.width) <= limits.maxWidth &&
                                  static_cast<std::uint32_t>(par.height) <= limits.maxHeight;
    if (!WholeFile(*bytes, videoIndex)) {
      return MediaOpenError::Damaged;
    }
    // The decoder's own cap on what it allocates for a picture: pictures past the limits
    // are refused here after decoding, but a damaged header must not have the decoder
    // allocate for a picture of any size first. Its working buffers are wider and
    // taller than the picture, so the cap has room to spare.
    video = OpenDecoder(
        stream,
        std::max<std::int64_t>(std::int64_t{limits.maxWidth} * limits.maxHeight * 2, kMinDecoderPixels),
        sizeWithinLimits);
    if (!video) {
      return sizeWithinLimits ? MediaOpenError::NoDecoder : MediaOpenError::TooLarge;
    }
    soundIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    if (soundIndex >= 0) {
      // A sound the libraries cannot decode leaves the picture to play on its own.
      sound = OpenDecoder(*format->streams[soundIndex], 0);
    }
    timeBase = Seconds(stream.time_base);
    stampsBelieved = std::isfinite(timeBase) && timeBase > 0.0 && timeBase <= kMaxPictureGap;
    startTime = stream.start_time != AV_NOPTS_VALUE ? static_cast<double>(stream.start_time) * timeBase : 0.0;
    if (!std::isfinite(startTime)) {
      startTime = 0.0;
    }
    info.width = static_cast<std::uint32_t>(par.width);
    info.height = static_cast<std::uint32_t>(par.height);
    info.framesPerSecond = FramesPerSecondOf(stream);
    info.hasSound = static_cast<bool>(sound);
    double duration =
        stream.duration != AV_NOPTS_VALUE ? static_cast<double>(stream.duration) * timeBase : 0.0;
    if (!(duration > 0.0) && format->duration != AV_NOPTS_VALUE) {
      duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    if (!stampsBelieved) {
      // The length in those ticks is as wrong as the stamps: the pictures it counts, at
      // the rate they play.
      duration = stream.nb_frames > 0 ? static_cast<double>(stream.nb_frames) / info.framesPerSecond : 0.0;
    }
    info.duration = std::isfinite(duration) && duration > 0.0 ? duration : 0.0;

    opening = true;
    const bool pictured = NextPicture(first, &firstSound);
    opening = false;
    if (!pictured) {
      // Its first picture is past the limits, or not one picture comes out of it.
      return tooLargeMet || !sizeWithinLimits ? MediaOpenError::TooLarge : MediaOpenError::Damaged;
    }
    firstHeld = true;
    return MediaOpenError::None;
  }

  // Gives the next packet to the decoder it belongs to; false once there are none.
  bool Feed(std::vector<std::int16_t>* out) {
    if (!packetPending) {
      if (av_read_frame(demuxer.Format(), packet.get()) < 0) {
        return false;
      }
    }
    if (packet->stream_index == videoIndex) {
      const int sent = avcodec_send_packet(video.get(), packet.get());
      packetPending = sent == AVERROR(EAGAIN); // the decoder wants its pictures taken first
      if (packetPending) {
        return true;
      }
    } else if (packet->stream_index == soundIndex && sound) {
      if (avcodec_send_packet(sound.get(), packet.get()) >= 0) {
        TakeSound(out);
      }
    }
    packetPending = false;
    av_packet_unref(packet.get());
    return true;
  }

  void TakeSound(std::vector<std::int16_t>* out) {
    while (avcodec_receive_frame(sound.get(), frame.get()) >= 0) {
      if (out != nullptr) {
        Resample(*frame, *out);
      }
      av_frame_unref(frame.get());
    }
  }

  // Converts one decoded sound frame into the output's format.
  void Resample(const AVFrame& f, std::vector<std::int16_t>& out) {
    const int channels = f.ch_layout.nb_channels;
    if (f.sample_rate < kMinSoundRate || f.sample_rate > kMaxSoundRate || channels < 1 ||
        channels > kMaxSoundChannels || f.nb_samples <= 0) {
      return;
    }
    AVChannelLayout layout{};
    if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout, channels);
    } else if (av_channel_layout_copy(&layout, &f.ch_layout) < 0) {
      return;
    }
    if (resampler == nullptr || f.sample_rate != resamplerRate || f.format != resamplerFormat ||
        av_channel_layout_compare(&layout, &resamplerLayout) != 0) {
      swr_free(&resampler);
      av_channel_layout_uninit(&resamplerLayout);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kMediaSoundRate, &layout,
                              static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr) < 0 ||
          swr_init(resampler) < 0) {
        swr_free(&resampler);
        av_channel_layout_uninit(&layout);
        return;
      }
      resamplerRate = f.sample_rate;
      resamplerFormat = f.format;
      av_channel_layout_copy(&resamplerLayout, &layout);
    }
    av_channel_layout_uninit(&layout);
    const int room = swr_get_out_samples(resampler, f.nb_samples);
    if (room <= 0) {
      return;
    }
    const std::size_t before = out.size();
    out.resize(before + static_cast<std::size_t>(room) * kMediaSoundChannels);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + before);
    const int made = swr_convert(resampler, &target, room, const_cast<const std::uint8_t**>(f.extended_data),
                                 f.nb_samples);
    Keep(out, before, made);
  }

  // Keeps what the resampler made after `before`, as far as the picture's room goes.
  void Keep(std::vector<std::int16_t>& out, std::size_t before, int made) {
    const std::size_t kept =
        std::min(static_cast<std::size_t>(std::max(made, 0)) * kMediaSoundChannels, soundRoom);
    soundRoom -= kept;
    out.resize(before + kept);
  }

  bool NextPicture(Picture& picture, std::vector<std::int16_t>* out) {
    soundRoom = std::size_t{kMediaSoundRate} * kMediaSoundChannels * kMediaSoundPerPictureSeconds;
    return Decode(picture, out);
  }

  // What the resampler still holds of the sound's end.
  void FlushResampler(std::vector<std::int16_t>* out) {
    if (resampler == nullptr || out == nullptr) {
      return;
    }
    const int room = swr_get_out_samples(resampler, 0);
    if (room <= 0) {
      return;
    }
    const std::size_t before = out->size();
    out->resize(before + static_cast<std::size_t>(room) * kMediaSoundChannels);
    auto* target = reinterpret_cast<std::uint8_t*>(out->data() + before);
    const int made = swr_convert(resampler, &target, room, nullptr, 0);
    Keep(*out, before, made);
  }

  // Converts the decoded picture; false for one the converter cannot take.
  bool Convert(const AVFrame& f, Picture& picture) {
    if (f.width > 0 && f.height > 0 &&
        (static_cast<std::uint32_t>(f.width) > limits.maxWidth ||
         static_cast<std::uint32_t>(f.height) > limits.maxHeight)) {
      tooLargeMet = true;
      return false;
    }
    if (f.width <= 0 || f.height <= 0 || !sws_isSupportedInput(static_cast<AVPixelFormat>(f.format))) {
      return false;
    }
    scaler = sws_getCachedContext(scaler, f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width,
                                  f.height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
      return false;
    }
    picture.width = static_cast<std::uint32_t>(f.width);
    picture.height = static_cast<std::uint32_t>(f.height);
    picture.rgba.resize(std::size_t{picture.width} * picture.height * 4 + kPicturePadding);
    std::uint8_t* const planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {f.width * 4, 0, 0, 0};
    return sws_scale(scaler, f.data, f.linesize, 0, f.height, planes, strides) == f.height;
  }

  // When the picture shows and for how long: its time stamp where it has one, never
  // before the previous picture's end by more than a rounding, never far past it.
  void Place(const AVFrame& f, Picture& picture) {
    double duration =
        stampsBelieved && f.pkt_duration > 0 ? static_cast<double>(f.pkt_duration) * timeBase : 0.0;
    if (!std::isfinite(duration) || duration <= 0.0 || duration > kMaxPictureDuration) {
      duration = 1.0 / info.framesPerSecond;
    }
    double time = nextTime;
    if (stampsBelieved && f.best_effort_timestamp != AV_NOPTS_VALUE) {
      const double stamped = static_cast<double>(f.best_effort_timestamp) * timeBase - startTime;
      if (std::isfinite(stamped)) {
        time = std::clamp(stamped, nextTime, nextTime + kMaxPictureGap);
      }
    }
    picture.time = time;
    picture.duration = duration;
    nextTime = time + duration;
  }

  bool Decode(Picture& picture, std::vector<std::int16_t>* out) {
    int failures = 0;
    for (;;) {
      const int received = avcodec_receive_frame(video.get(), frame.get());
      if (received >= 0) {
        const bool converted = Convert(*frame, picture);
        if (converted) {
          Place(*frame, picture);
        }
        av_frame_unref(frame.get());
        if (converted) {
          return true;
        }
        if (opening && tooLargeMet) {
          return false; // a file of such pictures is not decoded to its end to find out
        }
        continue; // a picture the converter cannot take is skipped
      }
      if (draining) {
        // The drained decoder gives what it holds, then its end; a damaged picture
        // among them is passed over, a decoder that keeps failing is at its end.
        if (received == AVERROR_EOF || received == AVERROR(EAGAIN) || ++failures > kMaxDrainFailures) {
          return false;
        }
        continue;
      }
      if (packetPending && received == AVERROR(EAGAIN)) {
        // It neither takes the packet nor gives a picture: the packet is dropped.
        packetPending = false;
        av_packet_unref(packet.get());
      }
      // A damaged picture (any other error) is passed over: the next packet goes in.
      if (!Feed(out)) {
        draining = true;
        avcodec_send_packet(video.get(), nullptr);
        if (sound && avcodec_send_packet(sound.get(), nullptr) >= 0) {
          TakeSound(out);
        }
        FlushResampler(out);
      }
    }
  }
};

MediaDecoder::MediaDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaDecoder::~MediaDecoder() = default;

MediaOpenError MediaDecoder::Open(std::unique_ptr<MediaBytes> bytes, const MediaLimits& limits,
                                  std::unique_ptr<MediaDecoder>& out) {
  out.reset();
  if (!bytes) {
    return MediaOpenError::OutOfMemory;
  }
  std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
  if (!impl) {
    return MediaOpenError::OutOfMemory;
  }
  impl->bytes = std::move(bytes);
  impl->limits = limits;
  const MediaOpenError opened = impl->Open();
  if (opened != MediaOpenError::None) {
    return opened;
  }
  out.reset(new (std::nothrow) MediaDecoder(std::move(impl)));
  return out ? MediaOpenError::None : MediaOpenError::OutOfMemory;
}

const MediaInfo& MediaDecoder::Info() const {
  return impl_->info;
}

bool MediaDecoder::NextPicture(Picture& picture, std::vector<std::int16_t>* sound) {
  if (impl_->firstHeld) {
    impl_->firstHeld = false;
    std::swap(picture, impl_->first);
    if (sound != nullptr) {
      sound->insert(sound->end(), impl_->firstSound.begin(), impl_->firstSound.end());
    }
    impl_->firstSound = {};
    return true;
  }
  return impl_->NextPicture(picture, sound);
}

} // namespace plat::media
