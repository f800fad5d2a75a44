/*
 * Builds item bodies from the inside out: a function writes the fields of its layout, then
 * MakeItem sets the ID before them and pairs the bytes with the item type. DialogueEventItem
 * bypasses MakeItem because its body writer takes the ID itself. Source records are not items but
 * bytes for an item to embed, either at a writer's position or as a vector.
 */
#include "tools/sound/SndBankItems.h"

namespace quill::tools {

SndBankItemDesc MakeItem(SndBankItemType type, uint32_t id, const std::vector<uint8_t>& rest) {
  plat::ByteWriter writer;
  writer.U32(id).Bytes(rest.data(), rest.size());
  SndBankItemDesc item;
  item.type = type;
  item.body = writer.Take();
  return item;
}

SndBankItemDesc StateItem(uint32_t id, float volume, float lfe, float pitch, float lowPass) {
  plat::ByteWriter writer;
  writer.F32(volume).F32(lfe).F32(pitch).F32(lowPass);
  return MakeItem(SndBankItemType::State, id, writer.Data());
}

SndBankItemDesc ActionItem(uint32_t id, uint32_t typeWord, const std::vector<uint8_t>& rest) {
  plat::ByteWriter writer;
  writer.U32(typeWord).Bytes(rest.data(), rest.size());
  return MakeItem(SndBankItemType::Action, id, writer.Data());
}

SndBankItemDesc DialogueEventItem(uint32_t id, const std::vector<uint32_t>& argumentGroups,
                                  uint8_t probability, uint8_t mode,
                                  const std::vector<SndDecisionNode>& tree) {
  SndBankItemDesc item;
  item.type = SndBankItemType::DialogueEvent;
  item.body = WriteDialogueEventBody(id, argumentGroups, probability, mode, tree);
  return item;
}

void WriteSourceRecord(plat::ByteWriter& writer, const SndSourceDesc& source) {
  writer.U32(source.pluginKey).U32(source.streamType).U32(source.sourceID).U32(source.fileID);
  // A file-streamed record is therefore 17 bytes up to and including the flags, and others are 25.
  if (source.streamType != kSndStreamTypeFile) {
    writer.U32(source.offset).U32(source.size);
  }
  writer.U8(source.flags);
  // The type in the key decides whether a parameter block exists at all: with the default codec
  // key, `params` is ignored even when filled.
  const uint32_t type = source.pluginKey & kSndPluginTypeMask;
  if (type == kSndPluginTypeSource || type == kSndPluginTypeMotionSource) {
    // An override changes only the number: 8 bytes of parameters declared as 100 are still written
    // as 8.
    writer.U32(source.declaredParamSize.value_or(static_cast<uint32_t>(source.params.size())));
    writer.Bytes(source.params.data(), source.params.size());
  }
}

std::vector<uint8_t> SourceRecord(const SndSourceDesc& source) {
  plat::ByteWriter writer;
  WriteSourceRecord(writer, source);
  return writer.Take();
}

} // namespace quill::tools
