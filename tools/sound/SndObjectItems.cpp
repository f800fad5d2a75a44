/*
 * Turns descriptions of events, actor-mixers, attenuations and feedback nodes into bank items.
 * Each function fills a local ByteWriter in the order the fields are to be read, then hands the
 * bytes to MakeItem, or to NodeItem where the node-base record is added there. The extra counts
 * raise only a written count, never the data behind it.
 */
#include "tools/sound/SndObjectItems.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

namespace {

void WriteCurve(plat::ByteWriter& writer, const SndAttenuationCurveDesc& curve) {
  // Two points with extraPoints 3 write a count of 5, yet only two points follow.
  writer.U8(curve.scaling).U16(static_cast<uint16_t>(curve.points.size() + curve.extraPoints));
  for (const SndCurvePointDesc& point : curve.points) {
    writer.F32(point.x).F32(point.y).U32(point.shape);
  }
}

} // namespace

SndBankItemDesc EventItem(uint32_t id, const std::vector<uint32_t>& actionIDs, uint32_t extraActions) {
  plat::ByteWriter writer;
  writer.U32(static_cast<uint32_t>(actionIDs.size()) + extraActions);
  for (const uint32_t actionID : actionIDs) {
    writer.U32(actionID);
  }
  return MakeItem(SndBankItemType::Event, id, writer.Data());
}

SndBankItemDesc ActorMixerItem(uint32_t id, const SndNodeBaseDesc& node, bool feedback,
                               const std::vector<uint32_t>& children, uint32_t extraChildren) {
  plat::ByteWriter writer;
  writer.U32(static_cast<uint32_t>(children.size()) + extraChildren);
  for (const uint32_t child : children) {
    writer.U32(child);
  }
  // Only the child list is in the writer; NodeItem gets the node description separately.
  return NodeItem(SndBankItemType::ActorMixer, id, node, feedback, writer.Data());
}

SndAttenuationCurveDesc FallingCurve(float radius, float volume) {
  SndAttenuationCurveDesc curve;
  // FallingCurve(100, -96) gives the points (0, 0) and (100, -96).
  curve.points = {{0.0f, 0.0f, 4}, {radius, volume, 4}};
  return curve;
}

SndBankItemDesc AttenuationItem(uint32_t id, const SndAttenuationDesc& desc) {
  plat::ByteWriter writer;
  // The flag byte tells whether the four cone floats follow, so both must depend on the same
  // field.
  writer.U8(desc.cone ? 1 : 0);
  if (desc.cone) {
    writer.F32(desc.innerAngle).F32(desc.outerAngle).F32(desc.outsideVolume).F32(desc.lowPass);
  }
  for (const uint8_t use : desc.uses) {
    writer.U8(use);
  }
  // One byte holds this count, so keep the list to 255 curves.
  writer.U8(static_cast<uint8_t>(desc.curves.size()));
  for (const SndAttenuationCurveDesc& curve : desc.curves) {
    WriteCurve(writer, curve);
  }
  writer.U16(static_cast<uint16_t>(desc.rtpc.size() + desc.extraRTPC));
  for (const SndAttenuationRTPCDesc& entry : desc.rtpc) {
    writer.U32(entry.rtpcID).U32(entry.paramID).U32(entry.curveID);
    WriteCurve(writer, entry.curve);
  }
  return MakeItem(SndBankItemType::Attenuation, id, writer.Data());
}

SndBankItemDesc FeedbackNodeItem(uint32_t id, const SndFeedbackNodeDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  writer.U32(static_cast<uint32_t>(desc.sources.size()) + desc.extraSources);
  for (const SndFeedbackSourceDesc& source : desc.sources) {
    writer.U16(source.companyID).U16(source.deviceID).F32(source.volumeOffset);
    WriteSourceRecord(writer, source.source);
  }
  // The node-base record sits between the sources and the loop fields, so it is written here
  // rather than through NodeItem.
  WriteNodeBaseRecord(writer, desc.node, feedback);
  writer.I16(desc.loopCount).U16(desc.loopMin).U16(desc.loopMax);
  return MakeItem(SndBankItemType::FeedbackNode, id, writer.Data());
}

} // namespace quill::tools
