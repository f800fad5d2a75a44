#pragma once
// What a 3D path plays, as a node's positioning reads it from its bank: vertices, the
// items of the playlist that each take a run of them, and the state a node keeps so that
// its next play in step mode takes the next item.

#include <cstdint>

// A point of a path, and the time in milliseconds to the next one (for an item's last
// vertex, the time to the next item).
struct SndPathVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint32_t durationMs = 0;
};

// One item of a playlist: a run of the node's vertices and how far x and z may stray
// from them at random.
struct SndPathListItem {
  SndPathVertex* pVertices = nullptr;
  uint32_t numVertices = 0;
  float rangeX = 0.0f;
  float rangeZ = 0.0f;
};

// Where the node's step play goes on: the next item's index, and which items a random
// playlist has already taken (one byte each, owned by the node once a path hands it over).
struct SndPathState {
  uint16_t playlistIndex = 0;
  uint8_t* pPlayed = nullptr;
};

// The play mode's bits.
inline constexpr uint32_t kSndPathRandom = 0x1;     // else in sequence
inline constexpr uint32_t kSndPathContinuous = 0x2; // else one item per play
