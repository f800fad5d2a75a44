#pragma once
// The node-base record that every node's hierarchy item carries after its ID (and, for
// some classes, fields of their own): effects, output bus and parent, priority,
// properties with their ranges, positioning, advanced settings, state groups, game-
// parameter curves and, in banks that declare motion data, the motion part. Damage on
// request: counts larger than their data.

#include <cstdint>
#include <vector>

#include "platform/system/ByteWriter.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndEnvironmentCurvesWriter.h"

namespace quill::tools {

struct SndNodeEffectDesc {
  uint8_t slot = 0;
  uint32_t effectID = 0;
  uint8_t shareSet = 0;
  uint8_t rendered = 0;
};

// A value with the range plays draw an offset from.
struct SndNodePropertyDesc {
  float value = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
};

struct SndNodeCurveDesc {
  uint32_t rtpcID = 0;
  uint32_t paramID = 0;
  uint32_t curveID = 0;
  uint8_t scaling = 0;
  std::vector<SndCurvePointDesc> points;
  uint32_t extraPoints = 0; // damage: written into the count, not into the data
};

struct SndNodeFeedbackDesc {
  uint32_t busID = 0; // 0: nothing more is written
  SndNodePropertyDesc volume;
  SndNodePropertyDesc lpf;
};

struct SndNodeBaseDesc {
  uint8_t effectsOverrideParent = 0;
  uint8_t bypassBits = 0; // written only with effects
  std::vector<SndNodeEffectDesc> effects;
  uint8_t extraEffects = 0; // damage

  uint32_t outputBusID = 0;
  uint32_t parentID = 0;

  int8_t priority = 50;
  uint8_t priorityOverridesParent = 0;
  uint8_t applyDistanceOffset = 0;
  int8_t distanceOffset = 0;

  SndNodePropertyDesc volume; // dB
  SndNodePropertyDesc lfe;    // dB
  SndNodePropertyDesc pitch;  // cents
  SndNodePropertyDesc lpf;

  // As the caller composes it; by default a node that takes its parent's.
  std::vector<uint8_t> positioning = {0};

  uint8_t virtualBehavior = 0;
  uint8_t newerWinsOnTie = 0;
  uint16_t maxInstances = 0;
  uint8_t belowThresholdBehavior = 0;
  uint8_t limitOverridesParent = 0;
  uint8_t virtualOverridesParent = 0;

  // As the caller composes it; by default no state group.
  std::vector<uint8_t> stateGroups = {0, 0, 0, 0};

  std::vector<SndNodeCurveDesc> curves;
  uint16_t extraCurves = 0; // damage

  SndNodeFeedbackDesc feedback; // written only when the bank declares motion data
};

// A curve of `paramID` over game parameter `rtpcID`, from (0, 0) to (100, y100), linear.
SndNodeCurveDesc LinearCurve(uint32_t rtpcID, uint32_t paramID, uint32_t curveID, float y100);

// The game-parameter curves part alone (buses carry it in a layout of their own).
void WriteNodeCurves(plat::ByteWriter& writer, const std::vector<SndNodeCurveDesc>& curves,
                     uint16_t extraCurves = 0);

// The record at the writer's position; the motion part only with `feedback`.
void WriteNodeBaseRecord(plat::ByteWriter& writer, const SndNodeBaseDesc& node, bool feedback);
std::vector<uint8_t> NodeBaseRecord(const SndNodeBaseDesc& node, bool feedback);

// An item of a node class: the ID, the record, then `rest` (the class's own fields).
SndBankItemDesc NodeItem(SndBankItemType type, uint32_t id, const SndNodeBaseDesc& node, bool feedback,
                         const std::vector<uint8_t>& rest = {});

} // namespace quill::tools
