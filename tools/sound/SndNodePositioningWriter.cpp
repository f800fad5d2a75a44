/*
 * Encodes a node's positioning as a chain of choices, each deciding which bytes follow: inherit or
 * override, 2D or 3D, then game-defined or path. Fields of a branch not taken are ignored, even if
 * set. The small factories fill a description for the common cases, and PositioningPart turns it
 * into the bytes that the node-base record copies as they are.
 */
#include "tools/sound/SndNodePositioningWriter.h"

#include <utility>

#include "platform/system/ByteWriter.h"

namespace quill::tools {

std::vector<uint8_t> PositioningPart(const SndPositioningDesc& positioning) {
  plat::ByteWriter writer;
  writer.U8(positioning.overridesParent);
  // An inheriting node is a single 0 byte, the same as the default in SndNodeBaseDesc.
  if (positioning.overridesParent == 0) {
    return writer.Take();
  }
  writer.U32(positioning.centrePercent).F32(positioning.panLeftRight).F32(positioning.panFrontRear);
  writer.U8(positioning.is3D);
  if (positioning.is3D == 0) {
    writer.U8(positioning.pannerEnabled);
    return writer.Take();
  }
  writer.U32(positioning.type).U32(positioning.attenuationID).U8(positioning.spatialized);
  // Any type other than 2 or 3 ends the part after `spatialized`.
  if (positioning.type == 3) {
    writer.U8(positioning.dynamic);
  } else if (positioning.type == 2) {
    writer.U32(positioning.pathMode).U8(positioning.loop).U32(positioning.transitionMs);
    writer.U8(positioning.followOrientation);
    writer.U32(static_cast<uint32_t>(positioning.vertices.size() + positioning.extraVertices));
    for (const SndPathVertexDesc& vertex : positioning.vertices) {
      writer.F32(vertex.x).F32(vertex.y).F32(vertex.z).U32(vertex.durationMs);
    }
    writer.U32(static_cast<uint32_t>(positioning.items.size() + positioning.extraItems));
    for (const SndPathItemDesc& item : positioning.items) {
      writer.U32(item.firstVertex).U32(item.numVertices);
    }
    // The ranges form a second list after all vertex spans: two items give span, span, range,
    // range. The count is written once for both lists, so extraItems leaves each of them short.
    for (const SndPathItemDesc& item : positioning.items) {
      writer.F32(item.rangeX).F32(item.rangeZ);
    }
  }
  return writer.Take();
}

SndPositioningDesc InheritedPositioning() {
  SndPositioningDesc desc;
  desc.overridesParent = 0;
  return desc;
}

// is3D stays 0, so the part ends with the panner byte, 15 bytes in all.
SndPositioningDesc TwoDPositioning(float panLeftRight) {
  SndPositioningDesc desc;
  desc.panLeftRight = panLeftRight;
  desc.pannerEnabled = 1;
  return desc;
}

SndPositioningDesc GameDefinedPositioning(uint32_t attenuationID) {
  SndPositioningDesc desc;
  desc.is3D = 1;
  desc.type = 3;
  desc.attenuationID = attenuationID;
  desc.dynamic = 1;
  return desc;
}

// The vectors are taken by value and moved on, so a caller passing temporaries pays for no copy.
SndPositioningDesc PathPositioning(uint32_t mode, bool loop, std::vector<SndPathVertexDesc> vertices,
                                   std::vector<SndPathItemDesc> items, uint32_t transitionMs) {
  SndPositioningDesc desc;
  desc.is3D = 1;
  desc.type = 2;
  desc.pathMode = mode;
  desc.loop = loop ? 1 : 0;
  desc.transitionMs = transitionMs;
  desc.vertices = std::move(vertices);
  desc.items = std::move(items);
  return desc;
}

} // namespace quill::tools
