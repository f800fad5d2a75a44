#include "engine/render/CFrameLists.h"

#include "engine/base/CPoolAllocator.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// A list the pool cannot grow keeps the records that fit, and the frame draws those: the
// registry's map may have taken the pool's last room for a record this list has no
// place for yet, and a growth raising out of the frame would end the game.
template <class Record, class Map>
void Collect(const Map& map, PoolVector<Record>& opaque, PoolVector<Record>& translucent) {
  opaque.clear();
  translucent.clear();
  for (const auto& [id, instance] : map) {
    if (instance != nullptr) {
      try {
        (instance->translucent ? translucent : opaque).push_back(*instance);
      } catch (const CPoolBadAlloc&) {
        // The other list may still have room for the records of its kind.
      }
    }
  }
}

// The same for a copy of a sprite or text map: its entries in key order as far as the
// pool has room for them.
template <class Map> void CopyMap(const Map& source, Map& copy) {
  copy.clear();
  for (const auto& entry : source) {
    try {
      copy.insert(copy.end(), entry);
    } catch (const CPoolBadAlloc&) {
      return;
    }
  }
}

// Element [3][2] of world * view * projection, formed as the full product would form it.
float ProjectedDepth(const CMatrix& world, const CMatrix& view, const CMatrix& projection) {
  float row[4];
  for (int j = 0; j < 4; ++j) {
    row[j] = world.m[3][0] * view.m[0][j] + world.m[3][1] * view.m[1][j] + world.m[3][2] * view.m[2][j] +
             world.m[3][3] * view.m[3][j];
  }
  return row[0] * projection.m[0][2] + row[1] * projection.m[1][2] + row[2] * projection.m[2][2] +
         row[3] * projection.m[3][2];
}

float ViewDepth(const CMatrix& world, const CMatrix& view) {
  float key = 0.0f;
  for (int k = 0; k < 3; ++k) {
    key += (world.m[3][k] - view.m[3][k]) * view.m[2][k];
  }
  return key;
}

bool KeyBefore(bool aTranslucent, float aKey, float bKey) {
  if (aTranslucent || std::isnan(aKey)) {
    return false;
  }
  return std::isnan(bKey) || aKey < bKey;
}

// Moves each item to the position that takes it (position i takes the item at
// order[i]), along the cycles of the order, each item once; leaves the order empty.
template <class Record> void MoveIntoOrder(PoolVector<Record>& items, PoolVector<std::uint32_t>& order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) {
      continue;
    }
    Record held = std::move(items[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      items[at] = std::move(items[from]);
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    items[at] = std::move(held);
    order[at] = static_cast<std::uint32_t>(at);
  }
  order.clear();
}

bool SameSortInput(const PoolVector<CFrameLists::SortEntry>& a, const PoolVector<CFrameLists::SortEntry>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Keys the same to the bit compare the same way with every other.
    if (std::bit_cast<std::uint32_t>(a[i].key) != std::bit_cast<std::uint32_t>(b[i].key) ||
        a[i].translucent != b[i].translucent) {
      return false;
    }
  }
  return true;
}

// Puts `order` (each entry's index its place in the input) in the order of the render
// items. The sort decides by the comparisons alone, so an input whose keys and flags are
// those of the last one it was handed is put in the order found then, without sorting.
void SortEntries(PoolVector<CFrameLists::SortEntry>& order, CFrameLists::SortMemo& memo) {
  if (SameSortInput(order, memo.input)) {
    try {
      memo.scratch.resize(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        memo.scratch[i] = order[memo.found[i]];
      }
      order.swap(memo.scratch);
      return;
    } catch (const CPoolBadAlloc&) {
      // No room to put them in that order: sorted as ever.
    }
  }
  try {
    memo.input = order;
  } catch (const CPoolBadAlloc&) {
    memo.input.clear();
  }
  memo.found.clear();
  std::sort(order.begin(), order.end(), [](const CFrameLists::SortEntry& a, const CFrameLists::SortEntry& b) {
    return KeyBefore(a.translucent, a.key, b.key);
  });
  try {
    memo.found.reserve(order.size());
  } catch (const CPoolBadAlloc&) {
    memo.input.clear(); // nothing to recall the order by
    return;
  }
  for (const CFrameLists::SortEntry& entry : order) {
    memo.found.push_back(entry.index);
  }
}

// The sort decides by the comparisons alone, so sorting the items' keys takes the very
// steps sorting the items would; the items (a skinned one carries its whole palette)
// then move once each, along the cycles of the order found, instead of at every step.
// With `defer`, they do not move at all: the order found is composed into `noted`,
// through which the list is read as if they had.
//
// Whether the records may have moved (rather than stood, or had their order noted).
template <class Record>
bool SortItems(PoolVector<Record>& items, PoolVector<std::uint32_t>& noted, bool defer,
               PoolVector<CFrameLists::SortEntry>& order, PoolVector<std::uint32_t>& scratch,
               CFrameLists::SortMemo& memo) {
  const auto slot = [&](std::size_t i) -> std::size_t { return noted.empty() ? i : noted[i]; };
  // Each pass sorts the list again, and after the frame's first sort it is in order. A
  // list whose every item orders strictly before the next has one sorted order, the
  // one it stands in, so any sort would leave it as it is: it is not sorted again.
  // (Items that do not order before one another may be moved by a sort, so a list with
  // any such neighbours still goes through it, as before.)
  bool strictlyOrdered = true;
  for (std::size_t i = 1; i < items.size() && strictlyOrdered; ++i) {
    strictlyOrdered = RenderItemBefore(items[slot(i - 1)], items[slot(i)]);
  }
  if (strictlyOrdered) {
    return false;
  }
  order.clear();
  try {
    order.reserve(items.size());
  } catch (const CPoolBadAlloc&) {
    // No room in the pool for the keys: the items are sorted where they stand, by the
    // same comparisons, so into the same order.
    MoveIntoOrder(items, noted);
    std::sort(items.begin(), items.end(),
              [](const Record& a, const Record& b) { return RenderItemBefore(a, b); });
    return true;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Record& item = items[slot(i)];
    order.push_back({item.sortKey, static_cast<std::uint32_t>(i), item.translucent});
  }
  SortEntries(order, memo);
  if (defer) {
    try {
      scratch.resize(items.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        scratch[i] = static_cast<std::uint32_t>(slot(order[i].index));
      }
      noted.swap(scratch);
      return false;
    } catch (const CPoolBadAlloc&) {
      // No room to note the order: the items move now, as outside a frame.
    }
  }
  // Positions in `order` are positions in the list read through `noted`; once the items
  // stand in that order, they are positions in the list itself.
  MoveIntoOrder(items, noted);
  // Position i takes the item at order[i].index; each cycle is walked once, marking
  // the places it fills.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start].index == start || order[start].placed) {
      continue;
    }
    Record held = std::move(items[start]);
    std::size_t at = start;
    while (order[at].index != start) {
      const std::size_t from = order[at].index;
      items[at] = std::move(items[from]);
      order[at].placed = true;
      at = from;
    }
    items[at] = std::move(held);
    order[at].placed = true;
  }
  return true;
}

} // namespace

bool RenderItemBefore(const CRenderInstance& a, const CRenderInstance& b) {
  return KeyBefore(a.translucent, a.sortKey, b.sortKey);
}

void CFrameLists::CollectStaticInstances(const RenderInstanceMap& instances) {
  staticTranslucentOrder_.clear();
  Collect(instances, staticOpaque, staticTranslucent);
}

void CFrameLists::CollectAnimatedInstances(const AnimatedInstanceMap& instances) {
  ++animatedMoves_;
  animatedOpaqueOrder_.clear();
  animatedTranslucentOrder_.clear();
  if (deferMoves_) {
    try {
      CollectInPlace(instances, animatedOpaque, animatedTranslucent);
      return;
    } catch (const CPoolBadAlloc&) {
      // No room for the places: collected in ID order, as outside a frame.
      animatedOpaqueOrder_.clear();
      animatedTranslucentOrder_.clear();
    }
  }
  for (Placement* const placement : {&animatedOpaquePlacement_, &animatedTranslucentPlacement_}) {
    placement->ids.clear();
    placement->slots.clear();
    placement->lastIds.clear();
    placement->lastPlaces.clear();
  }
  Collect(instances, animatedOpaque, animatedTranslucent);
}

template <class Map>
void CFrameLists::CollectInPlace(const Map& map, PoolVector<CAnimatedRenderInstance>& opaque,
                                 PoolVector<CAnimatedRenderInstance>& translucent) {
  Placement* const placements[2] = {&animatedOpaquePlacement_, &animatedTranslucentPlacement_};
  PoolVector<CAnimatedRenderInstance>* const lists[2] = {&opaque, &translucent};
  PoolVector<std::uint32_t>* const orders[2] = {&animatedOpaqueOrder_, &animatedTranslucentOrder_};
  for (Placement* const placement : placements) {
    placement->ids.clear();
  }
  for (const auto& [id, instance] : map) {
    if (instance != nullptr) {
      placements[instance->translucent ? 1 : 0]->ids.push_back(id);
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    Placement& placement = *placements[k];
    const std::size_t count = placement.ids.size();
    const std::size_t last = placement.lastIds.size();
    // Each ID's rank: the place the last frame left it in, or past all of those in ID
    // order; then each rank's place among the ranks taken.
    placement.taken.assign(last + count, 0);
    placement.slots.resize(count);
    std::size_t j = 0;
    for (std::size_t i = 0; i < count; ++i) {
      while (j < last && placement.lastIds[j] < placement.ids[i]) {
        ++j;
      }
      const std::size_t rank =
          j < last && placement.lastIds[j] == placement.ids[i] ? placement.lastPlaces[j] : last + i;
      placement.slots[i] = static_cast<std::uint32_t>(rank);
      placement.taken[rank] = 1;
    }
    std::uint32_t next = 0;
    for (std::uint32_t& taken : placement.taken) {
      const std::uint32_t was = taken;
      taken = next;
      next += was;
    }
    for (std::uint32_t& slot : placement.slots) {
      slot = placement.taken[slot];
    }
    // The records are copied over those the list holds, rather than destroyed and made
    // again; the list reads in ID order through its noted order. The records for places
    // past those it holds (all of them after a frame without such records) are made as
    // copies, in the order of their places, once the walk below has found them, rather
    // than made blank and then copied over: a blank record is a whole palette written
    // for nothing.
    PoolVector<CAnimatedRenderInstance>& list = *lists[k];
    const std::size_t held = std::min(list.size(), count);
    list.reserve(count);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(held), list.end());
    placement.beyond.assign(count - held, nullptr);
    *orders[k] = placement.slots;
  }
  std::size_t next[2] = {0, 0};
  for (const auto& [id, instance] : map) {
    if (instance != nullptr) {
      const std::size_t k = instance->translucent ? 1 : 0;
      PoolVector<CAnimatedRenderInstance>& list = *lists[k];
      const std::uint32_t slot = placements[k]->slots[next[k]++];
      if (slot < list.size()) {
        list[slot] = *instance;
      } else {
        placements[k]->beyond[slot - list.size()] = instance;
      }
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    // Room was reserved above: nothing here asks the pool for more.
    for (const CAnimatedRenderInstance* const instance : placements[k]->beyond) {
      lists[k]->push_back(*instance);
    }
    placements[k]->beyond.clear();
  }
}

void CFrameLists::NoteSettled(Placement& placement, std::size_t items,
                              const PoolVector<std::uint32_t>& order) {
  if (items == 0 && placement.ids.empty()) {
    // A frame without such records (a state drawn over the play) keeps the places of
    // the last frame that had them for the next.
    placement.slots.clear();
    return;
  }
  placement.lastIds.clear();
  placement.lastPlaces.clear();
  // Only a list collected in place and read through its noted order since; the places
  // are a hint for the next collection, which any order would serve.
  if (items != 0 && placement.ids.size() == items && placement.slots.size() == items &&
      order.size() == items) {
    try {
      // order[i] is the place of the record that ends at i.
      placement.taken.resize(items);
      for (std::size_t i = 0; i < items; ++i) {
        placement.taken[order[i]] = static_cast<std::uint32_t>(i);
      }
      placement.lastPlaces.resize(items);
      for (std::size_t i = 0; i < items; ++i) {
        placement.lastPlaces[i] = placement.taken[placement.slots[i]];
      }
      placement.lastIds.swap(placement.ids);
    } catch (const CPoolBadAlloc&) {
      placement.lastIds.clear();
      placement.lastPlaces.clear();
    }
  }
  placement.ids.clear();
  placement.slots.clear();
}

void CFrameLists::CopySpriteMap(const SpriteRecordMap& sprites) {
  CopyMap(sprites, spriteCopy);
}

void CFrameLists::CopyTextMap(const TextRecordMap& texts) {
  CopyMap(texts, textCopy);
}

void CFrameLists::ComputeDepthKeys(const CMatrix& view, const CMatrix& projection) {
  for (auto* list : {&staticOpaque, &staticTranslucent}) {
    for (CRenderInstance& item : *list) {
      item.sortKey = ProjectedDepth(item.world, view, projection);
    }
  }
  for (CAnimatedRenderInstance& item : animatedOpaque) {
    item.sortKey = ViewDepth(item.world, view);
  }
}

void CFrameLists::SortStaticTranslucent() {
  SortItems(staticTranslucent, staticTranslucentOrder_, deferMoves_, sortOrder_, orderScratch_,
            staticTranslucentMemo_);
}

void CFrameLists::SortAnimatedOpaque() {
  if (SortItems(animatedOpaque, animatedOpaqueOrder_, deferMoves_, sortOrder_, orderScratch_,
                animatedOpaqueMemo_)) {
    ++animatedMoves_;
  }
}

void CFrameLists::SortAnimatedTranslucent() {
  if (SortItems(animatedTranslucent, animatedTranslucentOrder_, deferMoves_, sortOrder_, orderScratch_,
                animatedTranslucentMemo_)) {
    ++animatedMoves_;
  }
}

void CFrameLists::DeferMoves() {
  deferMoves_ = true;
}

void CFrameLists::SettleMoves() {
  deferMoves_ = false;
  ++animatedMoves_;
  MoveIntoOrder(staticTranslucent, staticTranslucentOrder_);
  NoteSettled(animatedOpaquePlacement_, animatedOpaque.size(), animatedOpaqueOrder_);
  NoteSettled(animatedTranslucentPlacement_, animatedTranslucent.size(), animatedTranslucentOrder_);
  MoveIntoOrder(animatedOpaque, animatedOpaqueOrder_);
  MoveIntoOrder(animatedTranslucent, animatedTranslucentOrder_);
}
