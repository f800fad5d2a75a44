#pragma once
// One codebook of a decoded set-up: its decode tree and, for vector books, the
// values its entries stand for. Unpacked from the packed form of the static table.

#include <cstdint>

#include "sound/sources/vorbis/VorbisArena.h"
#include "sound/sources/vorbis/VorbisBitReader.h"

namespace SND {

enum class VorbisDecodeKind : int32_t {
  EntryNumber = 0,   // the leaf holds the entry number
  PackedValues = 1,  // the leaf holds the multiplicands themselves, value bits each
  PackedOffsets = 2, // the leaf holds offsets into the multiplicand list
};

// A link of the decode tree with this bit set is a leaf; its low bits are the payload.
inline constexpr uint32_t kVorbisLeafBit = 0x80000000u;
inline constexpr int32_t kVorbisMaxDimensions = 15;
// Codewords up to a book's quick bits resolve with one look-up in its quick table;
// longer ones go on down the tree from where the table leaves them. Quick bits are at
// most this many and at most the longest length; books of few entries take fewer
// (down to 5). The table takes 4 << quick bits bytes of the set-up's arena.
inline constexpr int32_t kVorbisQuickBits = 8;
// A quick-table entry: the leaf flag, the position of the leaf's link in the tree
// from bit kVorbisQuickShift up, and the codeword's length below it. Without the flag,
// the entry holds the node to go on from (never 0, the root) in the same place. Tree
// positions stay below 2^20 (at most 16383 codewords of at most 32 bits), so both fit.
inline constexpr uint32_t kVorbisQuickLeaf = 0x80000000u;
inline constexpr uint32_t kVorbisQuickShift = 6;
inline constexpr uint32_t kVorbisQuickLengthMask = (1u << kVorbisQuickShift) - 1;
// Residue vectors are decoded in fixed point with 8 fraction bits.
inline constexpr int32_t kVorbisResiduePoint = -8;
// A vector book keeps its values at the residue point worked out beforehand when it
// has at most this many distinct ones (multiplicands, or packed values).
inline constexpr uint32_t kVorbisMaxResidueValues = 256;

struct VorbisCodebook {
  int32_t dimensions = 0;
  int32_t entries = 0;
  int32_t usedEntries = 0;
  int32_t longestLength = 0;
  const uint32_t* decodeTable = nullptr; // pairs of child links, node 0 first
  // Indexed by the next quickBits bits of the packet: a leaf's link position and
  // length, or the node the walk reaches after quickBits bits, or 0 for no codeword.
  const uint32_t* quickTable = nullptr;
  int32_t quickBits = 0; // never above the longest length
  int32_t nodeWidth = 0; // bytes per link
  int32_t leafWidth = 0; // bytes of payload a leaf carries
  VorbisDecodeKind decodeKind = VorbisDecodeKind::EntryNumber;
  int32_t minMantissa = 0;
  int32_t minExponent = 0;
  int32_t deltaMantissa = 0;
  int32_t deltaExponent = 0;
  int32_t valueBits = 0;
  int32_t offsetBits = 0;              // bits per packed column offset
  const void* multiplicands = nullptr; // u8 when value bits <= 8, else u16; kind 2 only
  // The fixed-point value at the residue point of each packed value (kind 1) or each
  // multiplicand (kind 2); null when the book has too many of them.
  const int32_t* residueValues = nullptr;
  bool hasLookup = false;
};

// The multiplicands of a book whose entries index a lattice: the largest v with
// v^dimensions <= entries.
uint32_t VorbisMultiplicandCount(uint32_t entries, uint32_t dimensions);

// Unpacks one packed codebook into `book`, carving its tables from the arena.
// False for a malformed book (bad lengths, an over-full code, a read past the end)
// or when the arena is exhausted.
[[nodiscard]] bool VorbisUnpackCodebook(VorbisCodebook& book, const uint8_t* packed, uint32_t size,
                                        VorbisArena& arena);

// The bytes of a wider quick table for the book, one that resolves every codeword of
// up to kVorbisQuickBits bits in one look-up; 0 when its own table already does. A book's
// own table is sized by its entry count, so that the set-up fits the arena size its
// media declare; the wider ones live outside that arena, wherever the set-up's owner
// finds room for them.
uint32_t VorbisWideTableBytes(const VorbisCodebook& book);
// Builds the wider table into `table` (VorbisWideTableBytes of room) and points the
// book at it. Codewords decode exactly as before.
void VorbisWidenQuickTable(VorbisCodebook& book, uint32_t* table);

// The raw leaf payload of the next codeword, or -1 when the codeword is not in the
// tree or runs past the end of the packet. Inline: the residue decode calls it for
// every vector it reads. Any reader with Peek, Skip and Exhausted as VorbisBitReader
// has them will do.
template <class Reader> inline int32_t VorbisDecodeEntryFrom(const VorbisCodebook& book, Reader& reader) {
  const uint32_t* quick = book.quickTable;
  if (quick == nullptr) {
    return -1;
  }
  const uint32_t bits = reader.Peek(static_cast<uint32_t>(book.longestLength));
  const uint32_t entry = quick[bits & ((1u << book.quickBits) - 1)];
  const uint32_t* tree = book.decodeTable;
  if ((entry & kVorbisQuickLeaf) != 0) {
    reader.Skip(entry & kVorbisQuickLengthMask);
    if (reader.Exhausted()) {
      return -1;
    }
    return static_cast<int32_t>(tree[(entry & ~kVorbisQuickLeaf) >> kVorbisQuickShift] & ~kVorbisLeafBit);
  }
  if (entry == 0) {
    return -1;
  }
  uint32_t node = entry >> kVorbisQuickShift;
  for (int32_t depth = book.quickBits; depth < book.longestLength; ++depth) {
    const uint32_t link = tree[node * 2 + ((bits >> depth) & 1u)];
    if ((link & kVorbisLeafBit) != 0) {
      reader.Skip(static_cast<uint32_t>(depth) + 1);
      if (reader.Exhausted()) {
        return -1;
      }
      return static_cast<int32_t>(link & ~kVorbisLeafBit);
    }
    if (link == 0) {
      return -1;
    }
    node = link;
  }
  return -1;
}

inline int32_t VorbisDecodeEntry(const VorbisCodebook& book, VorbisBitReader& reader) {
  return VorbisDecodeEntryFrom(book, reader);
}

// An entry number for floor and residue classification: -1 unless the book decodes
// entry numbers.
inline int32_t VorbisDecodeScalar(const VorbisCodebook& book, VorbisBitReader& reader) {
  if (book.decodeKind != VorbisDecodeKind::EntryNumber) {
    return -1;
  }
  return VorbisDecodeEntry(book, reader);
}

// Decodes one vector of `dimensions` values in fixed point (value x 2^-point) into
// `out`. False when the book has no values or the decode failed.
[[nodiscard]] bool VorbisDecodeVector(const VorbisCodebook& book, VorbisBitReader& reader, int32_t point,
                                      int32_t* out);

// What turns a book's multiplicands into fixed-point values at one point, worked out
// once for a run of vectors from the same book.
struct VorbisVectorScale {
  int64_t minimum = 0;
  int32_t deltaShift = 0;
  const int32_t* values = nullptr; // the book's residue values when they apply
};
VorbisVectorScale VorbisVectorScaleOf(const VorbisCodebook& book, int32_t point);

// VorbisDecodeVector with the scale worked out beforehand.
[[nodiscard]] bool VorbisDecodeScaledVector(const VorbisCodebook& book, const VorbisVectorScale& scale,
                                            VorbisBitReader& reader, int32_t* out);

} // namespace SND
