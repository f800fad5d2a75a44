/*
 * Decodes the identification and set-up packets of a Vorbis stream bit by bit into plain records.
 * One reader passes by reference through the section parsers, so each must consume exactly its own
 * fields for the next to start at the right bit. A read past the end gives 0 and sets a lasting
 * failure flag, which lets the parsers read a run of fields and test once. When a parser returns
 * false, its record may be partly filled.
 */
#include "tools/vorbis/VorbisHeaderParser.h"

#include <cstring>

#include <ogg/ogg.h>

#include "sound/sources/vorbis/VorbisCodebook.h"

namespace tools {
namespace {

// A read past the end marks the reader failed; the caller checks once per record.
class Bits {
public:
  // The reader works on the caller's bytes in place, so the vector must outlive it.
  explicit Bits(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    oggpack_readinit(&pack_, const_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  uint32_t Read(int bits) {
    // Zero widths do occur, for instance a floor with rangeBits of 0, and take nothing from the
    // stream.
    if (bits == 0) {
      return 0;
    }
    const long v = oggpack_read(&pack_, bits);
    if (v < 0) {
      failed_ = true;
      return 0;
    }
    return static_cast<uint32_t>(v);
  }
  bool Failed() const { return failed_; }
  // Bits not yet read, so that a count can be checked before anything is sized from it.
  uint64_t Left() {
    const uint64_t read = static_cast<uint64_t>(oggpack_bits(&pack_));
    // The comparison keeps a position beyond the end from wrapping round to a huge remainder.
    return read < size_ * 8 ? size_ * 8 - read : 0;
  }

private:
  uint64_t size_ = 0;
  oggpack_buffer pack_{};
  bool failed_ = false;
};

// Consumes the type byte and the six letters, leaving the reader at the header's first field. A
// packet that is too short fails here as well, since its missing bytes read as 0 and do not match.
bool CheckHeader(Bits& b, uint32_t type) {
  if (b.Read(8) != type) {
    return false;
  }
  static const char kVorbis[] = "vorbis";
  for (int i = 0; i < 6; ++i) {
    if (b.Read(8) != static_cast<uint8_t>(kVorbis[i])) {
      return false;
    }
  }
  return true;
}

bool ParseBook(Bits& b, VorbisBookRecord& book, std::string& error) {
  if (b.Read(24) != 0x564342) {
    error = "bad codebook sync pattern";
    return false;
  }
  book.dimensions = b.Read(16);
  book.entries = b.Read(24);
  if (b.Failed() || book.entries == 0 || book.dimensions == 0) {
    error = "bad codebook header";
    return false;
  }
  book.lengths.assign(book.entries, 0);
  // A clear bit means one length per entry, stored minus one in 5 bits. With the sparse flag each
  // entry has a presence bit first, and absent entries keep the length 0 assigned above.
  if (b.Read(1) == 0) {
    const bool sparse = b.Read(1) != 0;
    for (uint32_t i = 0; i < book.entries; ++i) {
      if (!sparse || b.Read(1) != 0) {
        book.lengths[i] = static_cast<uint8_t>(b.Read(5) + 1);
      }
    }
  } else {
    // The ordered form gives a starting length and then how many entries have each successive
    // length. For five entries, a start of 2 and counts 3 and 2 give 2, 2, 2, 3, 3.
    uint32_t length = b.Read(5) + 1;
    uint32_t at = 0;
    // The failure test is needed for the loop to end: failed reads return a count of 0, which
    // would never move the position on.
    while (at < book.entries && !b.Failed()) {
      const uint32_t count = b.Read(static_cast<int>(SND::VorbisIlog(book.entries - at)));
      // Lengths are kept in a byte, and no codeword is longer than 32 bits.
      if (count > book.entries - at || (count > 0 && length > 32)) {
        error = "bad ordered codebook";
        return false;
      }
      for (uint32_t i = 0; i < count; ++i) {
        book.lengths[at + i] = static_cast<uint8_t>(length);
      }
      at += count;
      ++length;
    }
  }
  book.lookupType = b.Read(4);
  if (book.lookupType > 2) {
    error = "bad codebook lookup type";
    return false;
  }
  if (book.lookupType != 0) {
    book.minimum = b.Read(32);
    book.delta = b.Read(32);
    book.valueBits = b.Read(4) + 1;
    book.sequence = b.Read(1) != 0;
    // Type 1 stores one short list of values that all dimensions share, while type 2 stores a
    // value for each dimension of each entry. With 81 entries of 4 dimensions that is 3 values (3
    // to the 4th is 81) against 324.
    const uint64_t count = book.lookupType == 1 ? SND::VorbisMultiplicandCount(book.entries, book.dimensions)
                                                : uint64_t{book.entries} * book.dimensions;
    // A hostile count would otherwise wrap, or size a list of billions of values.
    if (b.Failed() || count * book.valueBits > b.Left()) {
      error = "codebook runs past the set-up header";
      return false;
    }
    book.multiplicands.resize(static_cast<size_t>(count));
    for (uint32_t i = 0; i < count && !b.Failed(); ++i) {
      book.multiplicands[i] = b.Read(static_cast<int>(book.valueBits));
    }
  }
  if (b.Failed()) {
    error = "codebook runs past the set-up header";
    return false;
  }
  return true;
}

bool ParseFloor(Bits& b, VorbisFloorRecord& floor, std::string& error) {
  const uint32_t type = b.Read(16);
  if (type == 0) {
    error = "floor type 0 cannot be carried";
    return false;
  }
  if (type != 1) {
    error = "bad floor type";
    return false;
  }
  const uint32_t partitions = b.Read(5);
  uint32_t classCount = 0;
  for (uint32_t i = 0; i < partitions; ++i) {
    floor.partitionClass.push_back(b.Read(4));
    // The header does not state the number of classes; it is the highest class used plus one.
    // Partitions of classes 0, 2, 1 give three.
    classCount = floor.partitionClass.back() + 1 > classCount ? floor.partitionClass.back() + 1 : classCount;
  }
  floor.classes.resize(classCount);
  for (auto& cls : floor.classes) {
    cls.dimensions = b.Read(3) + 1;
    cls.subclassBits = b.Read(2);
    if (cls.subclassBits > 0) {
      cls.masterBook = b.Read(8);
    }
    for (uint32_t k = 0; k < (1u << cls.subclassBits); ++k) {
      // Book numbers are stored plus one, so a stored 0 becomes -1, meaning no book. At most 3
      // subclass bits give at most 8 books, the size of the array.
      cls.subclassBooks[k] = static_cast<int32_t>(b.Read(8)) - 1;
    }
  }
  floor.multiplier = b.Read(2) + 1;
  floor.rangeBits = b.Read(4);
  // The posts come partition by partition, as many for each as its class has dimensions, so the
  // classes must have been read before.
  for (uint32_t i = 0; i < partitions; ++i) {
    for (uint32_t d = 0; d < floor.classes[floor.partitionClass[i]].dimensions; ++d) {
      floor.x.push_back(b.Read(static_cast<int>(floor.rangeBits)));
    }
  }
  if (b.Failed()) {
    error = "floor runs past the set-up header";
    return false;
  }
  return true;
}

bool ParseResidue(Bits& b, VorbisResidueRecord& residue, std::string& error) {
  residue.type = b.Read(16);
  if (residue.type > 2) {
    error = "bad residue type";
    return false;
  }
  residue.begin = b.Read(24);
  residue.end = b.Read(24);
  residue.partitionSize = b.Read(24) + 1;
  residue.classifications = b.Read(6) + 1;
  residue.classBook = b.Read(8);
  for (uint32_t c = 0; c < residue.classifications; ++c) {
    // The cascade is a mask of eight passes, low three bits first and the upper five only if a
    // flag is set. Low bits 5 and high bits 2 give 5 + 16 = 21, which is passes 0, 2 and 4.
    uint32_t bits = b.Read(3);
    if (b.Read(1) != 0) {
      bits |= b.Read(5) << 3;
    }
    residue.cascade.push_back(bits);
  }
  residue.books.assign(residue.classifications * 8, -1);
  // Book numbers follow only after all the cascades, hence a second loop, and exist only for the
  // mask bits that are set. Classification 2, pass 3 lands at index 19.
  for (uint32_t c = 0; c < residue.classifications; ++c) {
    for (uint32_t s = 0; s < 8; ++s) {
      if ((residue.cascade[c] & (1u << s)) != 0) {
        residue.books[c * 8 + s] = static_cast<int32_t>(b.Read(8));
      }
    }
  }
  if (b.Failed()) {
    error = "residue runs past the set-up header";
    return false;
  }
  return true;
}

bool ParseMapping(Bits& b, int32_t channels, VorbisMappingRecord& mapping, std::string& error) {
  if (b.Read(16) != 0) {
    error = "bad mapping type";
    return false;
  }
  mapping.submaps = b.Read(1) != 0 ? b.Read(4) + 1 : 1;
  if (b.Read(1) != 0) {
    const uint32_t steps = b.Read(8) + 1;
    // A channel number takes as many bits as the highest one needs: 1 bit for stereo.
    const int bits = static_cast<int>(SND::VorbisIlog(static_cast<uint32_t>(channels - 1)));
    for (uint32_t i = 0; i < steps; ++i) {
      const uint32_t magnitude = b.Read(bits);
      const uint32_t angle = b.Read(bits);
      mapping.coupling.emplace_back(magnitude, angle);
    }
  }
  if (b.Read(2) != 0) {
    error = "bad mapping reserved bits";
    return false;
  }
  // With a single submap the stream holds no channel assignment, and mux stays empty.
  if (mapping.submaps > 1) {
    for (int32_t c = 0; c < channels; ++c) {
      mapping.mux.push_back(b.Read(4));
    }
  }
  for (uint32_t s = 0; s < mapping.submaps; ++s) {
    // This byte is an unused time-domain placeholder in the Vorbis format, read only to reach the
    // floor number.
    b.Read(8);
    mapping.submapFloor.push_back(b.Read(8));
    mapping.submapResidue.push_back(b.Read(8));
  }
  if (b.Failed()) {
    error = "mapping runs past the set-up header";
    return false;
  }
  return true;
}

} // namespace

bool ParseVorbisIdHeader(const std::vector<uint8_t>& packet, VorbisIdHeader& id, std::string& error) {
  Bits b(packet);
  // The 32 bits after the signature are the format version, which must be 0.
  if (!CheckHeader(b, 1) || b.Read(32) != 0) {
    error = "not a Vorbis identification header";
    return false;
  }
  id.channels = static_cast<int32_t>(b.Read(8));
  id.rate = b.Read(32);
  // The maximum bitrate comes before the nominal one and the minimum after it; both are skipped.
  b.Read(32);
  id.bitrateNominal = static_cast<int32_t>(b.Read(32));
  b.Read(32);
  // Block sizes are held as exponents, so 8 means 256 samples and 11 means 2048.
  id.log2Short = static_cast<uint8_t>(b.Read(4));
  id.log2Long = static_cast<uint8_t>(b.Read(4));
  if (b.Failed() || id.channels == 0 || id.rate == 0) {
    error = "bad Vorbis identification header";
    return false;
  }
  return true;
}

// The channel count must come from the identification header, because the width of the coupling
// fields in the mappings depends on it.
bool ParseVorbisSetupHeader(const std::vector<uint8_t>& packet, int32_t channels, VorbisSetupHeader& setup,
                            std::string& error) {
  Bits b(packet);
  if (!CheckHeader(b, 5)) {
    error = "not a Vorbis set-up header";
    return false;
  }
  // Section counts are stored minus one, so each section has at least one record.
  setup.books.resize(b.Read(8) + 1);
  for (auto& book : setup.books) {
    if (!ParseBook(b, book, error)) {
      return false;
    }
  }
  const uint32_t times = b.Read(6) + 1;
  for (uint32_t i = 0; i < times; ++i) {
    if (b.Read(16) != 0) {
      error = "bad time-domain entry";
      return false;
    }
  }
  setup.floors.resize(b.Read(6) + 1);
  for (auto& floor : setup.floors) {
    if (!ParseFloor(b, floor, error)) {
      return false;
    }
  }
  setup.residues.resize(b.Read(6) + 1);
  for (auto& residue : setup.residues) {
    if (!ParseResidue(b, residue, error)) {
      return false;
    }
  }
  setup.mappings.resize(b.Read(6) + 1);
  for (auto& mapping : setup.mappings) {
    if (!ParseMapping(b, channels, mapping, error)) {
      return false;
    }
  }
  setup.modes.resize(b.Read(6) + 1);
  for (auto& mode : setup.modes) {
    mode.blockFlag = b.Read(1);
    // The window and transform types are read only to reach the mapping number.
    b.Read(16);
    b.Read(16);
    mode.mapping = b.Read(8);
  }
  // The mode loop does not test for failure itself, so this covers it, along with the framing bit
  // that must close the header.
  if (b.Failed() || b.Read(1) != 1) {
    error = "bad set-up header end";
    return false;
  }
  return true;
}

} // namespace tools
