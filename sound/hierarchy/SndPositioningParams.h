#pragma once
// Positioning as a node keeps it (SndNodePositioning, made only for 3D) and as a play
// takes a copy of it (SndPositioningParams, owned by the playing instance). The copy
// points into the node's vertices and playlist: a playing instance holds its node.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/hierarchy/SndPathTypes.h"

class CSndIndexable;

// The 3D positioning types; others carry no further data.
inline constexpr uint32_t kSndPositioningPath = 2; // user-defined
inline constexpr uint32_t kSndPositioningGame = 3; // game-defined

// The flag byte.
inline constexpr uint8_t kSndPositioningSpatialized = 0x01;
inline constexpr uint8_t kSndPositioningRTPCDriven = 0x04; // pan by game parameters 20 or 21
inline constexpr uint8_t kSndPositioningDynamic = 0x08;
inline constexpr uint8_t kSndPositioningFollowOrientation = 0x10;
inline constexpr uint8_t kSndPositioningLoopPath = 0x20;

class SndPositioningParams {
public:
  SndPositioningParams() = default;
  // Gives back the attenuation a playing instance took.
  virtual ~SndPositioningParams();
  SndPositioningParams(const SndPositioningParams&) = delete;
  SndPositioningParams& operator=(const SndPositioningParams&) = delete;

  // Every value of `other`. The attenuation this one took stays, unless it was taken for
  // another attenuation ID.
  void CopyValuesFrom(const SndPositioningParams& other);

  SndUniqueID ownerNodeID = 0;
  uint32_t type = 0;
  SndUniqueID attenuationID = 0;
  float attenuationValues[2] = {0.0f, 0.0f}; // filled from the attenuation by the instance
  float unsetValues[3] = {0.0f, 0.0f, 1.0f}; // no bank sets these
  uint32_t pathMode = 0;                     // kSndPathRandom, kSndPathContinuous
  uint32_t pathTransitionMs = 0;
  SndPathVertex* pVertices = nullptr;
  uint32_t numVertices = 0;
  SndPathListItem* pPlaylist = nullptr;
  uint32_t numItems = 0;
  uint8_t flags = kSndPositioningDynamic | kSndPositioningFollowOrientation;
  // Looked up and referenced on first use by a playing instance.
  CSndIndexable* pAttenuation = nullptr;
};

// A node's own 3D positioning: its vertices and playlist (owned) and where its step
// play goes on.
class SndNodePositioning final : public SndPositioningParams {
public:
  SndNodePositioning() = default;
  // Frees the vertices, the playlist and the saved played flags.
  ~SndNodePositioning() override;

  // Frees the vertices and the playlist, and forgets the saved state (its flags were
  // counted for the old playlist).
  void FreePath();

  SndPathState pathState;
};
