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
// and text maps as they stand, and the game's full-screen flag.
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

private:
  // Kept from frame to frame, so that a sort allocates nothing once it has its size.
  PoolVector<SortEntry> sortOrder_;
};

// Whether `a` draws before `b`: an opaque item with the smaller key. A NaN key orders
// after every number, so one bad world matrix cannot break the sort.
bool RenderItemBefore(const CRenderInstance& a, const CRenderInstance& b);
