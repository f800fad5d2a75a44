/*
 * Converts an Ogg Vorbis stream without re-encoding it: headers are parsed and written again in
 * compact form, and audio packets are copied bit by bit behind a shorter header.
 * RepackOggVorbisInLayout drives the work, with the set-up first because the arena measurement
 * runs on the compact packet. It then walks the audio packets, counting frames against the granule
 * positions to find the end trim. The totals, set-up key and seek table follow from that walk, and
 * SetVorbisLoop comes last because it needs the packets, their frame counts and the total.
 */
#include "tools/vorbis/VorbisRepacker.h"

#include <bit>
#include <map>

#include "sound/sources/vorbis/VorbisArena.h"
#include "sound/sources/vorbis/VorbisBitReader.h"
#include "sound/sources/vorbis/VorbisCodebookTable.h"
#include "sound/sources/vorbis/VorbisSetup.h"
#include "tools/vorbis/BitWriter.h"
#include "tools/vorbis/VorbisCodebookCollector.h"
#include "tools/vorbis/VorbisCodebookPacker.h"

namespace tools {
namespace {

// Maps the packed bytes of each book in the engine's table to its index. The map is built on the
// first call and kept; where two entries hold the same bytes, emplace keeps the lower index.
const std::map<std::vector<uint8_t>, uint32_t>& TableIds() {
  static const std::map<std::vector<uint8_t>, uint32_t> ids = [] {
    std::map<std::vector<uint8_t>, uint32_t> m;
    for (uint32_t i = 0; i < SND::VorbisCodebookCount(); ++i) {
      const uint8_t* data = nullptr;
      uint32_t size = 0;
      if (!SND::VorbisGetPackedCodebook(i, data, size)) {
        continue;
      }
      m.emplace(std::vector<uint8_t>(data, data + size), i);
    }
    return m;
  }();
  return ids;
}

// FNV-1a, wrapping at 32 bits. The starting hash is a parameter so that one call can carry on from
// another's result.
uint32_t Fnv1a(const std::vector<uint8_t>& bytes, uint32_t hash) {
  for (const uint8_t b : bytes) {
    hash = (hash ^ b) * 16777619u;
  }
  return hash;
}

} // namespace

// Writes the fields in the order of the Vorbis set-up header, with counts stored less one and
// narrower or dropped type fields. The packet is assigned only at the end, so a refusal leaves the
// caller's untouched.
bool WriteCompactSetup(const VorbisSetupHeader& setup, int32_t channels, std::vector<uint8_t>& packet,
                       std::string& error) {
  // RepackAudioPacket writes the mode number in a single bit, which can tell only two apart.
  if (setup.modes.size() > 2) {
    error = "more than two modes cannot be carried";
    return false;
  }
  BitWriter w;
  w.Write(static_cast<uint32_t>(setup.books.size() - 1), 8);
  for (const VorbisBookRecord& book : setup.books) {
    std::vector<uint8_t> packed;
    if (!PackVorbisCodebook(book, packed, error)) {
      return false;
    }
    // The match is on exact packed bytes, so a book that differs in one bit from the table's
    // counts as missing.
    const auto it = TableIds().find(packed);
    if (it == TableIds().end()) {
      error =
          std::string("a codebook is missing from the engine's table; supported: ") + kVorbisTableCoverage;
      return false;
    }
    w.Write(it->second, 10);
  }
  w.Write(static_cast<uint32_t>(setup.floors.size() - 1), 6);
  for (const VorbisFloorRecord& floor : setup.floors) {
    w.Write(static_cast<uint32_t>(floor.partitionClass.size()), 5);
    for (const uint32_t c : floor.partitionClass) {
      w.Write(c, 4);
    }
    for (const auto& cls : floor.classes) {
      w.Write(cls.dimensions - 1, 3);
      w.Write(cls.subclassBits, 2);
      if (cls.subclassBits > 0) {
        w.Write(cls.masterBook, 8);
      }
      for (uint32_t k = 0; k < (1u << cls.subclassBits); ++k) {
        // Stored plus one, so that -1, no book, becomes 0. The loop writes a book for each
        // subclass: two subclass bits give four.
        w.Write(static_cast<uint32_t>(cls.subclassBooks[k] + 1), 8);
      }
    }
    w.Write(floor.multiplier - 1, 2);
    w.Write(floor.rangeBits, 4);
    for (const uint32_t x : floor.x) {
      w.Write(x, floor.rangeBits);
    }
  }
  w.Write(static_cast<uint32_t>(setup.residues.size() - 1), 6);
  for (const VorbisResidueRecord& residue : setup.residues) {
    if (residue.type == 0) {
      error = "residue type 0 cannot be carried";
      return false;
    }
    w.Write(residue.type, 2);
    w.Write(residue.begin, 24);
    w.Write(residue.end, 24);
    w.Write(residue.partitionSize - 1, 24);
    w.Write(residue.classifications - 1, 6);
    w.Write(residue.classBook, 8);
    for (const uint32_t cascade : residue.cascade) {
      // The low three bits go first, then a flag, then the upper five only if one is set: 45 is
      // written as 5, 1, 5, while 6 is written as 6, 0.
      w.Write(cascade & 7u, 3);
      w.Write(cascade > 7 ? 1 : 0, 1);
      if (cascade > 7) {
        w.Write(cascade >> 3, 5);
      }
    }
    for (const int32_t book : residue.books) {
      // A negative entry means no book and takes no bits; the cascade bits already written tell
      // the decoder which stages have one.
      if (book >= 0) {
        w.Write(static_cast<uint32_t>(book), 8);
      }
    }
  }
  w.Write(static_cast<uint32_t>(setup.mappings.size() - 1), 6);
  // Just enough bits to name a channel: 1 for stereo, 3 for six channels, none for mono.
  const uint32_t channelBits = SND::VorbisIlog(static_cast<uint32_t>(channels - 1));
  for (const VorbisMappingRecord& mapping : setup.mappings) {
    w.Write(mapping.submaps > 1 ? 1 : 0, 1);
    if (mapping.submaps > 1) {
      w.Write(mapping.submaps - 1, 4);
    }
    w.Write(mapping.coupling.empty() ? 0 : 1, 1);
    if (!mapping.coupling.empty()) {
      w.Write(static_cast<uint32_t>(mapping.coupling.size() - 1), 8);
      for (const auto& [magnitude, angle] : mapping.coupling) {
        w.Write(magnitude, channelBits);
        w.Write(angle, channelBits);
      }
    }
    // The two reserved bits of the Vorbis mapping; the zero byte in each submap below likewise
    // holds the place of the standard's unused time configuration.
    w.Write(0, 2);
    if (mapping.submaps > 1) {
      for (const uint32_t m : mapping.mux) {
        w.Write(m, 4);
      }
    }
    for (uint32_t s = 0; s < mapping.submaps; ++s) {
      w.Write(0, 8);
      w.Write(mapping.submapFloor[s], 8);
      w.Write(mapping.submapResidue[s], 8);
    }
  }
  w.Write(static_cast<uint32_t>(setup.modes.size() - 1), 6);
  // The standard's window and transform types, which must be zero there, are left out.
  for (const VorbisModeRecord& mode : setup.modes) {
    w.Write(mode.blockFlag, 1);
    w.Write(mode.mapping, 8);
  }
  packet = w.Bytes();
  return true;
}

// Reads the packet type bit, the mode number and, for a long block, the two window bits, then
// writes the mode in one bit and copies the rest. With two modes a long block's header shrinks
// from 4 bits to 1, so 800 bits become 797 and everything after the header moves off its old byte
// alignment.
bool RepackAudioPacket(const std::vector<uint8_t>& in, const VorbisSetupHeader& setup,
                       std::vector<uint8_t>& out, uint8_t& blockFlag) {
  if (in.size() > INT32_MAX) {
    return false;
  }
  SND::VorbisBitReader r;
  r.Init(in.data(), static_cast<int32_t>(in.size()));
  if (r.Read(1) != 0) {
    return false;
  }
  // The width depends on the mode count: a set-up with one mode stores no bits here, one with two
  // stores 1.
  const uint32_t mode = r.Read(SND::VorbisIlog(static_cast<uint32_t>(setup.modes.size() - 1)));
  if (r.Exhausted() || mode >= setup.modes.size()) {
    return false;
  }
  blockFlag = static_cast<uint8_t>(setup.modes[mode].blockFlag);
  if (blockFlag != 0) {
    r.Read(2); // window shapes: the engine derives them from the neighbouring blocks
  }
  BitWriter w;
  w.Write(mode, 1);
  for (;;) {
    // Counts the unread bits, less those already taken from the current byte, so the copy ends
    // exactly at the packet's end and the last step may be shorter than 32 bits.
    const uint32_t left = r.bytesLeft > 0 ? static_cast<uint32_t>(r.bytesLeft) * 8 - r.bitPos : 0;
    if (left == 0) {
      break;
    }
    const uint32_t n = left < 32 ? left : 32;
    w.Write(r.Read(n), n);
  }
  out = w.Bytes();
  return !r.Exhausted();
}

// Runs the engine's own set-up code on a scratch arena and reports how much it took, so the figure
// follows the decoder's real allocations. The memory is a vector of uint64_t to give the arena an
// 8-byte aligned start.
uint32_t MeasureVorbisArena(int32_t channels, uint8_t log2Short, uint8_t log2Long,
                            const std::vector<uint8_t>& packet) {
  std::vector<uint64_t> memory(1u << 20); // 8 MiB: far above any set-up
  SND::VorbisArena arena;
  arena.Init(memory.data(), static_cast<uint32_t>(memory.size() * sizeof(uint64_t)));
  SND::VorbisCodecSetup* setup = nullptr;
  if (SND::VorbisSetupInit(setup, arena, log2Short, log2Long) != 0 ||
      SND::VorbisUnpackSetup(*setup, channels, packet.data(), static_cast<uint32_t>(packet.size()), arena) !=
          0) {
    return 0;
  }
  return arena.used;
}

bool RepackOggVorbis(std::span<const uint8_t> ogg, VorbisRepacked& out, std::string& error) {
  return RepackOggVorbisInLayout(ogg, 0, out, error);
}

bool RepackOggVorbisInLayout(std::span<const uint8_t> ogg, uint32_t channelMask, VorbisRepacked& out,
                             std::string& error) {
  out = VorbisRepacked{};
  std::vector<OggPacket> packets;
  if (!ReadOggPackets(ogg, packets, error)) {
    return false;
  }
  // Three header packets and at least one of audio; the later use of packetFrames.back() relies on
  // this.
  if (packets.size() < 4) {
    error = "the stream has no audio packet";
    return false;
  }
  VorbisSetupHeader setup;
  if (!ParseVorbisIdHeader(packets[0].bytes, out.id, error) ||
      !ParseVorbisSetupHeader(packets[2].bytes, out.id.channels, setup, error)) {
    return false;
  }
  // The encoder's own order for more than two channels is not the engine's, and the
  // packets cannot be reordered: only a caller that fed the encoder in the engine's order
  // may name their speakers.
  if (channelMask == 0 && out.id.channels > 2) {
    error =
        std::to_string(out.id.channels) + " channels cannot be repacked; supported: " + kVorbisTableCoverage;
    return false;
  }
  constexpr uint32_t kSpeakerBits = 0x3FFFF;
  // Each mask bit stands for one speaker, so a mask of 0x33, four bits set, fits only a stream of
  // four channels.
  if (channelMask != 0 && (out.id.channels > 6 || (channelMask & ~kSpeakerBits) != 0 ||
                           std::popcount(channelMask) != out.id.channels)) {
    error = "the stream's " + std::to_string(out.id.channels) + " channels do not fit the channel mask";
    return false;
  }
  VorbisMedia& media = out.media;
  if (!WriteCompactSetup(setup, out.id.channels, media.setupPacket, error)) {
    return false;
  }
  media.vorb.arenaSize =
      MeasureVorbisArena(out.id.channels, out.id.log2Short, out.id.log2Long, media.setupPacket);
  if (media.vorb.arenaSize == 0) {
    error = "the engine's decoder refuses the set-up";
    return false;
  }
  // The container stores packet lengths in 16 bits, which bounds the audio packets below as well.
  if (media.setupPacket.size() > 0xFFFF) {
    error = "the set-up packet is too large";
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    out.headers.push_back(packets[static_cast<size_t>(i)].bytes);
  }
  const uint32_t shortBlock = 1u << out.id.log2Short;
  const uint32_t longBlock = 1u << out.id.log2Long;
  uint8_t previousFlag = 0;
  uint64_t frames = 0;
  size_t largest = 0;
  // The frames the reference decoder gives: it takes the first granule position as
  // given, counts on from it, and lets a later position that differs set the count
  // again; on the last packet a count past the position trims the end. A first position
  // below the frames counted drops frames at the start (a position that is also the
  // last one trims the end instead).
  int64_t position = -1;
  uint64_t endTrim = 0;
  for (size_t i = 3; i < packets.size(); ++i) {
    std::vector<uint8_t> repacked;
    uint8_t flag = 0;
    if (!RepackAudioPacket(packets[i].bytes, setup, repacked, flag)) {
      error = "bad audio packet";
      return false;
    }
    if (repacked.size() > 0xFFFF) {
      error = "an audio packet is too large";
      return false;
    }
    // A packet completes the overlap with the one before it, giving a quarter of each block size:
    // with blocks of 256 and 2048, long after short gives 576 frames and long after long 1024. The
    // first has nothing to overlap and gives none.
    const uint32_t yielded =
        media.packets.empty()
            ? 0
            : ((previousFlag ? longBlock : shortBlock) + (flag ? longBlock : shortBlock)) / 4;
    previousFlag = flag;
    frames += yielded;
    largest = repacked.size() > largest ? repacked.size() : largest;
    const bool last = i + 1 == packets.size();
    const int64_t granule = packets[i].granule;
    // A negative granule means the packet carries no position, so the count waits for the first
    // one that does. If that one lies above the frames counted, the stream merely starts at a
    // later time and nothing is dropped.
    if (position < 0) {
      if (granule >= 0) {
        position = granule;
        if (frames > static_cast<uint64_t>(granule)) {
          if (!last) {
            error = "the stream drops " + std::to_string(frames - static_cast<uint64_t>(granule)) +
                    " frames at its start, which the engine's media cannot carry";
            return false;
          }
          endTrim = frames - static_cast<uint64_t>(granule);
        }
      }
    } else {
      // Capped at INT64_MAX, since a stream may state a position near the limit and signed
      // overflow is undefined.
      position = position > INT64_MAX - int64_t{yielded} ? INT64_MAX : position + yielded;
      if (granule >= 0 && position != granule) {
        // A count of 10240 against a last position of 10000 trims 240 frames. A mismatch on an
        // earlier packet only moves the position; the frames handed out stay as counted.
        if (last && position > granule) {
          endTrim = static_cast<uint64_t>(position - granule);
        }
        position = granule;
      }
    }
    media.packets.push_back(std::move(repacked));
    out.packetFrames.push_back(yielded);
    out.audio.push_back(packets[i]);
  }
  // The end trim only shortens the last packet, so the stream may not end before it.
  if (position < 0 || endTrim > out.packetFrames.back() || frames - endTrim > UINT32_MAX) {
    error = "the stream's last granule position does not match its packets";
    return false;
  }
  media.channels = static_cast<uint16_t>(out.id.channels);
  media.rate = out.id.rate;
  media.channelMask = channelMask != 0 ? channelMask : DefaultChannelMask(media.channels);
  media.vorb.totalFrames = static_cast<uint32_t>(frames - endTrim);
  media.vorb.lastGranuleExtra = static_cast<uint16_t>(endTrim);
  media.vorb.largestPacket = static_cast<uint16_t>(largest);
  media.vorb.log2Short = out.id.log2Short;
  media.vorb.log2Long = out.id.log2Long;
  uint32_t key = Fnv1a(media.setupPacket, 2166136261u);
  // Block sizes and channel count are not in the compact packet, so they are hashed on top of it.
  key = Fnv1a({out.id.log2Short, out.id.log2Long, static_cast<uint8_t>(out.id.channels)}, key);
  media.vorb.setupKey = key;
  // One seek entry per packet. Passing entries 0..k-1 lands on packet k, which only
  // primes the decoder; output resumes after the frames of packets 1..k, so entry j
  // carries packet j's bytes and packet j + 1's frames.
  for (size_t j = 0; j + 1 < media.packets.size(); ++j) {
    VorbisSeekEntry e;
    // Each size includes the 2-byte length, and entry 0 also covers the set-up packet, so a
    // running sum gives offsets from the end of the seek table. A set-up of 100 bytes and a first
    // packet of 40 make 144, the same offset SetVorbisLoop finds for packet 1.
    const size_t bytes = media.packets[j].size() + 2 + (j == 0 ? media.setupPacket.size() + 2 : 0);
    if (bytes > 0xFFFF) {
      error = "a packet is too large for its seek table entry";
      return false;
    }
    e.bytes = static_cast<uint16_t>(bytes);
    e.frames = static_cast<uint16_t>(out.packetFrames[j + 1]);
    media.seekTable.push_back(e);
  }
  uint64_t dataBytes = 0;
  for (const auto& p : media.packets) {
    dataBytes += p.size() + 2;
  }
  media.averageBytesPerSecond =
      media.vorb.totalFrames > 0 ? static_cast<uint32_t>(dataBytes * media.rate / media.vorb.totalFrames) : 0;
  return SetVorbisLoop(out, std::nullopt, error);
}

// Can be called again on a finished repack: the loop fields are cleared and worked out afresh from
// the packets. A region outside the media is refused before anything changes.
bool SetVorbisLoop(VorbisRepacked& repacked, std::optional<MediaLoop> loop, std::string& error) {
  VorbisMedia& media = repacked.media;
  VorbisMediaFields& v = media.vorb;
  const uint32_t total = v.totalFrames;
  if (loop && (loop->end >= total || loop->start > loop->end)) {
    error =
        "the loop region " + std::to_string(loop->start) + " to " + std::to_string(loop->end) +
        (loop->start > loop->end ? " ends before it starts"
                                 : " does not lie within the media's " + std::to_string(total) + " frames");
    return false;
  }
  media.cues.loop = loop;
  v.loopStartPacketOffset = v.loopEndPacketOffset = 0;
  v.loopBeginExtra = v.loopEndExtra = 0;
  if (total == 0) {
    return true;
  }
  // Both ends are inclusive, so 1000 frames give the region 0 to 999.
  const MediaLoop region = loop.value_or(MediaLoop{0, total - 1});
  // Packet j sits at offset(j) after the seek table; its frames end at the frame
  // ending(j) of a straight decode (packet 0 gives none).
  uint64_t offset = 2 + media.setupPacket.size();
  uint64_t ending = 0;
  bool startFound = false;
  for (size_t j = 0; j < media.packets.size(); ++j) {
    ending += repacked.packetFrames[j];
    const uint64_t next = offset + 2 + media.packets[j].size();
    // The last packet has no successor; the largest value makes the start search succeed there at
    // the latest.
    const uint64_t nextEnding =
        j + 1 < media.packets.size() ? ending + repacked.packetFrames[j + 1] : UINT64_MAX;
    // With packets ending at frames 0, 1024 and 2048, a start of 1500 lands on packet 1 and drops
    // 476 frames. An earlier packet would have matched already if its successor reached past the
    // start, so the subtraction below cannot go negative.
    if (!startFound && nextEnding > region.start) {
      // Landing on packet j primes it; output resumes with packet j + 1 at `ending`.
      v.loopStartPacketOffset = static_cast<uint32_t>(offset);
      v.loopBeginExtra = static_cast<uint16_t>(region.start - ending);
      startFound = true;
    }
    // An end of 1999 falls in the packet ending at 2048, which leaves 48 frames to drop. The
    // stored offset is the one just past that packet.
    if (ending > region.end) {
      v.loopEndPacketOffset = static_cast<uint32_t>(next);
      v.loopEndExtra = static_cast<uint16_t>(ending - region.end - 1);
      return true;
    }
    offset = next;
  }
  // Reached only if the total exceeds the sum of packetFrames.
  error = "the packets end before the loop does";
  return false;
}

} // namespace tools
