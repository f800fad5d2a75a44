/*
 * Makes a synthetic test signal and encodes float audio to Ogg Vorbis through the reference
 * libraries. An Encoder owns the libvorbis state for one call and releases it on any return. Audio
 * goes through in chunks: samples into the analysis buffer, blocks out of it, packets from the
 * bitrate manager, then pages appended to the output. A write of zero samples ends the stream and
 * makes the encoder give up its remaining blocks.
 */
#include "tools/vorbis/VorbisTestEncoder.h"

#include <cmath>

#include <vorbis/vorbisenc.h>

namespace tools {
namespace {

// Deterministic noise that does not depend on any library's generator.
class Lcg {
public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  // The top 24 bits of the state, scaled to run from -1 up to but not including 1; a float holds
  // each such value exactly.
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

private:
  uint32_t state_;
};

struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  // Tells the destructor whether the block and DSP state were set up; it stays false when Start
  // fails.
  bool analysis = false;

  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Encoder() {
    if (analysis) {
      // The reverse of the set-up order: the block refers to the DSP state, and that to the info,
      // so the info goes last.
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  bool Start(int32_t channels, uint32_t rate, float quality, std::string& error) {
    if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), quality) != 0) {
      error = "the reference encoder refuses these settings";
      return false;
    }
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    analysis = true;
    return true;
  }
};

// Copies the bytes, because libvorbis keeps a packet's memory and may reuse or free it later.
std::vector<uint8_t> PacketBytes(const ogg_packet& p) {
  return {p.packet, p.packet + p.bytes};
}

void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<float> MakeVorbisTestSignal(uint32_t frames, int32_t channels, uint32_t rate, uint32_t seed) {
  std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  Lcg noise(seed);
  const double pi = std::acos(-1.0);
  double phase = 0.0;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double sweep = 100.0 * std::pow(100.0, static_cast<double>(i) / frames); // 100 Hz .. 10 kHz
    // The phase is summed step by step because the sweep's frequency changes with each frame;
    // multiplying the current frequency by the time would give the wrong pitch.
    phase += 2 * pi * sweep / rate;
    // Bursts every quarter second trigger the encoder's short blocks.
    const bool burst = (i % (rate / 4)) < rate / 100;
    for (int32_t c = 0; c < channels; ++c) {
      // The phase offset and the second tone depend on the channel while the 330 Hz tone is
      // shared, so channels are related but not equal.
      double v = 0.35 * std::sin(phase + c * 0.7) + 0.15 * std::sin(2 * pi * (220.0 * (c + 1)) * t) +
                 0.1 * std::sin(2 * pi * 330.0 * t);
      v += (burst ? 0.5 : 0.02) * noise.Next();
      out[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<float>(v);
    }
  }
  return out;
}

bool EncodeVorbisHeaders(int32_t channels, uint32_t rate, float quality,
                         std::vector<std::vector<uint8_t>>& headers, std::string& error) {
  Encoder enc;
  if (!enc.Start(channels, rate, quality, error)) {
    return false;
  }
  ogg_packet id;
  ogg_packet comments;
  ogg_packet setup;
  vorbis_analysis_headerout(&enc.dsp, &enc.comment, &id, &comments, &setup);
  headers = {PacketBytes(id), PacketBytes(comments), PacketBytes(setup)};
  return true;
}

bool EncodeOggVorbis(const std::vector<float>& interleaved, int32_t channels, uint32_t rate, float quality,
                     std::vector<uint8_t>& ogg, std::string& error) {
  Encoder enc;
  // Channels are tested first, so the encoder is not started with none and the division below
  // cannot be by zero.
  if (channels < 1 || !enc.Start(channels, rate, quality, error)) {
    if (channels < 1) {
      error = "no channel";
    }
    return false;
  }
  ogg_stream_state stream;
  // A fixed serial number keeps the page headers the same from run to run.
  ogg_stream_init(&stream, 0x51554C4C);
  ogg_packet id;
  ogg_packet comments;
  ogg_packet setup;
  vorbis_analysis_headerout(&enc.dsp, &enc.comment, &id, &comments, &setup);
  ogg_stream_packetin(&stream, &id);
  ogg_stream_packetin(&stream, &comments);
  ogg_stream_packetin(&stream, &setup);
  ogg.clear();
  ogg_page page;
  // Flushing forces the headers out, so that audio starts on a fresh page as Ogg Vorbis requires.
  while (ogg_stream_flush(&stream, &page) != 0) {
    AppendPage(page, ogg);
  }
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  constexpr size_t kChunk = 1024;
  size_t done = 0;
  bool ended = false;
  while (!ended) {
    const size_t n = frames - done < kChunk ? frames - done : kChunk;
    if (n == 0) {
      // Also marks the end of the stream, from which the encoder sets the last granule position to
      // the true sample count; the repacker's end trim comes from there.
      vorbis_analysis_wrote(&enc.dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&enc.dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
          buffer[c][i] = interleaved[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        }
      }
      vorbis_analysis_wrote(&enc.dsp, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&enc.dsp, &enc.block) == 1) {
      // No packet is asked for here, since the bitrate manager hands them out below.
      vorbis_analysis(&enc.block, nullptr);
      vorbis_bitrate_addblock(&enc.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&enc.dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        // Gives a page only once enough data has gathered or the stream has ended.
        while (ogg_stream_pageout(&stream, &page) != 0) {
          AppendPage(page, ogg);
          ended = ogg_page_eos(&page) != 0;
        }
      }
    }
    // Writes out what is still held after the end was signalled, and ends the loop even if no page
    // carried the end mark.
    if (n == 0 && !ended) {
      while (ogg_stream_flush(&stream, &page) != 0) {
        AppendPage(page, ogg);
        ended = ended || ogg_page_eos(&page) != 0;
      }
      ended = true;
    }
  }
  ogg_stream_clear(&stream);
  return true;
}

} // namespace tools
