#pragma once
// The positioning part of the node-base record: whether the node positions its plays itself, its 2D
// pan, and for 3D the attenuation and either game-defined positions or a path playlist.
// Damage on request: counts larger than their data.

#include <cstdint>
#include <vector>

namespace quill::tools {

struct SndPathVertexDesc {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint32_t durationMs = 0;
};

struct SndPathItemDesc {
  uint32_t firstVertex = 0;
  uint32_t numVertices = 0;
  float rangeX = 0.0f;
  float rangeZ = 0.0f;
};

struct SndPositioningDesc {
  uint8_t overridesParent = 1; // 0: nothing more is written
  uint32_t centrePercent = 100;
  float panLeftRight = 0.0f;
  float panFrontRear = 0.0f;
  uint8_t is3D = 0;
  uint8_t pannerEnabled = 0; // 2D only

  uint32_t type = 3; // 2 path, 3 game-defined
  uint32_t attenuationID = 0;
  uint8_t spatialized = 1;
  uint8_t dynamic = 0; // game-defined only

  uint32_t pathMode = 0; // bit 0 random, bit 1 continuous
  uint8_t loop = 0;
  uint32_t transitionMs = 0;
  uint8_t followOrientation = 0;
  std::vector<SndPathVertexDesc> vertices;
  std::vector<SndPathItemDesc> items;
  uint32_t extraVertices = 0; // damage
  uint32_t extraItems = 0;    // damage
};

// The part as SndNodeBaseDesc::positioning takes it.
std::vector<uint8_t> PositioningPart(const SndPositioningDesc& positioning);

// A node that leaves positioning to its parent.
SndPositioningDesc InheritedPositioning();
// A node that pans in 2D, with the panner on.
SndPositioningDesc TwoDPositioning(float panLeftRight);
// A 3D node at the game object's positions (dynamic), attenuated by `attenuationID`.
SndPositioningDesc GameDefinedPositioning(uint32_t attenuationID);
// A 3D node on a path of `items` over `vertices`.
SndPositioningDesc PathPositioning(uint32_t mode, bool loop, std::vector<SndPathVertexDesc> vertices,
                                   std::vector<SndPathItemDesc> items, uint32_t transitionMs = 0);

} // namespace quill::tools
