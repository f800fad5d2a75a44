/*
 * Serialises one bus description into an item body, the same for both bus types, which differ just
 * in the type given to MakeItem. The fields have no tags, so their order and widths are the
 * format, and optional parts must be left out exactly when the reader expects none.
 */
#include "tools/sound/SndBusItems.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

namespace {

std::vector<uint8_t> BusBody(const SndBusDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  writer.U32(desc.parentBusID);
  writer.F32(desc.volume).F32(desc.lfe).F32(desc.pitch).F32(desc.lpf);
  writer.U8(desc.killNewest).U16(desc.maxInstances).U8(desc.limitHere).U16(desc.channelMask).U16(0);
  writer.U8(desc.submix).U32(desc.recoveryMs).F32(desc.maxDuckVolume);
  writer.U32(static_cast<uint32_t>(desc.duckRules.size()) + desc.extraDuckRules);
  for (const SndDuckRuleDesc& rule : desc.duckRules) {
    writer.U32(rule.targetBusID).F32(rule.duckVolume).U32(rule.fadeOutMs).U32(rule.fadeInMs).U8(rule.curve);
  }
  const auto numEffects = static_cast<uint8_t>(desc.effects.size() + desc.extraEffects);
  writer.U8(numEffects);
  // The bypass byte exists when the written count is non-zero or the submix flag is set. One extra
  // effect and no real ones is enough to bring it in.
  if (numEffects != 0 || desc.submix != 0) {
    writer.U8(desc.bypassBits);
    for (const SndNodeEffectDesc& effect : desc.effects) {
      writer.U8(effect.slot).U32(effect.effectID).U8(effect.shareSet).U8(effect.rendered);
    }
  }
  WriteNodeCurves(writer, desc.curves, desc.extraCurves);
  writer.Bytes(desc.stateGroups.data(), desc.stateGroups.size());
  if (feedback) {
    writer.U32(desc.feedback.busID);
    // A zero bus ID ends the motion part; otherwise six floats follow, volume first and then lpf,
    // each as value, min, max.
    if (desc.feedback.busID != 0) {
      for (const SndNodePropertyDesc* p : {&desc.feedback.volume, &desc.feedback.lpf}) {
        writer.F32(p->value).F32(p->min).F32(p->max);
      }
    }
  }
  return writer.Take();
}

} // namespace

SndBankItemDesc BusItem(uint32_t id, const SndBusDesc& desc, bool feedback) {
  return MakeItem(SndBankItemType::Bus, id, BusBody(desc, feedback));
}

SndBankItemDesc FeedbackBusItem(uint32_t id, const SndBusDesc& desc, bool feedback) {
  return MakeItem(SndBankItemType::FeedbackBus, id, BusBody(desc, feedback));
}

} // namespace quill::tools
