/*
 * Turns container descriptions into bank items. Each function writes the container's own fields
 * into a ByteWriter, then gives those bytes to NodeItem with the node description and the feedback
 * flag, which says whether the bank declares motion data. Lists are a count followed by their
 * elements, and nested lists repeat that pattern, so a count raised by an extra shifts how the
 * rest of the body is read.
 */
#include "tools/sound/SndContainerItems.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

SndBankItemDesc RandomSequenceItem(uint32_t id, const SndRandomSequenceDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  writer.U16(desc.loopCount);
  writer.F32(desc.transitionTime);
  writer.F32(desc.transitionMin);
  writer.F32(desc.transitionMax);
  writer.U16(desc.avoidRepeat);
  writer.U8(desc.transitionMode);
  writer.U8(desc.randomMode);
  writer.U8(desc.playMode);
  // Still has to be written, as it holds the place in front of the five flags that follow.
  writer.U8(0); // not read
  writer.U8(desc.resetEachPlay ? 1 : 0);
  writer.U8(desc.restartBackward ? 1 : 0);
  writer.U8(desc.continuous ? 1 : 0);
  writer.U8(desc.global ? 1 : 0);
  writer.U32(static_cast<uint32_t>(desc.children.size()) + desc.extraChildren);
  for (const uint32_t child : desc.children) {
    writer.U32(child);
  }
  // This count has 16 bits where the children's has 32. Each entry after it takes 5 bytes, an ID
  // and a weight.
  writer.U16(static_cast<uint16_t>(desc.playlist.size() + desc.extraItems));
  for (const SndPlaylistItemDesc& item : desc.playlist) {
    writer.U32(item.id);
    writer.U8(item.weight);
  }
  return NodeItem(SndBankItemType::RandomSequenceContainer, id, desc.node, feedback, writer.Data());
}

SndBankItemDesc SwitchContainerItem(uint32_t id, const SndSwitchContainerDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  writer.U32(desc.groupType);
  writer.U32(desc.groupID);
  writer.U32(desc.defaultSwitch);
  writer.U8(desc.continuousValidation ? 1 : 0);
  writer.U32(static_cast<uint32_t>(desc.children.size()) + desc.extraChildren);
  for (const uint32_t child : desc.children) {
    writer.U32(child);
  }
  // Packages and their child IDs go out as given, without a check against the children above, so a
  // fixture can name a child the container doesn't list.
  writer.U32(static_cast<uint32_t>(desc.packages.size()) + desc.extraPackages);
  for (const SndSwitchPackageDesc& package : desc.packages) {
    writer.U32(package.switchID);
    writer.U32(static_cast<uint32_t>(package.children.size()) + package.extraChildren);
    for (const uint32_t child : package.children) {
      writer.U32(child);
    }
  }
  // Each record takes 18 bytes: the child ID, two one-byte flags, then the mode and the two fade
  // times as 32-bit words.
  writer.U32(static_cast<uint32_t>(desc.childParams.size()) + desc.extraChildParams);
  for (const SndSwitchChildParamsDesc& params : desc.childParams) {
    writer.U32(params.childID);
    writer.U8(params.firstTimeOnly ? 1 : 0);
    writer.U8(params.continueAcrossSwitch ? 1 : 0);
    writer.U32(params.mode);
    writer.U32(params.fadeOutMs);
    writer.U32(params.fadeInMs);
  }
  return NodeItem(SndBankItemType::SwitchContainer, id, desc.node, feedback, writer.Data());
}

SndBankItemDesc LayerContainerItem(uint32_t id, const SndLayerContainerDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  writer.U32(static_cast<uint32_t>(desc.children.size()) + desc.extraChildren);
  for (const uint32_t child : desc.children) {
    writer.U32(child);
  }
  writer.U32(static_cast<uint32_t>(desc.layers.size()) + desc.extraLayers);
  for (const SndLayerDesc& layer : desc.layers) {
    writer.U32(layer.layerID);
    // The layer's curves sit between its ID and its cross-fade parameter, so a wrong curve count
    // also displaces the cross-fade fields.
    WriteNodeCurves(writer, layer.curves, layer.extraCurves);
    writer.U32(layer.crossFadeRTPC);
    writer.F32(layer.crossFadeDefault);
    // Associations and their points have separate extras, so either level can be damaged while the
    // other stays right. A point takes 12 bytes.
    writer.U32(static_cast<uint32_t>(layer.associations.size()) + layer.extraAssociations);
    for (const SndLayerAssociationDesc& association : layer.associations) {
      writer.U32(association.childID);
      writer.U32(static_cast<uint32_t>(association.points.size()) + association.extraPoints);
      for (const SndCurvePointDesc& point : association.points) {
        writer.F32(point.x).F32(point.y).U32(point.shape);
      }
    }
  }
  return NodeItem(SndBankItemType::LayerContainer, id, desc.node, feedback, writer.Data());
}

} // namespace quill::tools
