/*
 * Turns the bytes of a RIFF/WAVE image into a VorbisMedia, or stops at the first thing that does
 * not fit and leaves a message. ReadVorbisMedia walks the chunks and hands each known one to its
 * own function as a separate bounded reader, so a short chunk cannot run into the next. The "data"
 * chunk is set aside until the walk ends, because cutting it into packets needs the sizes held in
 * "vorb". A failed call leaves the records filled as far as it got, so the media counts only when
 * the result is true.
 */
#include "tools/vorbis/VorbisMediaReader.h"

#include "platform/system/ByteReader.h"

namespace tools {
namespace {

constexpr uint16_t kVorbisFormatTag = 0xFFFF;
constexpr uint8_t kLog2SmallestBlock = 6;
constexpr uint8_t kLog2LargestBlock = 13;

bool Refuse(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Takes the first 24 bytes of the chunk and ignores what follows them. Block align, bit depth,
// extra size and valid bits are read only to reach the channel mask behind them.
bool ReadFmt(plat::ByteReader r, VorbisMedia& media, std::string& error) {
  uint16_t tag = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  uint16_t extra = 0;
  uint16_t validBits = 0;
  if (!(r.U16(tag) && r.U16(media.channels) && r.U32(media.rate) && r.U32(media.averageBytesPerSecond) &&
        r.U16(blockAlign) && r.U16(bits) && r.U16(extra) && r.U16(validBits) && r.U32(media.channelMask))) {
    return Refuse(error, "the \"fmt \" chunk is too short");
  }
  if (tag != kVorbisFormatTag) {
    return Refuse(error, "not the engine's Vorbis media (format tag " + std::to_string(tag) + ")");
  }
  if (media.channels == 0 || media.channels > kMaxVorbisMediaChannels) {
    return Refuse(error, "a channel count of " + std::to_string(media.channels));
  }
  if (media.rate == 0) {
    return Refuse(error, "a sample rate of 0");
  }
  return true;
}

// The reads follow the file's field order, 42 bytes in all, so moving one here shifts those after
// it.
bool ReadVorb(plat::ByteReader r, VorbisMediaFields& v, std::string& error) {
  if (!(r.U32(v.totalFrames) && r.U32(v.loopStartPacketOffset) && r.U32(v.loopEndPacketOffset) &&
        r.U16(v.loopBeginExtra) && r.U16(v.loopEndExtra) && r.U32(v.seekTableSize) &&
        r.U32(v.firstAudioPacketOffset) && r.U16(v.largestPacket) && r.U16(v.lastGranuleExtra) &&
        r.U32(v.arenaSize) && r.U32(v.reserved) && r.U32(v.setupKey) && r.U8(v.log2Short) &&
        r.U8(v.log2Long))) {
    return Refuse(error, "the \"vorb\" chunk is too short");
  }
  // Together the three tests keep both exponents within 6 to 13, blocks of 64 to 8192 frames; two
  // equal sizes pass.
  if (v.log2Short < kLog2SmallestBlock || v.log2Long > kLog2LargestBlock || v.log2Short > v.log2Long) {
    return Refuse(error, "block sizes of 2^" + std::to_string(v.log2Short) + " and 2^" +
                             std::to_string(v.log2Long) + " frames");
  }
  if (v.arenaSize == 0 || v.arenaSize > kMaxVorbisArena) {
    return Refuse(error, "a decoder arena of " + std::to_string(v.arenaSize) + " bytes");
  }
  return true;
}

bool ReadData(plat::ByteReader r, VorbisMedia& media, std::string& error) {
  const VorbisMediaFields& v = media.vorb;
  // An entry takes four bytes. The size is held against the bytes present before the resize, so a
  // damaged value cannot cause a large allocation and the entry reads below cannot run short.
  if (v.seekTableSize % 4 != 0 || !r.CanHold(v.seekTableSize, 1)) {
    return Refuse(error, "a seek table of " + std::to_string(v.seekTableSize) + " bytes");
  }
  media.seekTable.resize(v.seekTableSize / 4);
  for (VorbisSeekEntry& e : media.seekTable) {
    r.U16(e.frames);
    r.U16(e.bytes);
  }
  uint16_t setupSize = 0;
  std::span<const uint8_t> setup;
  if (!r.U16(setupSize) || !r.View(setupSize, setup)) {
    return Refuse(error, "the set-up packet is cut short");
  }
  media.setupPacket.assign(setup.begin(), setup.end());
  // The reader now stands behind the seek table and the set-up packet, so this ties both of their
  // sizes to the header's offset.
  if (r.Position() != v.firstAudioPacketOffset) {
    return Refuse(error, "the first audio packet is not where the \"vorb\" chunk puts it");
  }
  while (!r.AtEnd()) {
    uint16_t size = 0;
    std::span<const uint8_t> packet;
    // A 16-bit length stands before each packet, so a single stray byte at the end fails here too.
    if (!r.U16(size) || !r.View(size, packet)) {
      return Refuse(error, "audio packet " + std::to_string(media.packets.size()) + " is cut short");
    }
    if (size > v.largestPacket) {
      return Refuse(error, "audio packet " + std::to_string(media.packets.size()) + " is larger than the " +
                               std::to_string(v.largestPacket) + " bytes the \"vorb\" chunk allows");
    }
    media.packets.emplace_back(packet.begin(), packet.end());
  }
  if (media.packets.empty()) {
    return Refuse(error, "the media holds no audio packet");
  }
  return true;
}

} // namespace

bool ReadVorbisMedia(std::span<const uint8_t> image, VorbisMedia& media, std::string& error) {
  media = VorbisMedia{};
  plat::ByteReader r(image);
  std::string riff;
  std::string wave;
  uint32_t riffSize = 0;
  if (!(r.FixedString(4, riff) && r.U32(riffSize) && r.FixedString(4, wave)) || riff != "RIFF" ||
      wave != "WAVE") {
    return Refuse(error, "not a RIFF/WAVE file");
  }
  // The chunks are read within the size the header gives; what follows is not ours.
  if (riffSize < 4 || riffSize - 4 > r.Remaining()) {
    return Refuse(error, "the file is cut short: its header promises " +
                             std::to_string(uint64_t{riffSize} + 8) + " bytes, it holds " +
                             std::to_string(image.size()));
  }
  // The RIFF size counts what follows the first eight bytes: the "WAVE" tag and the chunks. A size
  // of 100 leaves 96 bytes of chunks and needs a file of at least 108.
  r = plat::ByteReader(image.subspan(r.Position(), riffSize - 4));
  bool haveFmt = false;
  bool haveVorb = false;
  plat::ByteReader data;
  bool haveData = false;
  while (!r.AtEnd()) {
    std::string id;
    uint32_t size = 0;
    plat::ByteReader body;
    if (!(r.FixedString(4, id) && r.U32(size))) {
      return Refuse(error, "the file is cut short after its last chunk");
    }
    if (!r.Sub(size, body)) {
      return Refuse(error, "the file is cut short in its \"" + id + "\" chunk");
    }
    // An odd-sized last chunk may come without its pad byte.
    if (size % 2 != 0 && !r.AtEnd()) {
      r.Skip(1); // chunks are padded to an even size
    }
    // Chunks may come in any order and a repeated one replaces the earlier; others, "smpl"
    // included, are stepped over.
    if (id == "fmt ") {
      if (!ReadFmt(body, media, error)) {
        return false;
      }
      haveFmt = true;
    } else if (id == "vorb") {
      if (!ReadVorb(body, media.vorb, error)) {
        return false;
      }
      haveVorb = true;
    } else if (id == "data") {
      data = body;
      haveData = true;
    }
  }
  if (!haveFmt || !haveVorb || !haveData) {
    return Refuse(error, std::string("no \"") +
                             (!haveFmt    ? "fmt "
                              : !haveVorb ? "vorb"
                                          : "data") +
                             "\" chunk");
  }
  return ReadData(data, media, error);
}

} // namespace tools
