#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/math/CMatrix.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/RenderMaps.h"

#include <cstdint>

// The copies the renderer draws a frame from, taken from the object registry's maps at
// the start of the frame: each render instance by value into the opaque or translucent
// list of its kind (in ID order; skinned records whole, palette included), the sprite
// and text maps as they stand, and the game's full-screen flag. A copy the game's pool
// has no room to grow keeps the records that fit, the first in ID order.
class CFrameLists {
public:
  void CollectStaticInstances(const RenderInstanceMap& instances);
  void CollectAnimatedInstances(const AnimatedInstanceMap& instances);
  void CopySpriteMap(const SpriteRecordMap& sprites);
  void CopyTextMap(const TextRecordMap& texts);

  // The sort keys of the frame from the camera's view and projection: the projected
  // depth of each static item's origin before the division, and for the animated
  // opaque items the distance of their origin along the view's depth axis. The
  // animated translucent items get none.
  void ComputeDepthKeys(const CMatrix& view, const CMatrix& projection);
  // In the render-item order (RenderItemBefore). Unstable: items that do not order
  // before one another keep no guaranteed order, so a translucent list, whose items
  // all carry the flag, is not ordered by depth.
  void SortStaticTranslucent();
  void SortAnimatedOpaque();
  void SortAnimatedTranslucent();

  // A frame's passes sort the same lists again and again, and moving the records at
  // every sort (a skinned one carries its whole palette) cost more than the rest of the
  // sort. From DeferMoves to SettleMoves a sort only notes the order it leaves its list
  // in, and the passes read the list through that order (the ...InOrder views); the
  // records then move once, into the last order noted. Outside that span a sort moves
  // them at once, and a view is the list as it stands. Collecting a list forgets its
  // noted order.
  //
  // Collected inside that span, a skinned list is read in ID order through its view
  // as ever, but its records are copied to where the last settled frame left the same
  // IDs (new ones after them): from frame to frame the order seldom changes, so the
  // records then hardly move when the frame settles.
  void DeferMoves();
  void SettleMoves();
  // Counts the times a skinned list's records were collected or may have moved through
  // the class's own calls: while it stays the same, each place of those lists holds the
  // record it held (what is written to the lists directly is not counted).
  std::uint64_t AnimatedMoves() const { return animatedMoves_; }

  // A list in the order its last sort left it.
  template <class Record> class InOrder {
  public:
    InOrder(const PoolVector<Record>& items, const PoolVector<std::uint32_t>& order)
        : items_(items), order_(order) {}
    std::size_t size() const { return items_.size(); }
    // Where the item `i`-th in order stands in the list.
    std::size_t Slot(std::size_t i) const { return order_.empty() ? i : order_[i]; }
    const Record& operator[](std::size_t i) const { return items_[Slot(i)]; }

  private:
    const PoolVector<Record>& items_;
    const PoolVector<std::uint32_t>& order_;
  };
  InOrder<CRenderInstance> StaticTranslucentInOrder() const {
    return {staticTranslucent, staticTranslucentOrder_};
  }
  InOrder<CAnimatedRenderInstance> AnimatedOpaqueInOrder() const {
    return {animatedOpaque, animatedOpaqueOrder_};
  }
  InOrder<CAnimatedRenderInstance> AnimatedTranslucentInOrder() const {
    return {animatedTranslucent, animatedTranslucentOrder_};
  }

  SpriteRecordMap spriteCopy;
  PoolVector<CRenderInstance> staticOpaque;
  PoolVector<CRenderInstance> staticTranslucent;
  PoolVector<CAnimatedRenderInstance> animatedOpaque;
  PoolVector<CAnimatedRenderInstance> animatedTranslucent;
  TextRecordMap textCopy;
  bool fullScreenCopy = false;

  // One item of a sort: its key, where it stood, whether it is translucent.
  struct SortEntry {
    float key;
    std::uint32_t index;
    bool translucent;
    bool placed = false;
  };
  // A list's last sort from its keys: what it was handed and the order it found. Every
  // pass of a frame sorts the list again, and a list with ties (two objects the same
  // distance from the camera) is never found already in order, so it went through the
  // whole sort at every pass; from the second on, those are the very keys the sort was
  // handed before, and it decides by comparing them alone.
  struct SortMemo {
    PoolVector<SortEntry> input;
    PoolVector<std::uint32_t> found; // where in the input stood what it put at each place
    PoolVector<SortEntry> scratch;
  };

private:
  // Where a skinned list's records were copied, by ID, and where the frame left them.
  struct Placement {
    // This frame's IDs in ID order, and the place in the list each record was copied to.
    PoolVector<std::uint32_t> ids;
    PoolVector<std::uint32_t> slots;
    // The last settled frame's IDs in ID order, and the place each record ended in.
    PoolVector<std::uint32_t> lastIds;
    PoolVector<std::uint32_t> lastPlaces;
    // Scratch for the places taken.
    PoolVector<std::uint32_t> taken;
    // Scratch for the records of the places past those the list held, by place.
    PoolVector<const CAnimatedRenderInstance*> beyond;
  };
  template <class Map>
  void CollectInPlace(const Map& map, PoolVector<CAnimatedRenderInstance>& opaque,
                      PoolVector<CAnimatedRenderInstance>& translucent);
  // Notes where the settling frame leaves each collected ID (before the records move).
  static void NoteSettled(Placement& placement, std::size_t items, const PoolVector<std::uint32_t>& order);

  // Kept from frame to frame, so that a sort allocates nothing once it has its size.
  PoolVector<SortEntry> sortOrder_;
  PoolVector<std::uint32_t> orderScratch_;
  // The orders noted while moves are deferred: position i of a list in order holds the
  // item at order[i]; empty, the list stands in its order.
  PoolVector<std::uint32_t> staticTranslucentOrder_;
  PoolVector<std::uint32_t> animatedOpaqueOrder_;
  PoolVector<std::uint32_t> animatedTranslucentOrder_;
  SortMemo staticTranslucentMemo_;
  SortMemo animatedOpaqueMemo_;
  SortMemo animatedTranslucentMemo_;
  Placement animatedOpaquePlacement_;
  Placement animatedTranslucentPlacement_;
  bool deferMoves_ = false;
  std::uint64_t animatedMoves_ = 0;
};

// Whether `a` draws before `b`: an opaque item with the smaller key. A NaN key orders
// after every number, so one bad world matrix cannot break the sort.
bool RenderItemBefore(const CRenderInstance& a, const CRenderInstance& b);
