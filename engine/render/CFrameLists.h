#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/RenderMaps.h"

// The copies the renderer draws a frame from, taken from the object registry's maps at
// the start of the frame: each render instance by value into the opaque or translucent
// list of its kind (in ID order), the sprite and text maps as they stand, and the
// game's full-screen flag.
class CFrameLists {
public:
  void CollectStaticInstances(const RenderInstanceMap& instances);
  void CollectAnimatedInstances(const RenderInstanceMap& instances);
  void CopySpriteMap(const SpriteRecordMap& sprites);
  void CopyTextMap(const TextRecordMap& texts);

  SpriteRecordMap spriteCopy;
  PoolVector<CRenderInstance> staticOpaque;
  PoolVector<CRenderInstance> staticTranslucent;
  PoolVector<CRenderInstance> animatedOpaque;
  PoolVector<CRenderInstance> animatedTranslucent;
  TextRecordMap textCopy;
  bool fullScreenCopy = false;
};
