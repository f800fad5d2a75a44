#include "sound/core/syncs/SndDecisionTree.h"

#include <algorithm>
#include <initializer_list>

#include "platform/system/ByteReader.h"
#include "platform/system/Random.h"
#include "sound/core/memory/SndPoolArray.h"

namespace {

constexpr uint16_t kCertainWeight = 100;

} // namespace

SndDecisionTree::Node SndDecisionTree::ReadNode(uint32_t index) const {
  // Validate() has checked every index that reaches here.
  plat::ByteReader reader(m_pTree + static_cast<size_t>(index) * kNodeBytes, kNodeBytes);
  Node node{};
  reader.U32(node.key);
  reader.U32(node.payload);
  reader.U16(node.weight);
  reader.U16(node.probability);
  return node;
}

template <class Visit> SNDRESULT SndDecisionTree::WalkChildRanges(Visit&& visit) const {
  // A tree of no nodes is an event whose paths are all gone: it resolves to nothing (no
  // resolution reads a tree it does not have), where refusing it would refuse its bank.
  if (m_uDepth == 0 || m_uTreeSize == 0) {
    return SND_Success;
  }
  const uint32_t nodes = NodeCount();
  if (nodes == 0 || m_uTreeSize % kNodeBytes != 0) {
    return SND_BadMediaHeader;
  }
  // Each node enters the queue at most once, so one block of `nodes` holds every level.
  SndPoolArray<uint8_t> reached;
  SndPoolArray<uint32_t> queue;
  if (!reached.Reserve(nodes) || !queue.Reserve(nodes)) {
    return SND_InsufficientMemory;
  }
  // Neither array outgrows the room reserved above, so no append below can fail.
  for (uint32_t i = 0; i < nodes; ++i) {
    (void)reached.Append(0);
  }
  reached[0] = 1;
  (void)queue.Append(0);
  // Level by level: the nodes above the last level are inner nodes whose children must
  // lie in the tree and belong to nobody else.
  uint32_t levelBegin = 0;
  for (uint32_t level = 0; level < m_uDepth; ++level) {
    const uint32_t levelEnd = queue.Count();
    for (uint32_t i = levelBegin; i < levelEnd; ++i) {
      const Node node = ReadNode(queue[i]);
      const uint32_t first = FirstChild(node);
      const uint32_t count = ChildCount(node);
      if (first >= nodes || count > nodes - first) {
        return SND_BadMediaHeader;
      }
      for (uint32_t child = first; child < first + count; ++child) {
        if (reached[child] != 0) {
          return SND_BadMediaHeader;
        }
        reached[child] = 1;
        (void)queue.Append(child);
      }
      const SNDRESULT visited = visit(first, count);
      if (visited != SND_Success) {
        return visited;
      }
    }
    levelBegin = levelEnd;
  }
  return SND_Success;
}

SNDRESULT SndDecisionTree::Validate() const {
  return WalkChildRanges([](uint32_t, uint32_t) { return SND_Success; });
}

SNDRESULT SndDecisionTree::SortChildren(uint8_t* tree) const {
  struct Entry {
    Node node;
    uint32_t position;
  };
  SndDecisionTree view = *this;
  view.m_pTree = tree;
  // Each range is sorted before its nodes are read as parents, so the walk goes on over
  // the sorted tree.
  return view.WalkChildRanges([&view, tree](uint32_t first, uint32_t count) {
    bool sorted = true;
    for (uint32_t i = first + 1; i < first + count && sorted; ++i) {
      sorted = view.ReadNode(i - 1).key <= view.ReadNode(i).key;
    }
    if (sorted) {
      return SND_Success;
    }
    SndPoolArray<Entry> entries;
    if (!entries.Reserve(count)) {
      return SND_InsufficientMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
      (void)entries.Append(Entry{view.ReadNode(first + i), i});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.node.key != b.node.key ? a.node.key < b.node.key : a.position < b.position;
    });
    for (uint32_t i = 0; i < count; ++i) {
      const Node& node = entries[i].node;
      uint8_t* const out = tree + static_cast<size_t>(first + i) * kNodeBytes;
      for (uint32_t b = 0; b < 4; ++b) {
        out[b] = static_cast<uint8_t>(node.key >> (8 * b));
        out[4 + b] = static_cast<uint8_t>(node.payload >> (8 * b));
      }
      for (uint32_t b = 0; b < 2; ++b) {
        out[8 + b] = static_cast<uint8_t>(node.weight >> (8 * b));
        out[10 + b] = static_cast<uint8_t>(node.probability >> (8 * b));
      }
    }
    return SND_Success;
  });
}

int32_t SndDecisionTree::FindChild(const Node& parent, uint32_t key) const {
  // The first of equal keys, so that a key listed twice means the sibling listed first.
  uint32_t low = FirstChild(parent);
  const uint32_t end = low + ChildCount(parent);
  uint32_t high = end;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (ReadNode(mid).key < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < end && ReadNode(low).key == key ? static_cast<int32_t>(low) : -1;
}

int32_t SndDecisionTree::ResolvePath(const uint32_t* arguments) const {
  // Depth-first with backtracking: at each level the exact child first, then the default
  // child. Kept on an explicit stack so that a deep tree cannot exhaust the thread's.
  struct Frame {
    uint32_t node;
    uint8_t stage; // 0 exact next, 1 default next, 2 exhausted
  };
  SndPoolArray<Frame> frames;
  if (!frames.Reserve(m_uDepth)) {
    return -1;
  }
  // At most one frame per level, all reserved above: no append below can fail.
  (void)frames.Append(Frame{0, 0});
  while (!frames.Empty()) {
    const uint32_t level = frames.Count() - 1;
    Frame& frame = frames[level];
    const Node node = ReadNode(frame.node);
    const uint32_t argument = arguments[level];
    int32_t next = -1;
    if (frame.stage == 0) {
      frame.stage = 1;
      next = FindChild(node, argument);
    } else if (frame.stage == 1) {
      frame.stage = 2;
      if (ChildCount(node) != 0 && argument != 0 && ReadNode(FirstChild(node)).key == 0) {
        next = static_cast<int32_t>(FirstChild(node));
      }
    } else {
      frames.Erase(level);
      continue;
    }
    if (next < 0) {
      continue;
    }
    if (level + 1 == m_uDepth) {
      return next;
    }
    (void)frames.Append(Frame{static_cast<uint32_t>(next), 0});
  }
  return -1;
}

int32_t SndDecisionTree::ResolvePathWeighted(const uint32_t* arguments) const {
  struct Pending {
    uint32_t node;
    uint32_t level;
  };
  SndPoolArray<Pending> stack;
  SndPoolArray<uint32_t> candidates;
  if (!stack.Append(Pending{0, 0})) {
    return -1;
  }
  uint32_t certain = 0;
  uint32_t weightless = 0;
  uint32_t weightSum = 0;
  while (!stack.Empty()) {
    const Pending pending = stack[stack.Count() - 1];
    stack.Erase(stack.Count() - 1);
    const Node node = ReadNode(pending.node);
    const uint32_t argument = arguments[pending.level];
    const int32_t exact = FindChild(node, argument);
    int32_t fallback = -1;
    if (ChildCount(node) != 0 && argument != 0 && ReadNode(FirstChild(node)).key == 0) {
      fallback = static_cast<int32_t>(FirstChild(node));
    }
    if (pending.level + 1 == m_uDepth) {
      for (const int32_t leaf : {exact, fallback}) {
        if (leaf < 0) {
          continue;
        }
        if (!candidates.Append(static_cast<uint32_t>(leaf), 16)) {
          return -1;
        }
        const uint16_t weight = ReadNode(static_cast<uint32_t>(leaf)).weight;
        certain += weight == kCertainWeight ? 1 : 0;
        weightless += weight == 0 ? 1 : 0;
        weightSum += weight;
      }
      continue;
    }
    // The default branch is pushed first so that the exact branch is walked first.
    for (const int32_t child : {fallback, exact}) {
      if (child >= 0 && !stack.Append(Pending{static_cast<uint32_t>(child), pending.level + 1}, 16)) {
        return -1;
      }
    }
  }

  if (candidates.Empty()) {
    return -1;
  }
  if (certain != 0) {
    uint32_t pick = static_cast<uint32_t>(plat::Rand()) % certain;
    for (const uint32_t leaf : candidates) {
      if (ReadNode(leaf).weight == kCertainWeight && pick-- == 0) {
        return static_cast<int32_t>(leaf);
      }
    }
  }
  if (weightless == candidates.Count()) {
    return static_cast<int32_t>(candidates[static_cast<uint32_t>(plat::Rand()) % candidates.Count()]);
  }
  uint32_t draw = static_cast<uint32_t>(plat::Rand()) % weightSum;
  for (const uint32_t leaf : candidates) {
    const uint32_t weight = ReadNode(leaf).weight;
    if (weight > draw) {
      return static_cast<int32_t>(leaf);
    }
    draw -= weight;
  }
  return -1;
}

SndUniqueID SndDecisionTree::ApplyProbability(int32_t leaf) const {
  if (leaf < 0) {
    return 0;
  }
  const Node node = ReadNode(static_cast<uint32_t>(leaf));
  if (m_uProbability >= 100 && node.probability >= 100) {
    return node.payload;
  }
  const uint32_t product = static_cast<uint32_t>(m_uProbability) * node.probability;
  const float draw = static_cast<float>(plat::Rand()) * (1.0f / 32767.0f);
  return draw >= static_cast<float>(product) * 0.0001f ? 0 : node.payload;
}

SndUniqueID SndDecisionTree::ResolveDialogueEvent(const uint32_t* arguments, uint32_t count) const {
  if (count != m_uDepth || m_uDepth == 0 || m_pTree == nullptr || arguments == nullptr) {
    return 0;
  }
  return ApplyProbability(m_uMode == 0 ? ResolvePath(arguments) : ResolvePathWeighted(arguments));
}
