/*
 * Re-encodes a parsed codebook as a compact bit string: dimensions, entry count, codeword lengths,
 * a lookup flag and, if that is set, the quantised values. PackVorbisCodebook first refuses what
 * the narrower fields cannot hold, then writes the whole book once in each length form that fits
 * and keeps the shorter result.
 */
#include "tools/vorbis/VorbisCodebookPacker.h"

#include "sound/sources/vorbis/VorbisBitReader.h"
#include "tools/vorbis/BitWriter.h"

namespace tools {
namespace {

// The ordered form stores the first length and then one count for each successive length, so
// lengths 1, 3, 3, 3, 3 become a start of 1 and counts 1, 0, 4. It needs non-zero lengths that do
// not decrease, because the rising counter would pass over a smaller one.
void WriteLengths(BitWriter& w, const VorbisBookRecord& book, bool ordered) {
  const uint32_t entries = book.entries;
  w.Write(ordered ? 1 : 0, 1);
  if (ordered) {
    uint32_t length = book.lengths[0];
    w.Write(length - 1, 5);
    uint32_t at = 0;
    while (at < entries) {
      uint32_t count = 0;
      while (at + count < entries && book.lengths[at + count] == length) {
        ++count;
      }
      w.Write(count, SND::VorbisIlog(entries - at));
      at += count;
      ++length;
    }
    return;
  }
  uint32_t longest = 0;
  bool sparse = false;
  for (const uint8_t l : book.lengths) {
    longest = l > longest ? l : longest;
    sparse = sparse || l == 0;
  }
  // Lengths are stored minus one in the width the longest needs: a longest of 8 is stored as 7, in
  // 3 bits.
  const uint32_t lengthBits = SND::VorbisIlog(longest - 1);
  w.Write(lengthBits, 3);
  w.Write(sparse ? 1 : 0, 1);
  for (const uint8_t l : book.lengths) {
    if (sparse) {
      w.Write(l != 0 ? 1 : 0, 1);
      if (l == 0) {
        continue;
      }
    }
    w.Write(l - 1u, lengthBits);
  }
}

} // namespace

bool PackVorbisCodebook(const VorbisBookRecord& book, std::vector<uint8_t>& packed, std::string& error) {
  if (book.dimensions == 0 || book.dimensions > 15) {
    error = "codebook dimensions outside 1..15";
    return false;
  }
  if (book.entries == 0 || book.entries > 16383) {
    error = "codebook entries outside 1..16383";
    return false;
  }
  if (book.lookupType == 2) {
    error = "codebook lookup type 2 cannot be carried";
    return false;
  }
  if (book.lookupType == 1 && book.sequence) {
    error = "codebook with a sequence flag cannot be carried";
    return false;
  }
  bool ordered = true;
  for (size_t i = 0; i < book.lengths.size(); ++i) {
    if (book.lengths[i] == 0 || book.lengths[i] > 32 || (i > 0 && book.lengths[i] < book.lengths[i - 1])) {
      ordered = false;
    }
    if (book.lengths[i] > 32) {
      error = "codeword longer than 32 bits";
      return false;
    }
  }
  // Take whichever length form is shorter; the ordered form only fits non-decreasing lengths.
  BitWriter best;
  // Pass 0 writes the ordered form and is left out when the lengths rule it out; pass 1 writes the
  // entry-by-entry form. On a tie the ordered form stays.
  for (int pass = ordered ? 0 : 1; pass < 2; ++pass) {
    BitWriter w;
    w.Write(book.dimensions, 4);
    w.Write(book.entries, 14);
    WriteLengths(w, book, pass == 0);
    // One bit is enough, since type 2 was refused above.
    w.Write(book.lookupType, 1);
    if (book.lookupType == 1) {
      w.Write(book.minimum, 32);
      w.Write(book.delta, 32);
      w.Write(book.valueBits - 1, 4);
      w.Write(0, 1);
      for (const uint32_t m : book.multiplicands) {
        w.Write(m, book.valueBits);
      }
    }
    if (best.Bytes().empty() || w.BitCount() < best.BitCount()) {
      best = w;
    }
  }
  packed = best.Bytes();
  return true;
}

} // namespace tools
