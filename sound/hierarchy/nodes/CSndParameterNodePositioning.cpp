// A node's positioning: its part of the node-base record, the nearest node that decides
// how a play is positioned, the pan that game parameters drive, and the 3D path.
#include <cmath>
#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "sound/hierarchy/objects/CSndAttenuationCurves.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"

namespace {

constexpr size_t kVertexSize = 16;        // x, y, z, duration
// Two 4-byte words and two 4-byte floats. The record stores the words of all items first and the
// ranges of all items after them, so one check with this size covers both passes in ReadPath.
constexpr size_t kItemWithRangeSize = 16; // first vertex, vertex count, then its two ranges
constexpr size_t kPlaneSize = 9;          // centre, two pan values, the 3D flag
constexpr size_t kPathHeadSize = 14;      // mode, loop, transition time, follow orientation

// Parents of nodes are nodes: buses only ever parent buses.
CSndParameterNode* ParentOf(const CSndParameterNode& node) {
  return static_cast<CSndParameterNode*>(node.GetParentNode());
}

void SetBit(uint8_t& flags, uint8_t bit, bool set) {
  flags = set ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit);
}

// Each item's last vertex holds the time to the next item.
void WriteTransitionTime(SndNodePositioning& positioning) {
  // Overwrites whatever duration the last vertex had: an item with durations 100, 200, 0 and a
  // transition time of 500 ends as 100, 200, 500. An item without vertices is skipped, since its
  // last index would wrap below zero.
  for (uint32_t i = 0; i < positioning.numItems; ++i) {
    const SndPathListItem& item = positioning.pPlaylist[i];
    if (item.numVertices != 0) {
      item.pVertices[item.numVertices - 1].durationMs = positioning.pathTransitionMs;
    }
  }
}

} // namespace

// Returns the node's record, making it on first use, and marks the node as overriding its parent
// either way. When memory runs out it returns null and leaves the flag as it was.
SndNodePositioning* CSndParameterNode::EnsurePositioning() {
  if (m_pPositioning == nullptr) {
    m_pPositioning = SndNew<SndNodePositioning>(g_DefaultPoolId);
    if (m_pPositioning == nullptr) {
      return nullptr;
    }
    m_pPositioning->ownerNodeID = GetID();
  }
  m_flagsA |= kSndNodePositioningOverridesParent;
  return m_pPositioning;
}

// ---- the bank -----------------------------------------------------------------------

SNDRESULT CSndParameterNode::SetPositioningParams(plat::ByteReader& reader) {
  uint8_t overrides = 0;
  if (!reader.U8(overrides)) {
    return SND_Fail;
  }
  // The flag is set before the rest is read, and a node that doesn't override has no further
  // positioning bytes in its record.
  SetFlag(m_flagsA, kSndNodePositioningOverridesParent, overrides != 0);
  if (overrides == 0) {
    return SND_Success;
  }
  if (reader.Remaining() < kPlaneSize) {
    return SND_Fail;
  }
  uint32_t centre = 0;
  float panLeftRight = 0.0f;
  float panFrontRear = 0.0f;
  uint8_t is3D = 0;
  reader.U32(centre);
  reader.F32(panLeftRight);
  reader.F32(panFrontRear);
  reader.U8(is3D);
  // The bank gives four bytes, but the node keeps the value in 16 bits.
  m_centrePercent = SndSaturateCast<uint16_t>(centre);
  m_panLeftRight = SndFiniteOrZero(panLeftRight);
  m_panFrontRear = SndFiniteOrZero(panFrontRear);
  // A 2D node ends with one panner byte and makes no positioning record here. The override flag
  // without a record is what GetPositioningParams and GetMaxRadius take as the sign to stop
  // climbing.
  if (is3D == 0) {
    return reader.U8(m_pannerEnabled) ? SND_Success : SND_Fail;
  }

  SndNodePositioning* const positioning = EnsurePositioning();
  if (positioning == nullptr) {
    return SND_InsufficientMemory;
  }
  uint8_t spatialized = 0;
  if (!reader.U32(positioning->type) || !reader.U32(positioning->attenuationID) || !reader.U8(spatialized)) {
    return SND_Fail;
  }
  SetBit(positioning->flags, kSndPositioningSpatialized, spatialized != 0);
  // What follows depends on the type: one more byte for game positioning, a whole path for path
  // positioning, nothing for other types.
  if (positioning->type == kSndPositioningGame) {
    uint8_t dynamic = 0;
    if (!reader.U8(dynamic)) {
      return SND_Fail;
    }
    SetBit(positioning->flags, kSndPositioningDynamic, dynamic != 0);
    return SND_Success;
  }
  if (positioning->type == kSndPositioningPath) {
    return ReadPath(reader, *positioning);
  }
  return SND_Success;
}

SNDRESULT CSndParameterNode::ReadPath(plat::ByteReader& reader, SndNodePositioning& positioning) {
  // The four reads below take 4 + 1 + 4 + 1 = 10 bytes, fewer than the size asked for, so their
  // results need no check.
  if (reader.Remaining() < kPathHeadSize) {
    return SND_Fail;
  }
  uint8_t loop = 0;
  uint8_t followOrientation = 0;
  reader.U32(positioning.pathMode);
  reader.U8(loop);
  // Has to be read before the playlist is built, because SetPathPlayListFromBank writes this time
  // into the vertices.
  reader.U32(positioning.pathTransitionMs);
  reader.U8(followOrientation);
  SetBit(positioning.flags, kSndPositioningLoopPath, loop != 0);
  SetBit(positioning.flags, kSndPositioningFollowOrientation, followOrientation != 0);

  uint32_t numVertices = 0;
  if (!reader.U32(numVertices) || !reader.CanHold(numVertices, kVertexSize)) {
    return SND_Fail;
  }
  // Held against the record's bytes above: the block is no larger than the record.
  SndPoolArray<SndPathVertex> vertices;
  if (!vertices.Reserve(numVertices)) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < numVertices; ++i) {
    SndPathVertex vertex;
    reader.F32(vertex.x);
    reader.F32(vertex.y);
    reader.F32(vertex.z);
    reader.U32(vertex.durationMs);
    vertex.x = SndFiniteOrZero(vertex.x);
    vertex.y = SndFiniteOrZero(vertex.y);
    vertex.z = SndFiniteOrZero(vertex.z);
    (void)vertices.Append(vertex); // cannot fail: reserved above
  }
  uint32_t numItems = 0;
  // The 16-bit limit also keeps numItems * 2 small, 131070 at most, so the doubling below cannot
  // overflow.
  if (!reader.U32(numItems) || !reader.CanHold(numItems, kItemWithRangeSize) || numItems > UINT16_MAX) {
    return SND_Fail;
  }
  SndPoolArray<uint32_t> items; // first vertex and count of each
  if (!items.Reserve(numItems * 2)) {
    return SND_InsufficientMemory;
  }
  // Words alternate between first vertex and vertex count: two items over five vertices could read
  // 0, 3, 3, 2.
  for (uint32_t i = 0; i < numItems * 2; ++i) {
    uint32_t word = 0;
    reader.U32(word);
    (void)items.Append(word);
  }
  // With no vertices or no items nothing is built, yet the ranges are still read below so that the
  // reader ends up past them.
  if (numVertices != 0 && numItems != 0) {
    const SNDRESULT built =
        SetPathPlayListFromBank(positioning, vertices.begin(), numVertices, items.begin(), numItems);
    if (built != SND_Success) {
      return built;
    }
  }
  for (uint32_t i = 0; i < numItems; ++i) {
    float rangeX = 0.0f;
    float rangeZ = 0.0f;
    reader.F32(rangeX);
    reader.F32(rangeZ);
    // Guards the case where no playlist was built: the bytes are consumed and the values dropped.
    if (i < positioning.numItems) {
      positioning.pPlaylist[i].rangeX = SndFiniteOrZero(rangeX);
      positioning.pPlaylist[i].rangeZ = SndFiniteOrZero(rangeZ);
    }
  }
  return SND_Success;
}

SNDRESULT CSndParameterNode::SetPathPlayListFromBank(SndNodePositioning& positioning,
                                                     const SndPathVertex* vertices, uint32_t numVertices,
                                                     const uint32_t* items, uint32_t numItems) {
  // The old path goes first, so running out of memory further down also leaves the node without
  // one.
  positioning.FreePath();
  // Every item is checked before anything is kept: one that starts or ends past the
  // vertices leaves the node without a path.
  for (uint32_t i = 0; i < numItems; ++i) {
    // The sum is made in 64 bits because it could wrap in 32: first 1 with count 0xFFFFFFFF would
    // come to 0 and pass. A count of 0 is accepted if the first vertex exists.
    const uint64_t first = items[2 * i];
    const uint64_t count = items[2 * i + 1];
    if (first >= numVertices || first + count > numVertices) {
      return SND_Fail;
    }
  }
  auto* const ownVertices = static_cast<SndPathVertex*>(
      SND::MemoryMgr::Malloc(g_DefaultPoolId, numVertices * sizeof(SndPathVertex)));
  auto* const playlist = static_cast<SndPathListItem*>(
      SND::MemoryMgr::Malloc(g_DefaultPoolId, numItems * sizeof(SndPathListItem)));
  // Both blocks or neither: whichever one was obtained is given back, and the record still shows
  // no path.
  if (ownVertices == nullptr || playlist == nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, ownVertices);
    SND::MemoryMgr::Free(g_DefaultPoolId, playlist);
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < numVertices; ++i) {
    ownVertices[i] = vertices[i];
  }
  for (uint32_t i = 0; i < numItems; ++i) {
    // Items point into the node's own copy of the vertices, since the caller's array is a local in
    // ReadPath and dies with it. The ranges stay zero until ReadPath fills them in.
    playlist[i] = SndPathListItem{ownVertices + items[2 * i], items[2 * i + 1], 0.0f, 0.0f};
  }
  positioning.pVertices = ownVertices;
  positioning.numVertices = numVertices;
  positioning.pPlaylist = playlist;
  positioning.numItems = numItems;
  // Must come after the playlist and its count are stored, as it works from those fields.
  WriteTransitionTime(positioning);
  return SND_Success;
}

// ---- plays --------------------------------------------------------------------------

SNDRESULT CSndParameterNode::GetPositioningParams(SndPositioningParams*& copy, CSndRegisteredObj* gameObj,
                                                  bool noCopy, SndPositionRTPCValues& values,
                                                  bool& fromRTPC) {
  // Climbs to the nearest node that has a record, overrides its parent or has no parent. If that
  // node has no record, copy stays as the caller passed it.
  CSndParameterNode* node = this;
  for (;;) {
    if (node->m_pPositioning != nullptr) {
      if (copy == nullptr) {
        copy = SndNew<SndPositioningParams>(g_DefaultPoolId);
        if (copy == nullptr) {
          return SND_InsufficientMemory;
        }
      }
      // noCopy skips only the values: a missing copy has already been made above, and it then
      // keeps the values it was constructed with.
      if (!noCopy) {
        copy->CopyValuesFrom(*node->m_pPositioning);
      }
      break;
    }
    // A node that overrides without a record is 2D: nothing above it counts.
    if ((node->m_flagsA & kSndNodePositioningOverridesParent) != 0 || node->GetParentNode() == nullptr) {
      break;
    }
    node = ParentOf(*node);
  }
  // Evaluated on the node where the climb stopped, so pans and game parameters come from the node
  // that decides, not from the one being played.
  fromRTPC = node->EvaluatePositionRTPC(gameObj, values);
  return SND_Success;
}

// Starts from the node's stored pans and replaces just the axes that a game parameter drives. The
// result tells whether either axis was driven.
bool CSndParameterNode::EvaluatePositionRTPC(CSndRegisteredObj* gameObj, SndPositionRTPCValues& values) {
  values.panLeftRight = m_panLeftRight;
  values.panFrontRear = m_panFrontRear;
  values.pannerEnabled = m_pannerEnabled;
  values.centrePercent = m_centrePercent;
  const bool leftRight = IsRTPCDriven(SndParam_PanLeftRight);
  const bool frontRear = IsRTPCDriven(SndParam_PanFrontRear);
  if (leftRight) {
    values.panLeftRight = GetRTPCValue(SndParam_PanLeftRight, gameObj);
  }
  if (frontRear) {
    values.panFrontRear = GetRTPCValue(SndParam_PanFrontRear, gameObj);
  }
  float radius = 0.0f;
  // With a radius of 200 the scale is 2, so a game parameter value of 50 becomes 100. A pan that
  // isn't driven is never scaled, and without a record on this node or a usable radius the driven
  // values stay as they are.
  if ((leftRight || frontRear) && m_pPositioning != nullptr && GetMaxRadius(radius)) {
    // The game parameters give percent of the attenuation's reach.
    const float scale = radius * 0.01f;
    if (leftRight) {
      values.panLeftRight *= scale;
    }
    if (frontRear) {
      values.panFrontRear *= scale;
    }
  }
  return leftRight || frontRear;
}

// This climb looks at the override flag alone and doesn't test for a record; EnsurePositioning
// sets that flag whenever it hands one out.
bool CSndParameterNode::GetPositioningRTPCValues(CSndRegisteredObj* gameObj, SndPositionRTPCValues& values) {
  CSndParameterNode* node = this;
  while ((node->m_flagsA & kSndNodePositioningOverridesParent) == 0 && node->GetParentNode() != nullptr) {
    node = ParentOf(*node);
  }
  return node->EvaluatePositionRTPC(gameObj, values);
}

// The reach is the x of the last point on the dry volume curve. On every false return radius is 0.
bool CSndParameterNode::GetMaxRadius(float& radius) {
  radius = 0.0f;
  const CSndParameterNode* node = this;
  while (node->m_pPositioning == nullptr) {
    if ((node->m_flagsA & kSndNodePositioningOverridesParent) != 0 || node->GetParentNode() == nullptr) {
      return false;
    }
    node = ParentOf(*node);
  }
  if (g_pIndex == nullptr) {
    return false;
  }
  // The lookup takes a reference on the attenuation object, which keeps the curve alive while its
  // last point is read; it is released once the curve is no longer needed.
  CSndIndexable* const object =
      g_pIndex->GetTable(SndIndexTable::Attenuations).GetPtrAndAddRef(node->m_pPositioning->attenuationID);
  if (object == nullptr) {
    return false;
  }
  const CSndConversionTable* const curve =
      static_cast<const CSndAttenuationCurves*>(object)->GetCurve(SndAttenuationUse::DryVolume);
  // A curve without points reaches nowhere: no radius, rather than a read past its end.
  bool found = false;
  if (curve != nullptr && curve->Count() != 0) {
    const float last = curve->Points()[curve->Count() - 1].x;
    // An infinite or NaN reach would spread into the pans through the multiplication in
    // EvaluatePositionRTPC.
    if (std::isfinite(last)) {
      radius = last;
      found = true;
    }
  }
  object->Release();
  return found;
}

// Hands out a pointer into the record of the nearest node that has one. Nodes below it without a
// record of their own therefore share one state, and the pointer lasts no longer than that record.
SndPathState* CSndParameterNode::GetPathState() {
  for (CSndParameterNode* node = this; node != nullptr; node = ParentOf(*node)) {
    if (node->m_pPositioning != nullptr) {
      return &node->m_pPositioning->pathState;
    }
  }
  return nullptr;
}

// Looks at this node's own record and doesn't climb, so it has to be called on the node that holds
// the path. The state address passed along is the one GetPathState returns for this node.
SNDRESULT CSndParameterNode::SetPathPlayList(CSndPath* path) {
  if (g_pPathManager == nullptr) {
    return SND_Fail;
  }
  if (m_pPositioning == nullptr) {
    return SND_InvalidParameter; // no playlist is an empty one
  }
  return g_pPathManager->SetPathsList(
      path, m_pPositioning->pPlaylist, m_pPositioning->numItems, m_pPositioning->pathMode,
      (m_pPositioning->flags & kSndPositioningLoopPath) != 0, &m_pPositioning->pathState);
}

// The time is kept as well as written into the vertices, so a playlist built later picks it up
// too.
void CSndParameterNode::SetTransitionTime(uint32_t timeMs) {
  if (m_pPositioning == nullptr) {
    return;
  }
  m_pPositioning->pathTransitionMs = timeMs;
  WriteTransitionTime(*m_pPositioning);
}

// Copies into the record's flags whether either pan axis is driven; without a record there is
// nowhere to keep it.
void CSndParameterNode::UpdatePositioningRTPCFlag() {
  if (m_pPositioning != nullptr) {
    SetBit(m_pPositioning->flags, kSndPositioningRTPCDriven,
           IsRTPCDriven(SndParam_PanLeftRight) || IsRTPCDriven(SndParam_PanFrontRear));
  }
}

// The base call comes first so that IsRTPCDriven answers for the state after the removal. If
// another curve still drives the parameter nothing is sent; otherwise the stored pan goes out,
// with no particular game object, to replace the driven value.
void CSndParameterNode::UnsetRTPC(uint32_t paramID, uint32_t curveID) {
  CSndParameterNodeBase::UnsetRTPC(paramID, curveID);
  if (m_pPositioning == nullptr || IsRTPCDriven(paramID)) {
    return;
  }
  if (paramID == SndParam_PanLeftRight) {
    PositioningChangeNotification(m_panLeftRight, paramID, nullptr);
  } else if (paramID == SndParam_PanFrontRear) {
    PositioningChangeNotification(m_panFrontRear, paramID, nullptr);
  }
}
