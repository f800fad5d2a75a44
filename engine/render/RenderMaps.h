#pragma once

#include "engine/base/CPoolAllocator.h"

#include <cstdint>

class C2DRenderInstance;
class CAnimatedRenderInstance;
class CBitTextRecord;
class CRenderInstance;

// The maps the renderer draws from, keyed by object ID (render instances) or menu-object
// ID (sprite and text records). The object registry keeps them; the frame copies them.
// Only skinned records enter the animated map: the frame copies them whole, palette
// included.
using RenderInstanceMap = PoolOrderedMap<std::uint32_t, CRenderInstance*>;
using AnimatedInstanceMap = PoolOrderedMap<std::uint32_t, CAnimatedRenderInstance*>;
using SpriteRecordMap = PoolOrderedMap<std::uint32_t, C2DRenderInstance*>;
using TextRecordMap = PoolOrderedMap<std::uint32_t, CBitTextRecord*>;
