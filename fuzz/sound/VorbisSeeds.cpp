// Seeds of fuzz_vorbis: mono and stereo streams from the reference encoder over its
// quality range and both rates, repacked by the tools' repacker, each as its set-up and
// a run of packets: from the first packet (the priming packet, short blocks, the switch
// to long ones), and from just before the first switch from long blocks back to short.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz/sound/VorbisFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "sound/sources/vorbis/VorbisDecoder.h"
#include "sound/sources/vorbis/VorbisSetup.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace {

// About what the target decodes of an input, and what fits beside the largest set-up
// below the target's input limit.
constexpr size_t kPackets = 10;
constexpr size_t kPacketBytes = 3072;

struct Stream {
  const char* name;
  int32_t channels;
  uint32_t rate;
  float quality;
};

constexpr Stream kStreams[] = {
    {"mono-44k-q0", 1, 44100, 0.0f},     {"mono-48k-q6", 1, 48000, 0.6f},
    {"stereo-44k-q-1", 2, 44100, -0.1f}, {"stereo-44k-q4", 2, 44100, 0.4f},
    {"stereo-48k-q10", 2, 48000, 1.0f},
};

[[noreturn]] void Fail(const char* stream, const std::string& what) {
  std::fprintf(stderr, "vorbis seeds: %s: %s\n", stream, what.c_str());
  std::exit(1);
}

// The frame, the set-up and the packets from `first` on, as many as fit.
std::vector<uint8_t> Frame(const tools::VorbisMedia& media, uint8_t shape, size_t first) {
  std::vector<uint8_t> out = {shape, static_cast<uint8_t>(media.setupPacket.size()),
                              static_cast<uint8_t>(media.setupPacket.size() >> 8)};
  out.insert(out.end(), media.setupPacket.begin(), media.setupPacket.end());
  size_t used = 0;
  for (size_t i = first; i < media.packets.size() && i < first + kPackets; ++i) {
    const std::vector<uint8_t>& packet = media.packets[i];
    used += packet.size() + 2;
    if (used > kPacketBytes) {
      break;
    }
    out.push_back(static_cast<uint8_t>(packet.size()));
    out.push_back(static_cast<uint8_t>(packet.size() >> 8));
    out.insert(out.end(), packet.begin(), packet.end());
  }
  return out;
}

// The set-up unpacks, and every packet the target decodes gives frames without failing.
bool Decodes(std::span<const uint8_t> input) {
  const quill::fuzz::VorbisFuzzShape shape = quill::fuzz::UnpackVorbisFuzzShape(input[0]);
  const size_t setupSize = input[1] | (size_t{input[2]} << 8);
  const std::span<const uint8_t> setupPacket = input.subspan(quill::fuzz::kVorbisFuzzHeaderSize, setupSize);
  std::vector<uint64_t> arenaMemory(32 * 1024);
  SND::VorbisArena arena;
  arena.Init(arenaMemory.data(), static_cast<uint32_t>(arenaMemory.size() * 8));
  SND::VorbisCodecSetup* setup = nullptr;
  if (SND::VorbisSetupInit(setup, arena, shape.log2Short, shape.log2Long) != 0 ||
      SND::VorbisUnpackSetup(*setup, shape.channels, setupPacket.data(), static_cast<uint32_t>(setupSize),
                             arena) != 0) {
    return false;
  }
  const uint32_t dspSize = SND::VorbisDspBufferSize(shape.channels, setup->longBlock);
  std::vector<uint64_t> dspMemory(dspSize / 8 + 2);
  SND::VorbisDecoder decoder;
  if (!SND::VorbisDspInit(decoder.dsp, *setup, shape.channels, dspMemory.data(), dspSize)) {
    return false;
  }
  SND::VorbisResetDecoder(decoder, 0, 0);
  const std::span<const uint8_t> audio = input.subspan(quill::fuzz::kVorbisFuzzHeaderSize + setupSize);
  std::vector<int16_t> out(quill::fuzz::kVorbisFuzzFramesPerCall * static_cast<size_t>(shape.channels));
  size_t at = 0;
  uint32_t frames = 0;
  for (int i = 0; i < quill::fuzz::kVorbisFuzzCalls && at < audio.size(); ++i) {
    decoder.framesWanted = quill::fuzz::kVorbisFuzzFramesPerCall;
    decoder.bytesAvailable = static_cast<uint32_t>(audio.size() - at);
    decoder.allDataPresent = true;
    SND::VorbisDecode(decoder, 0xFFFF, audio.data() + at, out.data());
    if (decoder.status == SND_Fail) {
      return false;
    }
    at += decoder.bytesConsumed;
    frames += decoder.framesProduced;
  }
  return frames > 0;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(Decodes);
  for (const Stream& s : kStreams) {
    const std::vector<float> signal = tools::MakeVorbisTestSignal(s.rate / 2, s.channels, s.rate, 3);
    std::vector<uint8_t> ogg;
    std::string error;
    tools::VorbisRepacked repacked;
    if (!tools::EncodeOggVorbis(signal, s.channels, s.rate, s.quality, ogg, error) ||
        !tools::RepackOggVorbis(ogg, repacked, error)) {
      Fail(s.name, error);
    }
    const tools::VorbisMedia& media = repacked.media;
    const auto shape = PackVorbisFuzzShape({s.channels, media.vorb.log2Short, media.vorb.log2Long});
    if (!shape) {
      Fail(s.name, "the block sizes do not fit the shape byte");
    }
    seeds.Add(std::string(s.name) + "-start", Frame(media, *shape, 0));
    // Packets yield half a long block between two long blocks, less next to a short one.
    const uint32_t longHalf = 1u << (media.vorb.log2Long - 1);
    const std::vector<uint32_t>& frames = repacked.packetFrames;
    size_t at = 1;
    while (at + 1 < frames.size() && !(frames[at] == longHalf && frames[at + 1] < longHalf)) {
      ++at;
    }
    if (at + 1 >= frames.size()) {
      Fail(s.name, "the stream never goes from long blocks to short ones");
    }
    seeds.Add(std::string(s.name) + "-long-to-short", Frame(media, *shape, at - 1));
  }
}
