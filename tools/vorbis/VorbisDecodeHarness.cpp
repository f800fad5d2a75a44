/*
 * Runs the engine's decoder and libvorbis behind similar packet-by-packet interfaces that both
 * give interleaved 16-bit samples. On either side Open takes the set-up, DecodePacket then takes
 * the audio packets in stream order and appends to the caller's list, and Reset or Restart goes
 * back to the start without reading the set-up again. The engine side owns the memory its decoder
 * works in, while the reference side keeps the libvorbis state behind a pointer, out of the
 * header.
 */
#include "tools/vorbis/VorbisDecodeHarness.h"

#include <cmath>

#include <vorbis/codec.h>

namespace tools {

bool EngineVorbisDecoder::Open(const VorbisMedia& media, std::string& error, bool wideTables) {
  channels_ = media.channels;
  largest_ = media.vorb.largestPacket;
  // Storage is rounded up to whole 8-byte words, but the arena is told the exact size: 20 bytes
  // take three words, of which the arena may use 20 bytes.
  arenaMemory_.assign((media.vorb.arenaSize + 7) / 8, 0);
  arena_.Init(arenaMemory_.data(), media.vorb.arenaSize);
  if (SND::VorbisSetupInit(setup_, arena_, media.vorb.log2Short, media.vorb.log2Long) != 0 ||
      SND::VorbisUnpackSetup(*setup_, channels_, media.setupPacket.data(),
                             static_cast<uint32_t>(media.setupPacket.size()), arena_) != 0) {
    error = "set-up refused";
    return false;
  }
  if (wideTables) {
    wideTables_.assign(SND::VorbisWideTablesBytes(*setup_) / sizeof(uint32_t), 0);
    SND::VorbisWidenQuickTables(*setup_, wideTables_.data());
  }
  const uint32_t size = SND::VorbisDspBufferSize(channels_, setup_->longBlock);
  dspMemory_.assign((size + 7) / 8 + 2, 0);
  if (!SND::VorbisDspInit(decoder_.dsp, *setup_, channels_, dspMemory_.data(), size)) {
    error = "synthesis buffers refused";
    return false;
  }
  // Room for 4096 frames, the same number DecodePacket asks for; the two must change together.
  output_.resize(4096 * static_cast<size_t>(channels_));
  Reset(0, media.vorb.lastGranuleExtra);
  return true;
}

void EngineVorbisDecoder::Reset(uint16_t skip, uint16_t drop) {
  SND::VorbisResetDecoder(decoder_, skip, drop);
}

int32_t EngineVorbisDecoder::DecodePacket(const std::vector<uint8_t>& packet, bool last,
                                          std::vector<int16_t>& out) {
  // The engine's decoder reads each packet behind its 16-bit size, low byte first, so a 300-byte
  // packet is preceded by 0x2C and 0x01. The two extra bytes count as available data too.
  framed_.resize(packet.size() + 2);
  framed_[0] = static_cast<uint8_t>(packet.size() & 0xFF);
  framed_[1] = static_cast<uint8_t>(packet.size() >> 8);
  std::copy(packet.begin(), packet.end(), framed_.begin() + 2);
  decoder_.framesWanted = 4096;
  decoder_.bytesAvailable = static_cast<uint32_t>(framed_.size());
  decoder_.allDataPresent = last;
  SND::VorbisDecode(decoder_, largest_, framed_.data(), output_.data());
  if (decoder_.status == SND_Fail) {
    return -1;
  }
  out.insert(out.end(), output_.begin(),
             output_.begin() + static_cast<std::ptrdiff_t>(decoder_.framesProduced) * channels_);
  return static_cast<int32_t>(decoder_.framesProduced);
}

// The started flag records that dsp and block have been initialised; the destructor clears them
// only then.
struct ReferenceVorbisDecoder::State {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  bool started = false;
};

ReferenceVorbisDecoder::ReferenceVorbisDecoder() : state_(new State) {
  vorbis_info_init(&state_->info);
  vorbis_comment_init(&state_->comment);
}

// Torn down in the reverse order of set-up: the block refers to the dsp state, and that refers to
// the info.
ReferenceVorbisDecoder::~ReferenceVorbisDecoder() {
  if (state_->started) {
    vorbis_block_clear(&state_->block);
    vorbis_dsp_clear(&state_->dsp);
  }
  vorbis_comment_clear(&state_->comment);
  vorbis_info_clear(&state_->info);
  delete state_;
}

bool ReferenceVorbisDecoder::Open(const std::vector<std::vector<uint8_t>>& headers, std::string& error) {
  for (size_t i = 0; i < headers.size(); ++i) {
    ogg_packet op{};
    op.packet = const_cast<unsigned char*>(headers[i].data());
    op.bytes = static_cast<long>(headers[i].size());
    // libvorbis accepts the identification header only from a packet marked as the beginning of
    // the stream, so the headers must come in stream order with that one first.
    op.b_o_s = i == 0 ? 1 : 0;
    op.packetno = static_cast<ogg_int64_t>(i);
    if (vorbis_synthesis_headerin(&state_->info, &state_->comment, &op) != 0) {
      error = "the reference decoder refuses a header";
      return false;
    }
  }
  if (vorbis_synthesis_init(&state_->dsp, &state_->info) != 0) {
    error = "the reference decoder cannot start";
    return false;
  }
  vorbis_block_init(&state_->dsp, &state_->block);
  state_->started = true;
  return true;
}

void ReferenceVorbisDecoder::Restart() {
  if (state_->started) {
    vorbis_synthesis_restart(&state_->dsp);
  }
}

// Returns -1 for a packet libvorbis refuses. The first packet after a start gives 0 frames, as it
// only supplies the first half of an overlap.
int32_t ReferenceVorbisDecoder::DecodePacket(const OggPacket& packet, std::vector<int16_t>& out,
                                             std::vector<float>* exact) {
  ogg_packet op{};
  op.packet = const_cast<unsigned char*>(packet.bytes.data());
  op.bytes = static_cast<long>(packet.bytes.size());
  op.granulepos = packet.granule;
  op.e_o_s = packet.endOfStream ? 1 : 0;
  op.packetno = packet.number;
  if (vorbis_synthesis(&state_->block, &op) != 0) {
    return -1;
  }
  vorbis_synthesis_blockin(&state_->dsp, &state_->block);
  int32_t total = 0;
  float** pcm = nullptr;
  int n = 0;
  const int channels = state_->info.channels;
  // The library may hand out its frames in several pieces, and it offers the same ones again until
  // vorbis_synthesis_read reports them as taken.
  while ((n = vorbis_synthesis_pcmout(&state_->dsp, &pcm)) > 0) {
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        const float scaled = pcm[c][i] * 32768.0f;
        if (exact != nullptr) {
          exact->push_back(scaled);
        }
        // Clamped before the conversion, because converting an out-of-range float to an integer is
        // undefined. A sample of 1.0 scales to 32768 and becomes 32767, and a scaled -1.6 becomes
        // -1.
        const float clamped = scaled >= 32767.0f ? 32767.0f : (scaled <= -32768.0f ? -32768.0f : scaled);
        out.push_back(static_cast<int16_t>(static_cast<int32_t>(clamped)));
      }
    }
    vorbis_synthesis_read(&state_->dsp, n);
    total += n;
  }
  return total;
}

} // namespace tools
