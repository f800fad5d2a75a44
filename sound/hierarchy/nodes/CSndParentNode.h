#pragma once
// A node with children (actor-mixers): each child is listed with its ID, holds a
// reference on its parent while it is listed, and hears through the parent what
// concerns the nodes below it.

#include <cstdint>

#include "sound/hierarchy/nodes/CSndParameterNode.h"
#include "sound/hierarchy/nodes/SndChildList.h"

class CSndParentNode : public CSndParameterNode {
public:
  // 14 for ID 0, 15 for a node that is not loaded, else what CanAddChild says; on
  // success the child's parent is this node. SND_InsufficientMemory when the list
  // cannot grow.
  SNDRESULT AddChild(SndUniqueID childID) override;
  // SND_Fail for a node that is not a child.
  SNDRESULT RemoveChild(SndUniqueID childID) override;
  void RemoveAllChildren() override;
  SNDRESULT GetChildrenInfo(uint32_t maxCount, SndChildInfo* out, uint32_t& count, uint32_t depth) override;
  uint32_t GetNumChildren() const { return m_children.Count(); }
  // Room for exactly `count` children while there is none (a bank says how many follow).
  SNDRESULT ReserveChildren(uint32_t count) { return m_children.Reserve(count); }
  // Every child's media, in order; a failure unprepares those done before it and is
  // returned.
  SNDRESULT PrepareAllChildren() { return m_children.PrepareAll(); }
  void UnprepareAllChildren() { m_children.UnprepareAll(); }

  // The children that are active hear these as they are.
  void NotifyParams(const SndParamNotification& notification) override;
  void MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) override;
  void MuteNotificationAll(float ratio, const void* muteKey) override;
  void PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                     const SndGameObjList* except) override;
  void ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj,
                               void* argument) override;
  void RecalcNotification() override;
  void NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                    const SndGameObjList* except) override;
  void UpdateFx(uint32_t slot) override;
  // With the global flag (or, for the second, no game object) the node's own state
  // transitions pause or resume first; the children not excepted follow.
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override;
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override;

protected:
  using CSndParameterNode::CSndParameterNode;

  // 1 when the node takes `child`, else the code of its refusal.
  virtual SNDRESULT CanAddChild(CSndParameterNodeBase& child) = 0;
  bool HasChild(SndUniqueID childID) const { return m_children.Find(childID) != nullptr; }
  // What every parent refuses: a node that has a parent (21), a child already listed (5),
  // and this node or one above it (23), which would close a loop that every walk up the
  // hierarchy follows for ever. SND_Success otherwise.
  SNDRESULT CheckNewChild(const CSndParameterNodeBase& child) const;
  // What a container takes: sounds and containers (categories 2, 3, 4, 5 and 11; 4
  // otherwise), at most 0xFFFF of them (9), then what every parent refuses.
  SNDRESULT CheckContainerChild(const CSndParameterNodeBase& child) const;
  SndUniqueID GetChildIDAt(uint32_t index) const { return m_children[index].key; }
  // The node `id` with a reference, only while it is a child of this node: a playlist or
  // package entry naming the node itself, or a node above it, would have a play call
  // itself for ever. Null otherwise.
  CSndParameterNodeBase* LookUpChild(SndUniqueID id) const;

  // Bank items of parent nodes begin alike: the node's ID, which the caller knows
  // already, then the node-base record. SND_Fail when the ID is cut off.
  SNDRESULT ReadNodeBaseRecord(plat::ByteReader& reader, bool partialLoad, bool feedback);
  // The `count` child IDs that follow, each added in turn until the first one refused,
  // whose result it returns; SND_Fail, before anything is made, when the item has fewer
  // bytes left than the count needs. The caller lets every child go again when the item
  // fails.
  SNDRESULT ReadChildren(plat::ByteReader& reader, uint32_t count);

private:
  SndChildList m_children;
};
