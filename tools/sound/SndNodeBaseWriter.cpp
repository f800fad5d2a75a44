/*
 * Writes the record that node items share, either into a caller's writer, as bytes of its own, or
 * as a whole item with the class's fields behind it. WriteNodeBaseRecord does the work for all
 * three and leaves the curves to WriteNodeCurves. Positioning and state groups arrive as ready
 * bytes and are copied unread. Some parts appear only under a condition, so the record's length
 * depends on its values.
 */
#include "tools/sound/SndNodeBaseWriter.h"

#include "tools/sound/SndBankItems.h"

namespace quill::tools {

namespace {

void WriteProperty(plat::ByteWriter& writer, const SndNodePropertyDesc& property) {
  writer.F32(property.value).F32(property.min).F32(property.max);
}

} // namespace

SndNodeCurveDesc LinearCurve(uint32_t rtpcID, uint32_t paramID, uint32_t curveID, float y100) {
  SndNodeCurveDesc curve;
  curve.rtpcID = rtpcID;
  curve.paramID = paramID;
  curve.curveID = curveID;
  // Both points use shape 4, the linear one.
  curve.points = {{0.0f, 0.0f, 4}, {100.0f, y100, 4}};
  return curve;
}

void WriteNodeCurves(plat::ByteWriter& writer, const std::vector<SndNodeCurveDesc>& curves,
                     uint16_t extraCurves) {
  // Size and extra are added first and then cut to 16 bits, so a sum of 65536 is written as 0.
  writer.U16(static_cast<uint16_t>(curves.size() + extraCurves));
  for (const SndNodeCurveDesc& curve : curves) {
    writer.U32(curve.rtpcID).U32(curve.paramID).U32(curve.curveID).U8(curve.scaling);
    writer.U16(static_cast<uint16_t>(curve.points.size() + curve.extraPoints));
    for (const SndCurvePointDesc& point : curve.points) {
      writer.F32(point.x).F32(point.y).U32(point.shape);
    }
  }
}

void WriteNodeBaseRecord(plat::ByteWriter& writer, const SndNodeBaseDesc& node, bool feedback) {
  const auto numEffects = static_cast<uint8_t>(node.effects.size() + node.extraEffects);
  writer.U8(node.effectsOverrideParent).U8(numEffects);
  // Tests the 8-bit count: extraEffects 1 with no effects still writes bypassBits, while a sum of
  // 256 becomes 0 and drops both the bypass byte and the effects.
  if (numEffects != 0) {
    writer.U8(node.bypassBits);
    for (const SndNodeEffectDesc& effect : node.effects) {
      writer.U8(effect.slot).U32(effect.effectID).U8(effect.shareSet).U8(effect.rendered);
    }
  }
  writer.U32(node.outputBusID).U32(node.parentID);
  writer.I8(node.priority)
      .U8(node.priorityOverridesParent)
      .U8(node.applyDistanceOffset)
      .I8(node.distanceOffset);
  WriteProperty(writer, node.volume);
  WriteProperty(writer, node.lfe);
  WriteProperty(writer, node.pitch);
  WriteProperty(writer, node.lpf);
  // No length goes in front, so the bytes must form a complete part; an empty vector would shift
  // all later fields, which is why the default is one 0 byte.
  writer.Bytes(node.positioning.data(), node.positioning.size());
  writer.U8(node.virtualBehavior).U8(node.newerWinsOnTie).U16(node.maxInstances);
  writer.U8(node.belowThresholdBehavior).U8(node.limitOverridesParent).U8(node.virtualOverridesParent);
  writer.Bytes(node.stateGroups.data(), node.stateGroups.size());
  WriteNodeCurves(writer, node.curves, node.extraCurves);
  if (feedback) {
    writer.U32(node.feedback.busID);
    // The motion part is 4 bytes for bus 0 and 28 otherwise, with two properties of 12 bytes each.
    if (node.feedback.busID != 0) {
      WriteProperty(writer, node.feedback.volume);
      WriteProperty(writer, node.feedback.lpf);
    }
  }
}

std::vector<uint8_t> NodeBaseRecord(const SndNodeBaseDesc& node, bool feedback) {
  plat::ByteWriter writer;
  WriteNodeBaseRecord(writer, node, feedback);
  return writer.Take();
}

SndBankItemDesc NodeItem(SndBankItemType type, uint32_t id, const SndNodeBaseDesc& node, bool feedback,
                         const std::vector<uint8_t>& rest) {
  plat::ByteWriter writer;
  WriteNodeBaseRecord(writer, node, feedback);
  // Appended without a length; an empty `rest` ends the item at the record.
  writer.Bytes(rest.data(), rest.size());
  return MakeItem(type, id, writer.Data());
}

} // namespace quill::tools
