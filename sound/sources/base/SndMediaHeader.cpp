/*
 * Walks the RIFF chunks at the start of a medium and fills the caller's SndMediaHeader, succeeding
 * as soon as "data" is reached. ParseMediaHeader resets the results and runs a HeaderReader, whose
 * Read loop hands the bounded body of each other chunk to ReadChunk. Order matters: "fmt " must
 * come before "cue " and "data", and a label attaches only to a marker that an earlier "cue " has
 * made.
 */
#include "sound/sources/base/SndMediaHeader.h"

#include <bit>
#include <cstring>

#include "platform/system/ByteReader.h"
#include "sound/core/memory/MemoryMgr.h"

namespace {

// The first character lands in the lowest byte: "RIFF" gives 0x46464952.
constexpr uint32_t FourCC(const char (&id)[5]) {
  return static_cast<uint32_t>(id[0]) | static_cast<uint32_t>(id[1]) << 8 |
         static_cast<uint32_t>(id[2]) << 16 | static_cast<uint32_t>(id[3]) << 24;
}

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kWave = FourCC("WAVE");
constexpr uint32_t kFmt = FourCC("fmt ");
constexpr uint32_t kCue = FourCC("cue ");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kLabl = FourCC("labl");
constexpr uint32_t kSmpl = FourCC("smpl");
constexpr uint32_t kVorb = FourCC("vorb");
constexpr uint32_t kData = FourCC("data");

constexpr uint32_t kCuePointBytes = 24;
// Both offsets count from the start of the chunk's payload, not from its ID.
constexpr uint32_t kSmplLoopCountAt = 28;
constexpr uint32_t kSmplLoopStartAt = 44;

class HeaderReader {
public:
  HeaderReader(const uint8_t* media, uint32_t size, SndMediaHeader& header)
      : media_(media), size_(size), header_(header) {}

  SNDRESULT Read() {
    plat::ByteReader riff(media_, size_);
    uint32_t riffId = 0;
    uint32_t riffSize = 0;
    uint32_t waveId = 0;
    if (!riff.U32(riffId) || !riff.U32(riffSize) || !riff.U32(waveId) || riffId != kRiff || waveId != kWave) {
      return SND_BadMediaHeader;
    }
    plat::ByteReader chunks(media_, size_);
    chunks.Seek(12);
    while (chunks.Remaining() >= 8) {
      uint32_t id = 0;
      uint32_t chunkSize = 0;
      chunks.U32(id);
      chunks.U32(chunkSize);
      const size_t payload = chunks.Position();
      // Handled before Sub, which needs the whole body present: in a file's first buffer the
      // payload usually runs past the end, and only its size and place are wanted.
      if (id == kData) {
        if (!fmtSeen_) {
          return SND_BadMediaHeader;
        }
        header_.dataSize = chunkSize;
        header_.dataOffset = static_cast<uint32_t>(payload);
        return SND_Success;
      }
      plat::ByteReader body;
      if (!chunks.Sub(chunkSize, body)) {
        return SND_BadMediaHeader;
      }
      const SNDRESULT result = ReadChunk(id, body);
      if (result != SND_Success) {
        return result;
      }
      if (id == kList) {
        // Only the list type is stepped over: its chunks are walked like the others.
        chunks.Seek(payload + 4);
        continue;
      }
      // An odd chunk is normally followed by a zero pad byte. A nonzero byte is taken as the start
      // of the next ID and given back, which admits files written without padding: a 5-byte body
      // at 20 ends at 25, so the next chunk is read at 26 after a zero, else at 25.
      if ((chunkSize & 1) != 0) {
        uint8_t pad = 0xFF;
        if (chunks.AtEnd()) {
          return SND_BadMediaHeader;
        }
        chunks.U8(pad);
        if (pad != 0) {
          chunks.Seek(chunks.Position() - 1);
        }
      }
    }
    // Fewer than 8 bytes are left, too few for another chunk header, and no "data" was met.
    return SND_BadMediaHeader;
  }

private:
  SNDRESULT ReadChunk(uint32_t id, plat::ByteReader& body) {
    switch (id) {
    case kFmt:
      if (!fmtSeen_) {
        // Every source reads fields up to the channel mask at its end.
        if (!body.Bytes(header_.fmt, kSndFmtBytes)) {
          return SND_BadMediaHeader;
        }
        fmtSeen_ = true;
      }
      return SND_Success;
    case kCue:
      if (!fmtSeen_) {
        return SND_BadMediaHeader;
      }
      // A second "cue " is passed over, since reading it would overwrite the pointer to the first
      // array and leak it.
      if (cueSeen_ || !header_.wantsMarkers) {
        return SND_Success;
      }
      cueSeen_ = true;
      return ReadCues(body);
    case kList:
      return body.Remaining() >= 4 ? SND_Success : SND_BadMediaHeader;
    case kLabl:
      return ReadLabel(body);
    case kSmpl:
      return header_.wantsLoop ? ReadLoop(body) : SND_Success;
    case kVorb:
      if (header_.wantsVorb && !header_.hasVorb) {
        if (!body.Bytes(header_.vorb, kSndVorbBytes)) {
          return SND_BadMediaHeader;
        }
        header_.hasVorb = true;
      }
      return SND_Success;
    default:
      return SND_Success;
    }
  }

  SNDRESULT ReadCues(plat::ByteReader& body) {
    uint32_t count = 0;
    // The count is checked against the bytes present before anything is allocated, so a false
    // count cannot ask for a huge block and the reads in the loop need no checks. Three points
    // need 72 bytes after the count.
    if (!body.U32(count) || !body.CanHold(count, kCuePointBytes)) {
      return SND_BadMediaHeader;
    }
    if (count == 0) {
      return SND_Success;
    }
    auto* markers =
        static_cast<SndMarker*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, count * sizeof(SndMarker)));
    if (markers == nullptr) {
      return SND_InsufficientMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t identifier = 0;
      uint32_t position = 0;
      body.U32(identifier);
      body.U32(position);
      body.Skip(kCuePointBytes - 8);
      // The null label tells ReadLabel and Free that there is no text to free yet.
      markers[i] = SndMarker{identifier, position, nullptr};
    }
    header_.markers.markers = markers;
    header_.markers.count = count;
    return SND_Success;
  }

  SNDRESULT ReadLabel(plat::ByteReader& body) {
    uint32_t identifier = 0;
    if (!body.U32(identifier)) {
      return SND_BadMediaHeader;
    }
    SndMarker* const marker = header_.markers.Find(identifier);
    // Also the way out when markers are not wanted or the label precedes its "cue ": the list is
    // empty then, and the label is dropped without error.
    if (marker == nullptr) {
      return SND_Success;
    }
    // The text is what follows the identifier, and a terminator is added whether or not the file
    // has one: a 9-byte chunk leaves 5 bytes of text in a block of 6.
    const auto length = static_cast<uint32_t>(body.Remaining());
    auto* label = static_cast<char*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, length + 1));
    if (label == nullptr) {
      return SND_InsufficientMemory;
    }
    body.Bytes(label, length);
    label[length] = '\0';
    // When a marker is labelled twice the last text stays, and the earlier block is freed here.
    if (marker->label != nullptr) {
      SND::MemoryMgr::Free(g_LEngineDefaultPoolId, const_cast<char*>(marker->label));
    }
    marker->label = label;
    return SND_Success;
  }

  // Reads the first loop alone, however many are listed. With a count of zero the start and end
  // keep the zeros set by ParseMediaHeader, which mean no loop.
  SNDRESULT ReadLoop(plat::ByteReader& body) {
    uint32_t loops = 0;
    if (!body.Seek(kSmplLoopCountAt) || !body.U32(loops)) {
      return SND_BadMediaHeader;
    }
    if (loops == 0) {
      return SND_Success;
    }
    if (!body.Seek(kSmplLoopStartAt) || !body.U32(header_.loopStart) || !body.U32(header_.loopEnd)) {
      return SND_BadMediaHeader;
    }
    return SND_Success;
  }

  const uint8_t* media_;
  uint32_t size_;
  SndMediaHeader& header_;
  bool fmtSeen_ = false;
  bool cueSeen_ = false;
};

} // namespace

// The mask must name exactly as many speakers as there are channels, within its low 18 bits: mask
// 0x3 passes with 2 channels and fails with 1, and a mask of 0 always fails.
bool SndMediaHeader::HasPlayableLayout() const {
  constexpr uint32_t kMaxChannels = 6;
  constexpr uint32_t kMaskBits = 0x3FFFF;
  const uint32_t mask = ChannelMask();
  return SampleRate() != 0 && (mask & ~kMaskBits) == 0 && Channels() != 0 && Channels() <= kMaxChannels &&
         static_cast<uint32_t>(std::popcount(mask)) == Channels();
}

SNDRESULT ParseMediaHeader(const uint8_t* media, uint32_t size, SndMediaHeader& header) {
  if (media == nullptr || size == 0) {
    return SND_InvalidParameter;
  }
  // The list is cleared without being freed, so markers from an earlier parse into the same header
  // must have been taken over or freed by then.
  header.markers = {};
  header.hasVorb = false;
  header.loopStart = 0;
  header.loopEnd = 0;
  const SNDRESULT result = HeaderReader(media, size, header).Read();
  if (result != SND_Success) {
    header.markers.Free();
  }
  return result;
}
