#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/CRenderInstance.h"

#include <cstdint>

// One node of a geometry effect ("NODE<n>"): a camera-facing sprite (billboard) or a
// static mesh, shown during its own window of the effect's cycle while its offset, size
// or scale, colour and turns run from start to end values.
struct GeometryNode {
  std::int32_t mesh = -1; // mesh nodes only: billboards draw the effect's particle quad
  std::int32_t texture = -1;
  std::int32_t shader = -1;
  bool billboard = false;
  float startOffset[3] = {};
  float endOffset[3] = {};
  // A billboard's width and height are x and y.
  float startScale[3] = {};
  float endScale[3] = {};
  RenderColor startColor;
  RenderColor endColor;
  float startRotation = 0.0f; // radians about the vertical axis
  float endRotation = 0.0f;
  float rotationSign = 1.0f;
  float startRoll = 0.0f; // radians about the viewing axis (billboards)
  float endRoll = 0.0f;
  float startTime = 0.0f; // seconds within the cycle
  float endTime = 0.0f;
  float length = 0.0f;
  float fadeStart = 0.0f;
  float bobAmount = 0.0f;
  float bobSign = 1.0f;
  bool fade = false;
  bool bob = false;

  // What Update works out.
  float offset[3] = {};
  float scale[3] = {};
  RenderColor color;
  float rotation = 0.0f;
  float roll = 0.0f;
  CMatrix matrix;
  bool active = false;
};
