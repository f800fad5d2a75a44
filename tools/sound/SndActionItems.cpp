/*
 * Composes the bodies of action items as little byte blocks. A caller builds a parameter block
 * with one of the functions ending in Params and stores it in `SndActionDesc::params`;
 * ActionRecordItem writes the shared record in front of it and passes the bytes to ActionItem,
 * which adds the type word and the ID. The results of the functions ending in Specific are no
 * blocks of their own: they go through ActiveActionParams, which sets them between the fade and
 * the exceptions.
 */
#include "tools/sound/SndActionItems.h"

#include "platform/system/ByteWriter.h"
#include "tools/sound/SndBankItems.h"

namespace quill::tools {

namespace {

// ValueSpecific fills this exactly, with a word and three floats (4 + 3 * 4); shorter blocks are
// padded to it.
constexpr size_t kSpecificSize = 16;

void WriteFade(plat::ByteWriter& writer, const SndActionFadeDesc& fade) {
  writer.U32(fade.timeMs).U32(fade.minMs).U32(fade.maxMs).U8(fade.curve);
}

void WriteExceptions(plat::ByteWriter& writer, const SndExceptionsDesc& exceptions) {
  // With two IDs and an `extra` of 3 the count reads 5, while only 8 bytes of IDs follow.
  writer.U32(static_cast<uint32_t>(exceptions.ids.size()) + exceptions.extra);
  for (const uint32_t id : exceptions.ids) {
    writer.U32(id);
  }
}

} // namespace

SndBankItemDesc ActionRecordItem(uint32_t id, uint32_t typeWord, const SndActionDesc& desc) {
  plat::ByteWriter writer;
  writer.U32(desc.targetID).U32(desc.delayMs).U32(desc.delayMinMs).U32(desc.delayMaxMs);
  // Presence follows the optional, not its length: an empty vector still writes 1, with no bytes
  // after it.
  writer.U32(desc.params.has_value() ? 1 : 0);
  if (desc.params.has_value()) {
    writer.Bytes(desc.params->data(), desc.params->size());
  }
  return ActionItem(id, typeWord, writer.Data());
}

std::vector<uint8_t> PlayActionParams(const SndActionFadeDesc& fade, uint32_t bankID,
                                      const SndExceptionsDesc& exceptions) {
  plat::ByteWriter writer;
  WriteFade(writer, fade);
  const std::vector<uint8_t> specific(kSpecificSize, 0);
  writer.Bytes(specific.data(), specific.size());
  WriteExceptions(writer, exceptions);
  // The bank ID's offset moves with the list: 13 bytes of fade, 16 of specific block, 4 of count
  // and 4 for each ID, so 41 with two IDs.
  writer.U32(bankID);
  return writer.Take();
}

std::vector<uint8_t> ActiveActionParams(const SndActionFadeDesc& fade, const std::vector<uint8_t>& specific,
                                        const SndExceptionsDesc& exceptions) {
  plat::ByteWriter writer;
  WriteFade(writer, fade);
  std::vector<uint8_t> block = specific;
  // Pads or cuts to the fixed size: the 4 bytes of PauseSpecific gain 12 zeros, and whatever
  // exceeds 16 bytes is dropped.
  block.resize(kSpecificSize, 0);
  writer.Bytes(block.data(), block.size());
  WriteExceptions(writer, exceptions);
  return writer.Take();
}

std::vector<uint8_t> PauseSpecific(bool alsoPendingResumes) {
  plat::ByteWriter writer;
  writer.U32(alsoPendingResumes ? 1 : 0);
  return writer.Take();
}

std::vector<uint8_t> ResumeSpecific(bool masterResume) {
  plat::ByteWriter writer;
  writer.U32(masterResume ? 1 : 0);
  return writer.Take();
}

std::vector<uint8_t> ValueSpecific(uint32_t meaning, float value, float min, float max) {
  plat::ByteWriter writer;
  writer.U32(meaning).F32(value).F32(min).F32(max);
  return writer.Take();
}

std::vector<uint8_t> SeekActionParams(bool percentage, float value, float min, float max, bool snap,
                                      const SndExceptionsDesc& exceptions) {
  // A seek has neither fade nor specific block; its own fields take 1 + 12 + 1 bytes, so the
  // exception count starts at offset 14, unaligned.
  plat::ByteWriter writer;
  writer.U8(percentage ? 1 : 0).F32(value).F32(min).F32(max).U8(snap ? 1 : 0);
  WriteExceptions(writer, exceptions);
  return writer.Take();
}

std::vector<uint8_t> BypassActionParams(bool bypass, uint8_t mask, const SndExceptionsDesc& exceptions) {
  plat::ByteWriter writer;
  writer.U8(bypass ? 1 : 0).U8(mask);
  WriteExceptions(writer, exceptions);
  return writer.Take();
}

std::vector<uint8_t> RTPCActionParams(uint32_t rtpcID, float value) {
  plat::ByteWriter writer;
  writer.U32(rtpcID).F32(value);
  return writer.Take();
}

std::vector<uint8_t> GroupActionParams(uint32_t groupID, uint32_t stateID) {
  plat::ByteWriter writer;
  writer.U32(groupID).U32(stateID);
  return writer.Take();
}

} // namespace quill::tools
