#pragma once
// Repacks a reference-encoded Ogg Vorbis stream into the engine's container: the
// set-up becomes the compact packet naming books of the static table, each audio
// packet loses its type bit, its mode number shrinks to one bit and its window bits go.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/vorbis/OggPackets.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisHeaderParser.h"

namespace tools {

struct VorbisRepacked {
  VorbisMedia media;
  VorbisIdHeader id;
  std::vector<std::vector<uint8_t>> headers; // the reference's three header packets
  std::vector<OggPacket> audio;              // the reference's audio packets, one per media packet
  std::vector<uint32_t> packetFrames;        // frames each media packet yields, before the end trim
};

// The compact set-up packet. Refuses, with a message, more than two modes, residue
// type 0 (the engine decodes it as type 1), a book the table does not hold, and what
// the packed codebook format cannot carry.
bool WriteCompactSetup(const VorbisSetupHeader& setup, int32_t channels, std::vector<uint8_t>& packet,
                       std::string& error);

// Rewrites one audio packet; false for a packet that is not an audio packet of the set-up.
bool RepackAudioPacket(const std::vector<uint8_t>& in, const VorbisSetupHeader& setup,
                       std::vector<uint8_t>& out, uint8_t& blockFlag);

// The arena bytes the engine's decoder needs for a compact set-up, or 0 when it refuses it.
uint32_t MeasureVorbisArena(int32_t channels, uint8_t log2Short, uint8_t log2Long,
                            const std::vector<uint8_t>& packet);

// Without a loop region the media's loop is the whole media (SetVorbisLoop). Mono or
// stereo only: the encoder orders more channels its own way. The media hold the frames
// the reference decoder gives by the stream's granule positions; a stream whose first
// position drops frames at its start is refused, as the media cannot carry that.
bool RepackOggVorbis(std::span<const uint8_t> ogg, VorbisRepacked& out, std::string& error);

// The same for a stream of up to six channels whose encoder was fed them in the engine's
// interleaved order for the speakers of `channelMask` (the LFE fourth), one per bit of
// the mask; 0 takes RepackOggVorbis's rule.
bool RepackOggVorbisInLayout(std::span<const uint8_t> ogg, uint32_t channelMask, VorbisRepacked& out,
                             std::string& error);

// Sets the loop region, in frames with both ends inclusive: the "smpl" loop and the
// "vorb" loop fields. A voice that loops jumps to the last packet whose successor's frames
// begin at or before the loop start (that packet only primes the decoder) and drops
// the frames up to the loop start; it ends each pass with the packet that holds the
// loop end, less the frames after it. No region: the whole media, without "smpl".
// False with a message for a region outside the media or ending before it starts.
bool SetVorbisLoop(VorbisRepacked& repacked, std::optional<MediaLoop> loop, std::string& error);

} // namespace tools
