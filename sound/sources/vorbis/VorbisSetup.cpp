/*
 * Turns a stream's set-up packet into the tables that synthesis reads, all carved from the
 * caller's arena. VorbisSetupInit comes first and makes the record with its two block sizes;
 * VorbisUnpackSetup then reads codebooks, floors, residues, mappings and modes with one bit
 * reader, in that order, because each section names entries of earlier ones and is checked against
 * their counts. A refusal at any point ends the unpacking, and nothing here hands carved memory
 * back to the arena. Once the books exist, VorbisWideTablesBytes tells how much memory their wider
 * lookup tables need and VorbisWidenQuickTables fills it.
 */
#include "sound/sources/vorbis/VorbisSetup.h"

#include "sound/sources/vorbis/VorbisCodebookTable.h"

namespace SND {
namespace {

// The synthesis has windows for these block sizes only.
constexpr uint8_t kLog2SmallestBlock = 8; // 256
constexpr uint8_t kLog2LargestBlock = 12; // 4096

// The packet holds only a 10-bit id for each book; the packed book itself comes from the built-in
// table. The count is stored less one, so there are 1 to 256 books.
bool UnpackCodebooks(VorbisCodecSetup& setup, VorbisBitReader& r, VorbisArena& arena) {
  const uint32_t count = r.Read(8) + 1;
  auto* books = arena.AllocArray<VorbisCodebook>(count);
  if (books == nullptr) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = r.Read(10);
    const uint8_t* packed = nullptr;
    uint32_t size = 0;
    // The reader is tested before the lookup so that an id read past the packet's end never
    // selects a book.
    if (r.Exhausted() || !VorbisGetPackedCodebook(id, packed, size) ||
        !VorbisUnpackCodebook(books[i], packed, size, arena)) {
      return false;
    }
  }
  // Stored before the rest of the packet is read, so a refusal in a later section leaves the
  // codebooks set and the other sections as they were.
  setup.codebookCount = static_cast<int32_t>(count);
  setup.codebooks = books;
  return true;
}

bool UnpackFloor(VorbisFloor& floor, VorbisBitReader& r, VorbisArena& arena, uint32_t books) {
  const uint32_t partitions = r.Read(5);
  uint8_t partitionClass[32] = {};
  uint32_t classCount = 0;
  for (uint32_t i = 0; i < partitions; ++i) {
    partitionClass[i] = static_cast<uint8_t>(r.Read(4));
    // One more than the highest class named, not the number of different classes: partitions of
    // classes 0, 2 and 2 give 3, and class 1 is still read from the packet below.
    classCount = partitionClass[i] + 1u > classCount ? partitionClass[i] + 1u : classCount;
  }
  // With no partitions both arrays still take one element, so the arena is never asked for an
  // empty one.
  auto* classes = arena.AllocArray<VorbisFloorClass>(classCount > 0 ? classCount : 1);
  auto* partitionList = arena.AllocArray<uint8_t>(partitions > 0 ? partitions : 1);
  if (classes == nullptr || partitionList == nullptr) {
    return false;
  }
  for (uint32_t i = 0; i < partitions; ++i) {
    partitionList[i] = partitionClass[i];
  }
  for (uint32_t c = 0; c < classCount; ++c) {
    VorbisFloorClass& cls = classes[c];
    cls.dimensions = static_cast<uint8_t>(r.Read(3) + 1);
    cls.subclassBits = static_cast<uint8_t>(r.Read(2));
    cls.masterBook = 0;
    if (cls.subclassBits > 0) {
      cls.masterBook = static_cast<uint8_t>(r.Read(8));
      if (cls.masterBook >= books) {
        return false;
      }
    }
    for (uint32_t k = 0; k < 8; ++k) {
      cls.subclassBooks[k] = kVorbisNoBook;
    }
    // A subclass book is stored plus one, with 0 for none: 5 names book 4, and 0 leaves the
    // kVorbisNoBook set above. With 2 subclass bits, four entries are read and the other four keep
    // that mark.
    for (uint32_t k = 0; k < (1u << cls.subclassBits); ++k) {
      const uint32_t stored = r.Read(8);
      if (stored == 0) {
        continue;
      }
      if (stored - 1 >= books) {
        return false;
      }
      cls.subclassBooks[k] = static_cast<uint8_t>(stored - 1);
    }
    if (r.Exhausted()) {
      return false;
    }
  }
  floor.multiplier = static_cast<int32_t>(r.Read(2) + 1);
  const uint32_t rangeBits = r.Read(4);
  // Starts at 2 for the two end posts, which the packet does not list; each partition then adds as
  // many posts as its class has dimensions.
  uint32_t posts = 2;
  for (uint32_t i = 0; i < partitions; ++i) {
    posts += classes[partitionList[i]].dimensions;
  }
  // Tested before the post arrays are carved. The limit also keeps post indices small enough for
  // the uint8_t order and neighbour tables.
  if (posts > static_cast<uint32_t>(kVorbisMaxFloorPosts)) {
    return false;
  }
  auto* x = arena.AllocArray<uint16_t>(posts);
  auto* order = arena.AllocArray<uint8_t>(posts);
  auto* low = arena.AllocArray<uint8_t>(posts);
  auto* high = arena.AllocArray<uint8_t>(posts);
  if (x == nullptr || order == nullptr || low == nullptr || high == nullptr) {
    return false;
  }
  x[0] = 0;
  // At most 15 range bits, so the largest value, 32768, fits 16 bits. Every listed post is below
  // it: with 7 bits the end is 128 and posts run from 0 to 127. A listed 0 repeats the first post
  // and is refused after the sort.
  x[1] = static_cast<uint16_t>(1u << rangeBits);
  uint32_t next = 2;
  for (uint32_t i = 0; i < partitions; ++i) {
    for (uint32_t d = 0; d < classes[partitionList[i]].dimensions; ++d) {
      const uint32_t value = r.Read(rangeBits);
      if (value >= (1u << rangeBits) || r.Exhausted()) {
        return false;
      }
      x[next++] = static_cast<uint16_t>(value);
    }
  }
  if (r.Exhausted()) {
    return false;
  }
  // Stable insertion sort: at most 65 posts.
  for (uint32_t i = 0; i < posts; ++i) {
    order[i] = static_cast<uint8_t>(i);
  }
  for (uint32_t i = 1; i < posts; ++i) {
    const uint8_t item = order[i];
    uint32_t j = i;
    while (j > 0 && x[order[j - 1]] > x[item]) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = item;
  }
  // Two posts at one X would make a line of zero width.
  for (uint32_t i = 1; i < posts; ++i) {
    if (x[order[i]] == x[order[i - 1]]) {
      return false;
    }
  }
  // Finds for each listed post the nearest X on either side among the posts before it in packet
  // order, not in sorted order. The end posts are valid starting choices because they enclose all
  // others. For X of 0, 128, 64, 32, 96, post 4 (96) gets low 2 (64) and high 1 (128). Entries 0
  // and 1 of both tables are not written.
  for (uint32_t i = 2; i < posts; ++i) {
    uint32_t lo = 0;
    uint32_t hi = 1;
    for (uint32_t j = 0; j < i; ++j) {
      if (x[j] < x[i] && x[j] > x[lo]) {
        lo = j;
      }
      if (x[j] > x[i] && x[j] < x[hi]) {
        hi = j;
      }
    }
    low[i] = static_cast<uint8_t>(lo);
    high[i] = static_cast<uint8_t>(hi);
  }
  floor.classes = classes;
  floor.partitionClass = partitionList;
  floor.x = x;
  floor.xOrder = order;
  floor.lowNeighbour = low;
  floor.highNeighbour = high;
  floor.partitions = static_cast<int32_t>(partitions);
  floor.posts = static_cast<int32_t>(posts);
  return true;
}

bool UnpackResidue(VorbisResidue& residue, VorbisBitReader& r, VorbisArena& arena, uint32_t books) {
  residue.type = r.Read(2);
  residue.begin = r.Read(24);
  residue.end = r.Read(24);
  residue.partitionSize = r.Read(24) + 1;
  residue.classifications = static_cast<uint8_t>(r.Read(6) + 1);
  residue.classBook = static_cast<uint8_t>(r.Read(8));
  if (residue.type > 2 || residue.classBook >= books || r.Exhausted()) {
    return false;
  }
  auto* cascade = arena.AllocArray<uint8_t>(residue.classifications);
  auto* stageBooks = arena.AllocArray<uint8_t>(residue.classifications * 8u);
  if (cascade == nullptr || stageBooks == nullptr) {
    return false;
  }
  for (uint32_t c = 0; c < residue.classifications; ++c) {
    uint32_t bits = r.Read(3);
    // The low three stage bits are always present, the upper five only after a set flag. Low bits
    // 5, flag 1 and upper bits 2 give 5 + 16 = 21, which is stages 0, 2 and 4.
    if (r.Read(1) != 0) {
      bits |= r.Read(5) << 3;
    }
    cascade[c] = static_cast<uint8_t>(bits);
  }
  // A second pass is needed because the packet lists the stage bits of all classes before the
  // first book number.
  uint32_t stages = 0;
  for (uint32_t c = 0; c < residue.classifications; ++c) {
    for (uint32_t s = 0; s < 8; ++s) {
      uint8_t book = kVorbisNoBook;
      if ((cascade[c] & (1u << s)) != 0) {
        const uint32_t stored = r.Read(8);
        // 255 marks an unused stage, so with all 256 books the last one cannot be named.
        if (stored >= books || stored == kVorbisNoBook) {
          return false;
        }
        book = static_cast<uint8_t>(stored);
        // The highest stage used by any class plus one, gaps included: a cascade of 21 alone gives
        // 5, with stages 1 and 3 marked as having no book.
        stages = s + 1 > stages ? s + 1 : stages;
      }
      // Each class owns a row of eight entries, whatever number of stages it uses.
      stageBooks[c * 8 + s] = book;
    }
  }
  if (r.Exhausted()) {
    return false;
  }
  residue.cascade = cascade;
  residue.books = stageBooks;
  residue.stages = static_cast<uint8_t>(stages);
  return true;
}

// Channels, floors and residues are the counts that the indices read here must stay below.
bool UnpackMapping(VorbisMapping& mapping, VorbisBitReader& r, VorbisArena& arena, uint32_t channels,
                   uint32_t floors, uint32_t residues) {
  mapping.submapCount = r.Read(1) != 0 ? static_cast<int32_t>(r.Read(4) + 1) : 1;
  mapping.couplingSteps = 0;
  mapping.coupling = nullptr;
  if (r.Read(1) != 0) {
    const uint32_t steps = r.Read(8) + 1;
    auto* pairs = arena.AllocArray<VorbisCouplingStep>(steps);
    if (pairs == nullptr) {
      return false;
    }
    // The field is just wide enough for the highest channel number, yet can hold more: six
    // channels take 3 bits, which reach 7, hence the range test below. With one channel no two
    // different channels exist, so any coupling is refused.
    const uint32_t bits = VorbisIlog(channels - 1);
    for (uint32_t i = 0; i < steps; ++i) {
      const uint32_t magnitude = r.Read(bits);
      const uint32_t angle = r.Read(bits);
      if (magnitude == angle || magnitude >= channels || angle >= channels) {
        return false;
      }
      pairs[i] = {static_cast<uint8_t>(magnitude), static_cast<uint8_t>(angle)};
    }
    mapping.couplingSteps = static_cast<int32_t>(steps);
    mapping.coupling = pairs;
  }
  // Two reserved bits that must be zero.
  if (r.Read(2) != 0) {
    return false;
  }
  // A single submap serves all channels, so no table is read for it and the pointer stays null.
  mapping.channelMux = nullptr;
  if (mapping.submapCount > 1) {
    auto* mux = arena.AllocArray<uint8_t>(channels);
    if (mux == nullptr) {
      return false;
    }
    for (uint32_t c = 0; c < channels; ++c) {
      mux[c] = static_cast<uint8_t>(r.Read(4));
      if (mux[c] >= mapping.submapCount) {
        return false;
      }
    }
    mapping.channelMux = mux;
  }
  auto* submaps = arena.AllocArray<VorbisSubmap>(static_cast<uint32_t>(mapping.submapCount));
  if (submaps == nullptr) {
    return false;
  }
  for (int32_t s = 0; s < mapping.submapCount; ++s) {
    // Eight unused bits, read only to keep the reader in step with the floor and residue numbers
    // that follow.
    r.Read(8);
    const uint32_t floor = r.Read(8);
    const uint32_t residue = r.Read(8);
    if (floor >= floors || residue >= residues) {
      return false;
    }
    submaps[s] = {static_cast<uint8_t>(floor), static_cast<uint8_t>(residue)};
  }
  mapping.submaps = submaps;
  return !r.Exhausted();
}

} // namespace

// Leaves the pointer null on refusal and sets it only once the record is filled. The three tests
// together hold both sizes within 256 to 4096; exponents 8 and 11 give blocks of 256 and 2048.
int32_t VorbisSetupInit(VorbisCodecSetup*& setup, VorbisArena& arena, uint8_t log2Short, uint8_t log2Long) {
  setup = nullptr;
  if (log2Short < kLog2SmallestBlock || log2Long > kLog2LargestBlock || log2Short > log2Long) {
    return kVorbisSetupRefused;
  }
  auto* record = arena.AllocArray<VorbisCodecSetup>(1);
  if (record == nullptr) {
    return kVorbisSetupRefused;
  }
  *record = VorbisCodecSetup{};
  record->shortBlock = 1 << log2Short;
  record->longBlock = 1 << log2Long;
  setup = record;
  return 0;
}

// Needs the record made by VorbisSetupInit, and the arena's memory must outlive the set-up, which
// points into it. The size is capped because the bit reader takes a signed length.
int32_t VorbisUnpackSetup(VorbisCodecSetup& setup, int32_t channels, const uint8_t* packet, uint32_t size,
                          VorbisArena& arena) {
  if (channels < 1 || channels > kVorbisMaxChannels || packet == nullptr || size > INT32_MAX) {
    return kVorbisSetupRefused;
  }
  VorbisBitReader r;
  r.Init(packet, static_cast<int32_t>(size));
  if (!UnpackCodebooks(setup, r, arena)) {
    return kVorbisSetupRefused;
  }
  const uint32_t books = static_cast<uint32_t>(setup.codebookCount);

  const uint32_t floorCount = r.Read(6) + 1;
  auto* floors = arena.AllocArray<VorbisFloor>(floorCount);
  if (floors == nullptr) {
    return kVorbisSetupRefused;
  }
  for (uint32_t i = 0; i < floorCount; ++i) {
    if (!UnpackFloor(floors[i], r, arena, books)) {
      return kVorbisSetupRefused;
    }
  }

  const uint32_t residueCount = r.Read(6) + 1;
  auto* residues = arena.AllocArray<VorbisResidue>(residueCount);
  if (residues == nullptr) {
    return kVorbisSetupRefused;
  }
  for (uint32_t i = 0; i < residueCount; ++i) {
    if (!UnpackResidue(residues[i], r, arena, books)) {
      return kVorbisSetupRefused;
    }
  }

  const uint32_t mappingCount = r.Read(6) + 1;
  auto* mappings = arena.AllocArray<VorbisMapping>(mappingCount);
  if (mappings == nullptr) {
    return kVorbisSetupRefused;
  }
  for (uint32_t i = 0; i < mappingCount; ++i) {
    if (!UnpackMapping(mappings[i], r, arena, static_cast<uint32_t>(channels), floorCount, residueCount)) {
      return kVorbisSetupRefused;
    }
  }

  const uint32_t modeCount = r.Read(6) + 1;
  auto* modes = arena.AllocArray<VorbisMode>(modeCount);
  if (modes == nullptr) {
    return kVorbisSetupRefused;
  }
  for (uint32_t i = 0; i < modeCount; ++i) {
    modes[i].blockFlag = static_cast<uint8_t>(r.Read(1));
    const uint32_t mapping = r.Read(8);
    if (mapping >= mappingCount) {
      return kVorbisSetupRefused;
    }
    modes[i].mapping = static_cast<uint8_t>(mapping);
  }
  // One test after the loop covers all modes, since each mapping number has already been
  // range-checked.
  if (r.Exhausted()) {
    return kVorbisSetupRefused;
  }
  // Stored only now that every section has passed, so these counts and pointers never describe a
  // half-read packet.
  setup.floorCount = static_cast<int32_t>(floorCount);
  setup.floors = floors;
  setup.residueCount = static_cast<int32_t>(residueCount);
  setup.residues = residues;
  setup.mappingCount = static_cast<int32_t>(mappingCount);
  setup.mappings = mappings;
  setup.modeCount = static_cast<int32_t>(modeCount);
  setup.modes = modes;
  // Kept because the packet was checked for this channel count only; VorbisDspInit refuses any
  // other.
  setup.channels = channels;
  return 0;
}

// Call after unpacking, as the sum runs over the unpacked books.
uint32_t VorbisWideTablesBytes(const VorbisCodecSetup& setup) {
  uint32_t bytes = 0;
  for (int32_t i = 0; i < setup.codebookCount; ++i) {
    bytes += VorbisWideTableBytes(setup.codebooks[i]);
  }
  return bytes;
}

// The memory must hold at least VorbisWideTablesBytes bytes and be aligned for uint32_t. The
// tables are laid end to end in book order.
void VorbisWidenQuickTables(VorbisCodecSetup& setup, void* memory) {
  // The books were carved from the set-up's arena, which is writable; they are const
  // only to the decode.
  auto* books = const_cast<VorbisCodebook*>(setup.codebooks);
  auto* table = static_cast<uint32_t*>(memory);
  for (int32_t i = 0; i < setup.codebookCount; ++i) {
    const uint32_t bytes = VorbisWideTableBytes(books[i]);
    // A book that needs no wide table takes no room, which matches its zero in the sum.
    if (bytes != 0) {
      VorbisWidenQuickTable(books[i], table);
      // The step is in words, not bytes: a table of 1024 bytes moves the pointer by 256.
      table += bytes / sizeof(uint32_t);
    }
  }
}

} // namespace SND
