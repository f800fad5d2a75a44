#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

namespace {

constexpr size_t kItemSize = 24;

struct PlaylistItem {
  SndUniqueID segmentID = 0; // 0: a group
  uint32_t playlistItemID = 0;
  uint32_t numChildren = 0;
  uint32_t groupType = 0;
  uint16_t loopCount = 0;
  uint16_t weight = 0;
  uint16_t avoidRepeat = 0;
  uint8_t shuffle = 0;
};

PlaylistItem ReadItem(plat::ByteReader& reader) {
  PlaylistItem item;
  uint8_t ignored = 0;
  reader.U32(item.segmentID);
  reader.U32(item.playlistItemID);
  reader.U32(item.numChildren);
  reader.U32(item.groupType);
  reader.U16(item.loopCount);
  reader.U16(item.weight);
  reader.U16(item.avoidRepeat);
  reader.U8(ignored);
  reader.U8(item.shuffle);
  return item;
}

// False when the group has no room for its children.
bool FillGroup(CSndRSSub& group, const PlaylistItem& item) {
  group.playlistItemID = item.playlistItemID;
  group.loopCount = item.loopCount;
  group.weight = item.weight;
  group.groupType = static_cast<CSndRSSub::GroupType>(item.groupType);
  group.avoidRepeat = item.avoidRepeat;
  group.shuffle = item.shuffle != 0;
  return group.ReserveChildren(item.numChildren);
}

// Whether the items form one tree from the first: every group's children are the items
// that follow it, each group's count fitting the items left, none left over. The open
// groups' remaining counts are kept on `open`. A stack that cannot grow fails it too.
bool CheckTree(const uint8_t* items, uint32_t count, SndPoolArray<uint32_t>& open) {
  if (count == 0) {
    return true;
  }
  plat::ByteReader reader(items, size_t{count} * kItemSize);
  const PlaylistItem root = ReadItem(reader);
  if (root.numChildren > count - 1) {
    return false;
  }
  if (!open.Append(root.numChildren, 16)) {
    return false;
  }
  for (uint32_t i = 1; i < count; ++i) {
    while (!open.Empty() && open[open.Count() - 1] == 0) {
      open.Erase(open.Count() - 1);
    }
    if (open.Empty()) {
      return false; // an item past the tree
    }
    --open[open.Count() - 1];
    const PlaylistItem item = ReadItem(reader);
    if (item.segmentID == 0) {
      if (item.numChildren > count - 1 - i) {
        return false;
      }
      if (!open.Append(item.numChildren, 16)) {
        return false;
      }
    }
  }
  for (const uint32_t left : open) {
    if (left != 0) {
      return false; // a group short of children
    }
  }
  return true;
}

} // namespace

CSndMusicRandomSequenceContainer* CSndMusicRandomSequenceContainer::Create(SndUniqueID id) {
  auto* const container = SndNew<CSndMusicRandomSequenceContainer>(g_DefaultPoolId, id);
  if (container != nullptr) {
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*container);
  }
  return container;
}

CSndMusicRandomSequenceContainer::~CSndMusicRandomSequenceContainer() {
  m_root.Clear();
}

SNDRESULT CSndMusicRandomSequenceContainer::CanAddChild(CSndParameterNodeBase& child) {
  return CanAddChildOf(child, 1u << kSndMusicSegmentCategory);
}

SNDRESULT CSndMusicRandomSequenceContainer::ReadFromBank(const uint8_t* data, uint32_t size, bool feedback) {
  plat::ByteReader reader(data, size);
  SNDRESULT result = ReadNodeBaseRecord(reader, false, feedback);
  if (result != SND_Success) {
    return result;
  }
  Block block;
  RulesView rules;
  uint32_t numItems = 0;
  if (!ParseBlock(reader, block) || !ParseRules(reader, rules) || !reader.U32(numItems) ||
      !reader.CanHold(numItems, kItemSize)) {
    return SND_Fail;
  }
  const uint8_t* const items = reader.Current();
  SndPoolArray<uint32_t> open;
  if (!CheckTree(items, numItems, open)) {
    return SND_Fail;
  }
  result = ApplyBlockAndRules(block, rules);
  if (result != SND_Success) {
    return result;
  }

  // The tree is built with the same walk: `group` is the open group that the next item
  // joins, `open` its count of children still to come and those of the groups above.
  m_root.Clear();
  open.Clear();
  if (numItems == 0) {
    return SND_Success;
  }
  plat::ByteReader itemReader(items, size_t{numItems} * kItemSize);
  const PlaylistItem rootItem = ReadItem(itemReader);
  if (!FillGroup(m_root, rootItem)) {
    m_root.Clear();
    AbandonRead();
    return SND_Fail;
  }
  static_cast<void>(open.Append(rootItem.numChildren)); // room from the check
  CSndRSSub* group = &m_root;
  for (uint32_t i = 1; i < numItems; ++i) {
    while (open[open.Count() - 1] == 0) {
      open.Erase(open.Count() - 1);
      group = group->pParent;
    }
    --open[open.Count() - 1];
    const PlaylistItem item = ReadItem(itemReader);
    CSndRSNode* node = nullptr;
    if (item.segmentID == 0) {
      auto* const sub = SndNew<CSndRSSub>(g_DefaultPoolId);
      if (sub != nullptr && FillGroup(*sub, item)) {
        node = sub;
      } else {
        SndDelete(g_DefaultPoolId, sub);
      }
    } else {
      auto* const segment = SndNew<CSndRSSegment>(g_DefaultPoolId);
      if (segment != nullptr) {
        segment->segmentID = item.segmentID;
        segment->playlistItemID = item.playlistItemID;
        segment->loopCount = item.loopCount;
        segment->weight = item.weight;
      }
      node = segment;
    }
    if (node == nullptr || !group->AddChild(node)) {
      SndDelete(g_DefaultPoolId, node);
      m_root.Clear();
      AbandonRead();
      return SND_Fail;
    }
    if (item.segmentID == 0) {
      static_cast<void>(open.Append(item.numChildren)); // room from the check
      group = static_cast<CSndRSSub*>(node);
    }
  }
  return SND_Success;
}
