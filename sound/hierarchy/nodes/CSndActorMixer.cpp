#include "sound/hierarchy/nodes/CSndActorMixer.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

namespace {

constexpr uint32_t kBusCategory = 0;
constexpr SNDRESULT kChildIsBus = static_cast<SNDRESULT>(4);

} // namespace

CSndActorMixer* CSndActorMixer::Create(SndUniqueID id) {
  auto* const node = SndNew<CSndActorMixer>(g_DefaultPoolId, id);
  if (node != nullptr) {
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
  }
  return node;
}

SNDRESULT CSndActorMixer::CanAddChild(CSndParameterNodeBase& child) {
  if (child.GetCategory() == kBusCategory) {
    return kChildIsBus;
  }
  return CheckNewChild(child);
}

SNDRESULT CSndActorMixer::ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback) {
  plat::ByteReader reader(data, size);
  SNDRESULT result = ReadNodeBaseRecord(reader, partialLoad, feedback);
  if (result != SND_Success || partialLoad) {
    return result;
  }
  uint32_t count = 0;
  if (!reader.U32(count)) {
    return SND_Fail;
  }
  result = ReadChildren(reader, count);
  if (result != SND_Success) {
    // Each child holds a reference on the node: kept, they would keep the failed node
    // alive in the node table, where a later bank would find it half read.
    RemoveAllChildren();
  }
  return result;
}
