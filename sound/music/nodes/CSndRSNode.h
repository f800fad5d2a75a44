#pragma once
// The playlist tree of a music random/sequence container: groups that pick among their
// children, and segment leaves. Trees come from banks and may be deep: they are built
// and taken down without recursion.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndRSSub;
class SndPlaylistState;

class CSndRSNode {
public:
  virtual ~CSndRSNode() = default;
  CSndRSNode(const CSndRSNode&) = delete;
  CSndRSNode& operator=(const CSndRSNode&) = delete;

  virtual bool IsSegment() const = 0;

  CSndRSSub* pParent = nullptr;
  uint32_t playlistItemID = 0;
  uint16_t loopCount = 1; // 0: for ever
  uint16_t weight = 50;

protected:
  CSndRSNode() = default;
};

class CSndRSSegment final : public CSndRSNode {
public:
  bool IsSegment() const override { return true; }

  SndUniqueID segmentID = 0;
};

class CSndRSSub final : public CSndRSNode {
public:
  enum class GroupType : uint32_t {
    SequenceContinuous = 0,
    SequenceStep = 1,
    RandomContinuous = 2,
    RandomStep = 3
  };

  CSndRSSub() = default;
  // Takes down every node below.
  ~CSndRSSub() override;

  bool IsSegment() const override { return false; }

  // Adopts the node; false (the node not taken) when the children cannot grow. A segment
  // marks this group and the groups above it as holding a segment; a weight other than
  // 50 makes this group weighted.
  [[nodiscard]] bool AddChild(CSndRSNode* node);
  // Room for `count` children at once: a bank gives each group's count before its
  // children, and a long playlist would otherwise grow a few at a time.
  [[nodiscard]] bool ReserveChildren(uint32_t count) { return m_children.Reserve(count); }
  uint32_t GetNumChildren() const { return m_children.Count(); }
  CSndRSNode* GetChild(uint32_t index) const { return m_children[index]; }
  // Takes down every node below, and the group's playlist state.
  void Clear();

  GroupType groupType = GroupType::SequenceContinuous;
  SndPlaylistState* pState = nullptr; // step groups: owned, made on first use
  uint16_t avoidRepeat = 0;
  bool weighted = false;
  bool shuffle = true;
  bool hasSegment = false;

private:
  static constexpr uint32_t kGrowth = 16;
  SndPoolArray<CSndRSNode*> m_children;
};
