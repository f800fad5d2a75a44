#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/CRenderInstance.h"

#include <cstdint>

// One kind of particle of a particle script ("PARTICLE<n>"): ranges the spawns draw
// from, how colour, size and rotation run over a particle's life, and how many of the
// kind the effect wants alive.
struct ParticleType {
  float velocityMin[3] = {};
  float velocityMax[3] = {};
  float offsetMin[3] = {};
  float offsetMax[3] = {};
  float accelerationMin[3] = {};
  float accelerationMax[3] = {};
  RenderColor startColor;
  RenderColor endColor;
  float size = 0.0f;
  float endSize = 0.0f;
  float midSize = 0.0f;
  // Whole numbers held as floats, as is the count of this type now alive.
  float minCount = 0.0f;
  float maxCount = 0.0f;
  float spawned = 0.0f;
  float maxLife = 0.0f; // seconds
  float minLife = 0.0f;
  float startRotation = 0.0f; // radians
  float endRotation = 0.0f;
  bool randomRotation = false;
  std::int32_t texture = -1;
};

// One slot of a particle effect's pool; a particle is born and dies in place.
struct Particle {
  CMatrix world; // its translation row is the particle's position
  float velocity[3] = {};
  float acceleration[3] = {};
  RenderColor color;
  float age = 0.0f; // seconds
  float lifetime = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float rotation = 0.0f;
  std::int32_t texture = -1;
  std::uint32_t type = 0;
  bool alive = false;
  // False negates the rotation each update.
  bool keepsRotationSign = true;
};
