/*
 * Builds one body layout for both kinds of effect item, so the two item functions differ only in
 * the type they hand to MakeItem.
 */
#include "tools/sound/SndFxItems.h"

#include "platform/system/ByteWriter.h"
#include "tools/sound/SndBankItems.h"

namespace quill::tools {

std::vector<uint8_t> FxBody(const SndFxDesc& desc) {
  plat::ByteWriter writer;
  writer.U32(desc.pluginID);
  // A set declaredParamSize replaces the true size in the field only; the whole parameter block
  // still follows.
  writer.U32(desc.declaredParamSize.value_or(static_cast<uint32_t>(desc.params.size())));
  writer.Bytes(desc.params.data(), desc.params.size());
  // The sum is cut to 8 bits: 255 entries with extraMedia 1 write a count of 0, yet all 255
  // entries follow.
  writer.U8(static_cast<uint8_t>(desc.media.size() + desc.extraMedia));
  for (const auto& [index, mediaID] : desc.media) {
    writer.U8(index).U32(mediaID);
  }
  writer.U16(static_cast<uint16_t>(desc.rtpc.size() + desc.extraRTPC));
  for (const SndFxRTPCDesc& rtpc : desc.rtpc) {
    writer.U32(rtpc.rtpcID).U32(rtpc.paramID).U32(rtpc.curveID).U8(rtpc.scaling);
    writer.U16(static_cast<uint16_t>(rtpc.points.size() + rtpc.extraPoints));
    for (const SndFxPointDesc& point : rtpc.points) {
      writer.F32(point.x).F32(point.y).U32(point.interpolation);
    }
  }
  return writer.Take();
}

SndBankItemDesc FxShareSetItem(uint32_t id, const SndFxDesc& desc) {
  return MakeItem(SndBankItemType::FxShareSet, id, FxBody(desc));
}

SndBankItemDesc FxCustomItem(uint32_t id, const SndFxDesc& desc) {
  return MakeItem(SndBankItemType::FxCustom, id, FxBody(desc));
}

} // namespace quill::tools
