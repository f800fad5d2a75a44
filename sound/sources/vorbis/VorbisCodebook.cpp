#include "sound/sources/vorbis/VorbisCodebook.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace SND {
namespace {

constexpr uint32_t kMaxCodewordLength = 32;
constexpr uint32_t kQuickLeaf = kVorbisQuickLeaf;
constexpr uint32_t kQuickShift = kVorbisQuickShift;

// Reads the codeword lengths of a packed book, calling `take(entry, length)` for each
// used entry (length 0 means unused and is not reported). False on a malformed list.
template <class Take> bool ReadLengths(VorbisBitReader& r, uint32_t entries, Take&& take) {
  const bool ordered = r.Read(1) != 0;
  if (!ordered) {
    const uint32_t lengthBits = r.Read(3);
    const bool sparse = r.Read(1) != 0;
    uint32_t i = 0;
    // The entries whose bits lie well before the end of the book read from a buffer, a
    // shift each rather than a load; the buffered reader loads up to 16 bytes ahead.
    if (r.bytesLeft >= 24) {
      const uint32_t entryBits = lengthBits + (sparse ? 1 : 0);
      const uint64_t safeBits = static_cast<uint64_t>(r.bytesLeft - 24) * 8;
      const uint32_t buffered = entryBits == 0 ? entries
                                               : static_cast<uint32_t>(std::min<uint64_t>(entries, safeBits / entryBits));
      VorbisBufferedBits b(r);
      for (; i < buffered; ++i) {
        if (sparse) {
          const uint32_t flag = b.Peek(1);
          b.Skip(1);
          if (flag == 0) {
            continue;
          }
        }
        const uint32_t length = b.Peek(lengthBits) + 1;
        b.Skip(lengthBits);
        if (length > kMaxCodewordLength) {
          return false;
        }
        take(i, length);
      }
      b.HandBack(r);
    }
    for (; i < entries; ++i) {
      if (sparse && r.Read(1) == 0) {
        continue;
      }
      const uint32_t length = r.Read(lengthBits) + 1;
      if (length > kMaxCodewordLength || r.Exhausted()) {
        return false;
      }
      take(i, length);
    }
    return !r.Exhausted();
  }
  uint32_t length = r.Read(5) + 1;
  uint32_t assigned = 0;
  while (assigned < entries) {
    const uint32_t count = r.Read(VorbisIlog(entries - assigned));
    if (r.Exhausted() || count > entries - assigned || (count > 0 && length > kMaxCodewordLength)) {
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      take(assigned + i, length);
    }
    assigned += count;
    ++length;
  }
  return true;
}

// The Vorbis float32 form, kept as a mantissa normalised to bit 30 and an exponent.
void UnpackFloat(uint32_t raw, int32_t& mantissa, int32_t& exponent) {
  uint32_t m = raw & 0x1FFFFFu;
  if (m == 0) {
    mantissa = 0;
    exponent = -9999;
    return;
  }
  int32_t e = static_cast<int32_t>((raw >> 21) & 0x3FFu) - 788;
  while ((m & 0x40000000u) == 0) {
    m <<= 1;
    --e;
  }
  mantissa = (raw & 0x80000000u) != 0 ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
  exponent = e;
}

int64_t ShiftBy(int64_t value, int32_t right) {
  if (right >= 0) {
    return right >= 63 ? (value < 0 ? -1 : 0) : value >> right;
  }
  const int32_t left = -right;
  if (left >= 32) {
    return value == 0 ? 0 : (value < 0 ? INT32_MIN : INT32_MAX);
  }
  return value * (int64_t{1} << left);
}

int32_t Saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// A multiplicand q as a fixed-point value.
int32_t ScaledValue(int64_t q, int64_t delta, const VorbisVectorScale& scale) {
  return Saturate(ShiftBy(q * delta, scale.deltaShift) + scale.minimum);
}

// Builds the decode tree in consecutive arena blocks, one node (two links) at a time.
class TreeBuilder {
public:
  explicit TreeBuilder(VorbisArena& arena) : arena_(arena) {}

  bool Start() { return NewNode() == 0; }

  // Codewords are inserted in entry order, and most share a long prefix with the one
  // before: the walk starts at the node where their two paths part, which the last
  // walk passed, rather than at the root. It meets the same links either way.
  bool Insert(uint32_t codeword, uint32_t length, uint32_t payload) {
    uint32_t start = 0;
    if (lastLength_ != 0) {
      const uint32_t shorter = std::min(length, lastLength_);
      const uint32_t differ = (codeword >> (length - shorter)) ^ (lastCodeword_ >> (lastLength_ - shorter));
      start = std::min(shorter - static_cast<uint32_t>(std::bit_width(differ)), shorter - 1);
    }
    lastCodeword_ = codeword;
    lastLength_ = length;
    uint32_t node = path_[start];
    uint32_t b = start;
    uint32_t link = 0;
    // Down the links that are there. One test ends the walk, whatever ends it: where
    // the walk goes next is as good as random, and one guess costs less than two.
    for (;; ++b) {
      path_[b] = node;
      link = tree_[node * 2 + ((codeword >> (length - 1 - b)) & 1u)];
      if (link == 0 || (link & kVorbisLeafBit) != 0 || b + 1 == length) {
        break;
      }
      node = link;
    }
    if (link != 0) {
      return false; // a shorter codeword is a prefix of this one, or this one of a longer one
    }
    // Past the first missing link the whole path is new: nothing there to look at.
    for (; b + 1 < length; ++b) {
      const int64_t child = NewNode();
      if (child < 0) {
        return false;
      }
      tree_[node * 2 + ((codeword >> (length - 1 - b)) & 1u)] = static_cast<uint32_t>(child);
      node = static_cast<uint32_t>(child);
      path_[b + 1] = node;
    }
    tree_[node * 2 + (codeword & 1u)] = kVorbisLeafBit | payload;
    return true;
  }

  uint32_t* Tree() const { return tree_; }

private:
  int64_t NewNode() {
    auto* pair = static_cast<uint32_t*>(arena_.Alloc(2 * sizeof(uint32_t)));
    if (pair == nullptr) {
      return -1;
    }
    if (tree_ == nullptr) {
      tree_ = pair;
    } else if (pair != tree_ + nodes_ * 2) {
      return -1; // the tree must stay one block
    }
    return nodes_++;
  }

  VorbisArena& arena_;
  uint32_t* tree_ = nullptr;
  uint32_t nodes_ = 0;
  // The last codeword inserted, and the node its walk was at at each depth.
  uint32_t lastCodeword_ = 0;
  uint32_t lastLength_ = 0;
  uint32_t path_[kMaxCodewordLength] = {};
};

// One bit less than the entry numbers take, within 5 to kVorbisQuickBits: books with
// few entries have few short codewords to resolve at once, so their table is smaller.
uint32_t QuickBits(const VorbisCodebook& book) {
  const uint32_t entryBits = VorbisIlog(static_cast<uint32_t>(book.usedEntries));
  const uint32_t bits =
      std::clamp(entryBits > 0 ? entryBits - 1 : 0u, 5u, static_cast<uint32_t>(kVorbisQuickBits));
  return std::min(bits, static_cast<uint32_t>(book.longestLength));
}

// Fills the table of every `bits`-bit prefix below `node`, reached after `depth` bits
// of `prefix`, as the tree walk would resolve it: a leaf fills every prefix that starts
// with its codeword, a node at the table's depth the one prefix that reaches it, and
// prefixes that leave the tree get 0. Every one of them is written.
void FillQuickTable(const uint32_t* tree, uint32_t bits, uint32_t* table, uint32_t node, uint32_t depth,
                    uint32_t prefix) {
  for (uint32_t bit = 0; bit < 2; ++bit) {
    const uint32_t at = node * 2 + bit;
    const uint32_t link = tree[at];
    const uint32_t reached = prefix | (bit << depth);
    if ((link & kVorbisLeafBit) != 0 || link == 0) {
      const uint32_t entry = link == 0 ? 0 : kQuickLeaf | (at << kQuickShift) | (depth + 1);
      for (uint32_t rest = 0; rest < (1u << (bits - depth - 1)); ++rest) {
        table[reached | (rest << (depth + 1))] = entry;
      }
    } else if (depth + 1 == bits) {
      table[reached] = link << kQuickShift;
    } else {
      FillQuickTable(tree, bits, table, link, depth + 1, reached);
    }
  }
}

bool BuildQuickTable(VorbisCodebook& book, VorbisArena& arena) {
  const uint32_t bits = QuickBits(book);
  auto* table = arena.AllocArray<uint32_t>(1u << bits);
  if (table == nullptr) {
    return false;
  }
  FillQuickTable(book.decodeTable, bits, table, 0, 0, 0);
  book.quickTable = table;
  book.quickBits = static_cast<int32_t>(bits);
  return true;
}

// Wide tables take every codeword the longest quick table would, whatever the book's
// entry count.
uint32_t WideBits(const VorbisCodebook& book) {
  return std::min(static_cast<uint32_t>(kVorbisQuickBits), static_cast<uint32_t>(book.longestLength));
}

} // namespace

uint32_t VorbisMultiplicandCount(uint32_t entries, uint32_t dimensions) {
  uint32_t v = 1;
  for (;;) {
    uint64_t power = 1;
    const uint64_t next = v + 1;
    for (uint32_t i = 0; i < dimensions && power <= entries; ++i) {
      power *= next;
    }
    if (power > entries) {
      return v;
    }
    ++v;
  }
}

bool VorbisUnpackCodebook(VorbisCodebook& book, const uint8_t* packed, uint32_t size, VorbisArena& arena) {
  book = VorbisCodebook{};
  VorbisBitReader r;
  r.Init(packed, static_cast<int32_t>(size));
  const uint32_t dimensions = r.Read(4);
  const uint32_t entries = r.Read(14);
  if (dimensions == 0 || entries == 0 || r.Exhausted()) {
    return false;
  }
  // Every entry's codeword length, 0 for an unused one, kept from this one read of the
  // list for the codeword assignment below. Entry counts take 14 bits.
  uint8_t lengths[1u << 14];
  std::memset(lengths, 0, entries);
  uint32_t used = 0;
  uint32_t longest = 0;
  if (!ReadLengths(r, entries, [&](uint32_t entry, uint32_t length) {
        lengths[entry] = static_cast<uint8_t>(length);
        ++used;
        longest = length > longest ? length : longest;
      })) {
    return false;
  }
  if (used == 0) {
    return false;
  }

  book.dimensions = static_cast<int32_t>(dimensions);
  book.entries = static_cast<int32_t>(entries);
  book.usedEntries = static_cast<int32_t>(used);
  book.longestLength = static_cast<int32_t>(longest);
  book.nodeWidth = sizeof(uint32_t);

  uint32_t multiplicandCount = 0;
  VorbisBitReader valuesAt;
  book.hasLookup = r.Read(1) != 0;
  if (book.hasLookup) {
    UnpackFloat(r.Read(32), book.minMantissa, book.minExponent);
    UnpackFloat(r.Read(32), book.deltaMantissa, book.deltaExponent);
    book.valueBits = static_cast<int32_t>(r.Read(4) + 1);
    r.Read(1); // sequence flag: not used by the engine's media
    book.deltaMantissa >>= book.valueBits;
    book.deltaExponent += book.valueBits;
    multiplicandCount = VorbisMultiplicandCount(entries, dimensions);
    valuesAt = r;
    r.Skip(multiplicandCount * static_cast<uint32_t>(book.valueBits));
    if (r.Exhausted()) {
      return false;
    }
    book.offsetBits = static_cast<int32_t>(VorbisIlog(multiplicandCount - 1));
    const uint32_t inLeaf = (dimensions * static_cast<uint32_t>(book.valueBits) + 8) / 8;
    const uint32_t asOffsets = (dimensions * static_cast<uint32_t>(book.offsetBits) + 8) / 8 +
                               (static_cast<uint32_t>(book.valueBits) + 7) / 8;
    if (inLeaf < 5 && inLeaf <= asOffsets) {
      book.decodeKind = VorbisDecodeKind::PackedValues;
      book.leafWidth = static_cast<int32_t>(inLeaf);
    } else {
      book.decodeKind = VorbisDecodeKind::PackedOffsets;
      book.leafWidth = static_cast<int32_t>((dimensions * static_cast<uint32_t>(book.offsetBits) + 8) / 8);
      if (dimensions * static_cast<uint32_t>(book.offsetBits) > 31) {
        return false;
      }
      VorbisBitReader vr = valuesAt;
      if (book.valueBits <= 8) {
        auto* list = arena.AllocArray<uint8_t>(multiplicandCount);
        if (list == nullptr) {
          return false;
        }
        for (uint32_t i = 0; i < multiplicandCount; ++i) {
          list[i] = static_cast<uint8_t>(vr.Read(static_cast<uint32_t>(book.valueBits)));
        }
        book.multiplicands = list;
      } else {
        auto* list = arena.AllocArray<uint16_t>(multiplicandCount);
        if (list == nullptr) {
          return false;
        }
        for (uint32_t i = 0; i < multiplicandCount; ++i) {
          list[i] = static_cast<uint16_t>(vr.Read(static_cast<uint32_t>(book.valueBits)));
        }
        book.multiplicands = list;
      }
    }
  } else {
    book.leafWidth = static_cast<int32_t>(VorbisIlog(entries) / 8 + 1);
  }

  // The payload of entry e's leaf: its multiplicand index in each dimension (its digits
  // in base multiplicandCount, the highest ones past the dimensions dropped), each as a
  // packed value or as the index itself. Entries are asked for in increasing order,
  // mostly one apart, so the digits follow from the last entry's by a carry, and only
  // the fields of the digits that changed are read again, instead of a division and a
  // read for every dimension of every entry.
  const uint32_t fieldBits = book.decodeKind == VorbisDecodeKind::PackedValues
                                 ? static_cast<uint32_t>(book.valueBits)
                                 : static_cast<uint32_t>(book.offsetBits);
  // The packed values read once, in order, for the books that have few of them.
  uint32_t values[kVorbisMaxResidueValues];
  uint32_t valuesRead = 0;
  if (book.decodeKind == VorbisDecodeKind::PackedValues) {
    VorbisBitReader vr = valuesAt;
    valuesRead = std::min(multiplicandCount, kVorbisMaxResidueValues);
    for (uint32_t i = 0; i < valuesRead; ++i) {
      values[i] = vr.Read(fieldBits);
    }
  }
  auto fieldOf = [&](uint32_t index) -> uint32_t {
    if (book.decodeKind != VorbisDecodeKind::PackedValues) {
      return index;
    }
    if (index < valuesRead) {
      return values[index];
    }
    VorbisBitReader vr = valuesAt;
    vr.Skip(index * fieldBits);
    return vr.Read(fieldBits);
  };
  uint32_t digits[kVorbisMaxDimensions] = {};
  uint32_t fields[kVorbisMaxDimensions] = {};
  uint32_t payload = 0;
  uint32_t digitsOf = 0;
  bool digitsSet = false;
  auto payloadOf = [&](uint32_t entry) -> uint32_t {
    if (book.decodeKind == VorbisDecodeKind::EntryNumber) {
      return entry;
    }
    uint32_t changed = 0; // digits below this changed
    if (digitsSet && entry == digitsOf + 1) {
      while (changed < dimensions) {
        const uint32_t digit = digits[changed] + 1;
        const bool carry = digit == multiplicandCount;
        digits[changed] = carry ? 0 : digit;
        ++changed;
        if (!carry) {
          break;
        }
      }
    } else {
      uint32_t rest = entry;
      for (uint32_t j = 0; j < dimensions; ++j) {
        digits[j] = rest % multiplicandCount;
        rest /= multiplicandCount;
      }
      changed = dimensions;
    }
    digitsOf = entry;
    digitsSet = true;
    for (uint32_t j = 0; j < changed; ++j) {
      const uint32_t field = fieldOf(digits[j]);
      payload ^= (fields[j] ^ field) << (j * fieldBits);
      fields[j] = field;
    }
    return payload;
  };

  TreeBuilder tree(arena);
  if (!tree.Start()) {
    return false;
  }
  if (used == 1) {
    // A single codeword: either bit decodes it.
    const uint32_t only = static_cast<uint32_t>(std::find_if(lengths, lengths + entries, [](uint8_t l) { return l != 0; }) - lengths);
    tree.Tree()[0] = tree.Tree()[1] = kVorbisLeafBit | payloadOf(only);
  } else {
    // Canonical codeword assignment: in entry order, each the lowest free codeword of its length.
    uint32_t marker[kMaxCodewordLength + 1] = {};
    for (uint32_t entry = 0; entry < entries; ++entry) {
      const uint32_t length = lengths[entry];
      if (length == 0) {
        continue;
      }
      uint32_t code = marker[length];
      if (length < 32 && (code >> length) != 0) {
        return false; // over-full code
      }
      const uint32_t assigned = code;
      for (uint32_t j = length; j > 0; --j) {
        if ((marker[j] & 1u) != 0) {
          marker[j] = j == 1 ? marker[1] + 1 : marker[j - 1] << 1;
          break;
        }
        ++marker[j];
      }
      // Markers past the book's longest length are never assigned from, and none below
      // reads them: they need not be kept.
      for (uint32_t j = length + 1; j <= longest; ++j) {
        if ((marker[j] >> 1) != code) {
          break;
        }
        code = marker[j];
        marker[j] = marker[j - 1] << 1;
      }
      if (!tree.Insert(assigned, length, payloadOf(entry))) {
        return false;
      }
    }
  }
  book.decodeTable = tree.Tree();
  if (!BuildQuickTable(book, arena)) {
    return false;
  }
  if (book.hasLookup) {
    const uint32_t distinct = book.decodeKind == VorbisDecodeKind::PackedValues
                                  ? (book.valueBits < 16 ? 1u << book.valueBits : UINT32_MAX)
                                  : multiplicandCount;
    if (distinct <= kVorbisMaxResidueValues) {
      auto* values = arena.AllocArray<int32_t>(distinct);
      if (values == nullptr) {
        return false;
      }
      const VorbisVectorScale scale = VorbisVectorScaleOf(book, kVorbisResiduePoint);
      for (uint32_t i = 0; i < distinct; ++i) {
        int64_t q = i;
        if (book.decodeKind == VorbisDecodeKind::PackedOffsets) {
          q = book.valueBits <= 8 ? static_cast<const uint8_t*>(book.multiplicands)[i]
                                  : static_cast<const uint16_t*>(book.multiplicands)[i];
        }
        values[i] = ScaledValue(q, book.deltaMantissa, scale);
      }
      book.residueValues = values;
    }
  }
  return true;
}

VorbisVectorScale VorbisVectorScaleOf(const VorbisCodebook& book, int32_t point) {
  VorbisVectorScale scale;
  scale.minimum = ShiftBy(book.minMantissa, point - book.minExponent);
  scale.deltaShift = point - book.deltaExponent;
  scale.values = point == kVorbisResiduePoint ? book.residueValues : nullptr;
  return scale;
}

bool VorbisDecodeScaledVector(const VorbisCodebook& book, const VorbisVectorScale& scale,
                              VorbisBitReader& reader, int32_t* out) {
  if (book.decodeKind == VorbisDecodeKind::EntryNumber) {
    return false;
  }
  const int32_t leaf = VorbisDecodeEntry(book, reader);
  if (leaf < 0) {
    return false;
  }
  const uint32_t payload = static_cast<uint32_t>(leaf);
  const int32_t dimensions = book.dimensions;
  if (scale.values != nullptr) {
    const uint32_t bits = static_cast<uint32_t>(
        book.decodeKind == VorbisDecodeKind::PackedValues ? book.valueBits : book.offsetBits);
    const uint32_t mask = bits == 0 ? 0 : (1u << bits) - 1;
    for (int32_t j = 0; j < dimensions; ++j) {
      out[j] = scale.values[(payload >> (static_cast<uint32_t>(j) * bits)) & mask];
    }
    return true;
  }
  const int64_t delta = book.deltaMantissa;
  if (book.decodeKind == VorbisDecodeKind::PackedValues) {
    const uint32_t bits = static_cast<uint32_t>(book.valueBits);
    const uint32_t mask = (1u << bits) - 1;
    for (int32_t j = 0; j < dimensions; ++j) {
      const int64_t q = (payload >> (static_cast<uint32_t>(j) * bits)) & mask;
      out[j] = ScaledValue(q, delta, scale);
    }
    return true;
  }
  const uint32_t bits = static_cast<uint32_t>(book.offsetBits);
  const uint32_t mask = bits == 0 ? 0 : (1u << bits) - 1;
  if (book.valueBits <= 8) {
    const auto* list = static_cast<const uint8_t*>(book.multiplicands);
    for (int32_t j = 0; j < dimensions; ++j) {
      const int64_t q = list[(payload >> (static_cast<uint32_t>(j) * bits)) & mask];
      out[j] = ScaledValue(q, delta, scale);
    }
    return true;
  }
  const auto* list = static_cast<const uint16_t*>(book.multiplicands);
  for (int32_t j = 0; j < dimensions; ++j) {
    const int64_t q = list[(payload >> (static_cast<uint32_t>(j) * bits)) & mask];
    out[j] = ScaledValue(q, delta, scale);
  }
  return true;
}

bool VorbisDecodeVector(const VorbisCodebook& book, VorbisBitReader& reader, int32_t point, int32_t* out) {
  return VorbisDecodeScaledVector(book, VorbisVectorScaleOf(book, point), reader, out);
}

uint32_t VorbisWideTableBytes(const VorbisCodebook& book) {
  if (book.quickTable == nullptr || book.decodeTable == nullptr ||
      static_cast<uint32_t>(book.quickBits) >= WideBits(book)) {
    return 0;
  }
  return static_cast<uint32_t>(sizeof(uint32_t)) << WideBits(book);
}

void VorbisWidenQuickTable(VorbisCodebook& book, uint32_t* table) {
  const uint32_t bits = WideBits(book);
  // The book's own table has resolved the first quick bits already: what it holds for
  // a prefix holds for every longer one that starts with it, and only the prefixes it
  // leaves at a node need the tree below that node.
  const uint32_t narrowBits = static_cast<uint32_t>(book.quickBits);
  if (narrowBits >= bits) {
    FillQuickTable(book.decodeTable, bits, table, 0, 0, 0);
    book.quickTable = table;
    book.quickBits = static_cast<int32_t>(bits);
    return;
  }
  const uint32_t narrowMask = (1u << narrowBits) - 1;
  const uint32_t* narrow = book.quickTable;
  for (uint32_t at = 0; at < (1u << bits); at += narrowMask + 1) {
    std::memcpy(table + at, narrow, sizeof(uint32_t) << narrowBits);
  }
  for (uint32_t prefix = 0; prefix <= narrowMask; ++prefix) {
    const uint32_t entry = narrow[prefix];
    if (entry != 0 && (entry & kQuickLeaf) == 0) {
      FillQuickTable(book.decodeTable, bits, table, entry >> kQuickShift, narrowBits, prefix);
    }
  }
  book.quickTable = table;
  book.quickBits = static_cast<int32_t>(bits);
}

} // namespace SND
