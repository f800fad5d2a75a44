/*
 * Encodes generated pictures and an optional sine tone into a complete AVI file held in memory,
 * using the FFmpeg libraries. WriteAviClip opens the encoders and their streams, writes the
 * header, then feeds pictures and sound through Encode, which passes the packets to the muxer; the
 * muxer's output reaches MemoryOut through WriteBytes and SeekBytes. The order is fixed: streams
 * before the header, both encoders drained before the trailer, and the bytes taken last. One
 * Encoding owns the library objects, so each early return releases them, and a failure gives an
 * empty vector with the reason in the error string.
 */
#include "tools/media/AviClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tools {

namespace {

constexpr int kIoBufferBytes = 32 * 1024;
constexpr double kToneLevel = 0.25;
constexpr double kToneFadeSeconds = 0.010;
// The encoders' fixed quantiser: small files that still show the picture plainly.
constexpr int kQuantiser = 5;
constexpr int kMpeg4PicturesPerGroup = 12;

// The file grows in memory; the muxer goes back to fill in its sizes and index.
struct MemoryOut {
  std::vector<std::uint8_t> bytes;
  // Where the next write lands; it may lie before the end, when the muxer goes back, or past it.
  std::size_t position = 0;
};

// Overwrites what lies at the position and grows the vector only for the part past its end. After
// a seek beyond the end, the resize fills the gap with zeros.
int WriteBytes(void* opaque, std::uint8_t* buffer, int size) {
  auto* out = static_cast<MemoryOut*>(opaque);
  const std::size_t end = out->position + static_cast<std::size_t>(size);
  if (end > out->bytes.size()) {
    out->bytes.resize(end);
  }
  std::memcpy(out->bytes.data() + out->position, buffer, static_cast<std::size_t>(size));
  out->position = end;
  return size;
}

std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence) {
  auto* out = static_cast<MemoryOut*>(opaque);
  // AVSEEK_FORCE is only a hint that may be combined with the mode, so it is masked off before the
  // mode is compared. AVSEEK_SIZE asks for the length and must leave the position alone.
  switch (whence & ~AVSEEK_FORCE) {
  case AVSEEK_SIZE:
    return static_cast<std::int64_t>(out->bytes.size());
  case SEEK_SET:
    break;
  case SEEK_CUR:
    offset += static_cast<std::int64_t>(out->position);
    break;
  case SEEK_END:
    offset += static_cast<std::int64_t>(out->bytes.size());
    break;
  default:
    return AVERROR(EINVAL);
  }
  if (offset < 0) {
    return AVERROR(EINVAL);
  }
  out->position = static_cast<std::size_t>(offset);
  return offset;
}

// Everything one encoding holds, let go in the right order whatever step failed.
struct Encoding {
  MemoryOut out;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;

  // The body runs before the members are destroyed, so the MemoryOut that the io context points to
  // is still there. Freeing the format context also frees its streams, but not a caller's io
  // context. That one's buffer is freed through the context's own pointer, since the library may
  // have replaced the buffer it was first given.
  ~Encoding() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&sound);
    avcodec_free_context(&video);
    avformat_free_context(format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

std::string Why(const char* step, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return std::string("AVI clip: ") + step + ": " + text;
}

// Sends one frame (null: the end) through the encoder and the packets it gives into
// the file; a negative library error on failure.
int Encode(Encoding& e, AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
  // Each call drains the encoder until it wants more input (EAGAIN) or has ended (EOF), both of
  // which count as success, so the next send finds room.
  int result = avcodec_send_frame(codec, frame);
  while (result >= 0) {
    result = avcodec_receive_packet(codec, e.packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
      return 0;
    }
    if (result < 0) {
      return result;
    }
    // The encoder stamps packets in its own time base, while the muxer may have chosen another for
    // the stream when the header was written.
    av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
    e.packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, ready for the next
    // receive.
    result = av_interleaved_write_frame(e.format, e.packet);
  }
  return result;
}

// Opens an encoder, with `setUp` filling in the settings that must be in place before
// avcodec_open2. On failure it returns null and leaves the library's error in `result`;
// avcodec_free_context sets the pointer to null, so the last return serves both outcomes.
AVCodecContext* OpenEncoder(AVCodecID id, const std::function<void(AVCodecContext&)>& setUp, int& result) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) {
    result = AVERROR_ENCODER_NOT_FOUND;
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) {
    result = AVERROR(ENOMEM);
    return nullptr;
  }
  context->thread_count = 1;
  context->flags |= AV_CODEC_FLAG_BITEXACT;
  setUp(*context);
  result = avcodec_open2(context, codec, nullptr);
  if (result < 0) {
    avcodec_free_context(&context);
  }
  return context;
}

} // namespace

std::vector<std::int16_t> AviClipTone(const AviClip& clip) {
  // The sound's length is that of the pictures plus the extra: 30 pictures at 15 a second and
  // 22050 Hz give 44100 samples, and 500 ms past them another 11025. The products are taken in 64
  // bits so that long clips do not overflow, and a picture rate of 0 is taken as 1.
  const std::size_t count = static_cast<std::size_t>(
      std::uint64_t{clip.frames} * clip.sampleRate / std::max(1u, clip.framesPerSecond) +
      std::uint64_t{clip.soundPastPicturesMs} * clip.sampleRate / 1000);
  std::vector<std::int16_t> samples(count);
  if (clip.toneHz == 0) {
    return samples;
  }
  // The fade's length in samples, 441 at 44100 Hz. The tone rises from 0 over that many and falls
  // over as many at the end, which avoids clicks. With a sample rate of 0 there are no samples, so
  // the loop's divisions are not reached.
  const double fade = kToneFadeSeconds * clip.sampleRate;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / clip.sampleRate;
    const double edge = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - i) / fade});
    samples[i] = static_cast<std::int16_t>(
        std::lround(32767.0 * kToneLevel * edge * std::sin(2.0 * std::numbers::pi * clip.toneHz * t)));
  }
  return samples;
}

std::vector<std::uint8_t> WriteAviClip(const AviClip& clip, std::string& error) {
  // The writer says what failed itself; the libraries' own messages would only be
  // noise on standard error (and the level is the process's: the player keeps it quiet).
  av_log_set_level(AV_LOG_QUIET);
  // The sound's rate and channels matter only when there is a tone; with toneHz 0 the file gets no
  // sound stream.
  if (clip.width == 0 || clip.height == 0 || clip.framesPerSecond == 0 || !clip.picture ||
      (clip.toneHz != 0 && (clip.sampleRate == 0 || clip.channels == 0))) {
    error = "AVI clip: no size, rate or pictures";
    return {};
  }
  Encoding e;
  int result = avformat_alloc_output_context2(&e.format, nullptr, "avi", nullptr);
  if (result < 0) {
    error = Why("no AVI muxer", result);
    return {};
  }
  e.format->flags |= AVFMT_FLAG_BITEXACT;
  // The buffer has to come from av_malloc, because the library may free or replace it. It belongs
  // to the io context only once that exists, hence the separate av_free on failure.
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  e.io = buffer != nullptr
             ? avio_alloc_context(buffer, kIoBufferBytes, 1, &e.out, nullptr, &WriteBytes, &SeekBytes)
             : nullptr;
  if (e.io == nullptr) {
    av_free(buffer);
    error = "AVI clip: out of memory";
    return {};
  }
  e.format->pb = e.io;

  const bool mjpeg = clip.codec == ClipCodec::Mjpeg;
  e.video = OpenEncoder(
      mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4,
      [&](AVCodecContext& c) {
        c.width = static_cast<int>(clip.width);
        c.height = static_cast<int>(clip.height);
        c.time_base = AVRational{1, static_cast<int>(clip.framesPerSecond)};
        c.framerate = AVRational{static_cast<int>(clip.framesPerSecond), 1};
        // MJPEG's pictures take the full range of levels, MPEG-4's the video range.
        c.pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        c.gop_size = kMpeg4PicturesPerGroup;
        // Without B-frames the pictures leave the encoder in the order they are shown.
        c.max_b_frames = 0;
        c.flags |= AV_CODEC_FLAG_QSCALE;
        // The quality is given in lambda units, so the quantiser is scaled by FF_QP2LAMBDA.
        c.global_quality = FF_QP2LAMBDA * kQuantiser;
      },
      result);
  if (e.video == nullptr) {
    error = Why(mjpeg ? "no MJPEG encoder" : "no MPEG-4 encoder", result);
    return {};
  }
  // The stream is described from the opened encoder, since opening may fill in data that the
  // header needs.
  e.videoStream = avformat_new_stream(e.format, nullptr);
  if (e.videoStream == nullptr || avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0) {
    error = "AVI clip: cannot add the picture stream";
    return {};
  }
  e.videoStream->time_base = e.video->time_base;

  const std::vector<std::int16_t> tone = AviClipTone(clip);
  if (clip.toneHz != 0) {
    e.sound = OpenEncoder(
        AV_CODEC_ID_PCM_S16LE,
        [&](AVCodecContext& c) {
          c.sample_fmt = AV_SAMPLE_FMT_S16;
          c.sample_rate = static_cast<int>(clip.sampleRate);
          c.time_base = AVRational{1, static_cast<int>(clip.sampleRate)};
          av_channel_layout_default(&c.ch_layout, clip.channels);
        },
        result);
    if (e.sound == nullptr) {
      error = Why("no PCM encoder", result);
      return {};
    }
    e.soundStream = avformat_new_stream(e.format, nullptr);
    if (e.soundStream == nullptr || avcodec_parameters_from_context(e.soundStream->codecpar, e.sound) < 0) {
      error = "AVI clip: cannot add the sound stream";
      return {};
    }
    e.soundStream->time_base = e.sound->time_base;
  }

  // The one frame and one packet serve pictures and sound in turn, so each use of the frame begins
  // by unreferencing it.
  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  // Both sizes are the same: the scaler only converts RGBA to the encoder's YUV format.
  e.scaler = sws_getContext(static_cast<int>(clip.width), static_cast<int>(clip.height), AV_PIX_FMT_RGBA,
                            static_cast<int>(clip.width), static_cast<int>(clip.height), e.video->pix_fmt,
                            SWS_POINT, nullptr, nullptr, nullptr);
  if (e.frame == nullptr || e.packet == nullptr || e.scaler == nullptr) {
    error = "AVI clip: out of memory";
    return {};
  }
  // Clips are small: no room is kept in the header for the index of files past 1 GB,
  // which would otherwise be most of a fixture's bytes.
  AVDictionary* muxerOptions = nullptr;
  av_dict_set(&muxerOptions, "reserve_index_space", "16", 0);
  result = avformat_write_header(e.format, &muxerOptions);
  // avformat_write_header leaves the options it did not use in the dictionary, so it is freed
  // before the result is looked at.
  av_dict_free(&muxerOptions);
  if (result < 0) {
    error = Why("cannot write the header", result);
    return {};
  }

  // How many of the tone's samples have been sent, counted per channel; it is also the time stamp
  // of the next chunk.
  std::size_t toneDone = 0;
  // Sends the tone's frames up to `until` into the sound stream as one chunk.
  const auto encodeSound = [&](std::size_t until) {
    av_frame_unref(e.frame);
    e.frame->format = AV_SAMPLE_FMT_S16;
    e.frame->sample_rate = e.sound->sample_rate;
    // PCM has no fixed frame size, so a chunk may have whatever length is due.
    e.frame->nb_samples = static_cast<int>(until - toneDone);
    av_channel_layout_copy(&e.frame->ch_layout, &e.sound->ch_layout);
    if (av_frame_get_buffer(e.frame, 0) < 0) {
      error = "AVI clip: out of memory";
      return false;
    }
    auto* samples = reinterpret_cast<std::int16_t*>(e.frame->data[0]);
    for (std::size_t i = toneDone; i < until; ++i) {
      // The tone is mono: each sample is repeated for each channel, interleaved.
      for (std::uint16_t c = 0; c < clip.channels; ++c) {
        *samples++ = tone[i];
      }
    }
    e.frame->pts = static_cast<std::int64_t>(toneDone);
    toneDone = until;
    result = Encode(e, e.sound, e.soundStream, e.frame);
    if (result < 0) {
      error = Why("cannot encode the sound", result);
      return false;
    }
    return true;
  };
  // With soundAhead the whole tone goes in as one chunk before the first picture. That leaves
  // toneDone at the tone's end, so the later calls find nothing to send.
  if (e.sound != nullptr && clip.soundAhead && !tone.empty() && !encodeSound(tone.size())) {
    return {};
  }
  for (std::uint32_t n = 0; n < clip.frames; ++n) {
    const RgbaImage image = clip.picture(n);
    if (image.width != clip.width || image.height != clip.height) {
      error = "AVI clip: picture " + std::to_string(n) + " is not of the clip's size";
      return {};
    }
    // Each picture gets a new buffer, as the encoder may still hold a reference to the last one.
    av_frame_unref(e.frame);
    e.frame->format = e.video->pix_fmt;
    e.frame->width = e.video->width;
    e.frame->height = e.video->height;
    if (av_frame_get_buffer(e.frame, 0) < 0) {
      error = "AVI clip: out of memory";
      return {};
    }
    const std::uint8_t* const source[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.width * 4), 0, 0, 0};
    sws_scale(e.scaler, source, strides, 0, static_cast<int>(image.height), e.frame->data, e.frame->linesize);
    e.frame->pts = n;
    // Unreferencing the frame reset its quality, so the fixed quantiser is set again for each
    // picture. The picture type is left open for the encoder to choose between key and predicted
    // pictures.
    e.frame->quality = e.video->global_quality;
    e.frame->pict_type = AV_PICTURE_TYPE_NONE;
    result = Encode(e, e.video, e.videoStream, e.frame);
    if (result < 0) {
      error = Why("cannot encode a picture", result);
      return {};
    }
    if (e.sound == nullptr) {
      continue;
    }
    // The sound up to the end of this picture goes in beside it.
    const std::size_t until = std::min(
        tone.size(), static_cast<std::size_t>(std::uint64_t{n + 1} * clip.sampleRate / clip.framesPerSecond));
    if (until > toneDone && !encodeSound(until)) {
      return {};
    }
  }
  // What is left here is the sound that runs on past the last picture, sent as one chunk.
  if (e.sound != nullptr && toneDone < tone.size() && !encodeSound(tone.size())) {
    return {};
  }
  // A null frame tells an encoder that its input has ended, so that it gives up the packets it
  // still holds; these have to be in the file before the trailer.
  if (Encode(e, e.video, e.videoStream, nullptr) < 0 ||
      (e.sound != nullptr && Encode(e, e.sound, e.soundStream, nullptr) < 0)) {
    error = "AVI clip: cannot finish the streams";
    return {};
  }
  // Writes out the packets still queued for interleaving and the index, and goes back to fill in
  // the sizes.
  result = av_write_trailer(e.format);
  if (result < 0) {
    error = Why("cannot write the index", result);
    return {};
  }
  // Whatever is still in the io buffer must reach the vector before the vector is moved out.
  avio_flush(e.io);
  return std::move(e.out.bytes);
}

} // namespace tools
