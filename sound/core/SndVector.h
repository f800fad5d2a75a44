#pragma once
// A point or direction in the game's space: the API's positions and the engine's math
// share this one record.

struct SndVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};
