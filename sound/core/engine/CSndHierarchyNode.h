#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndPlaybackInstanceAware.h"
#include "sound/core/engine/SndKeyArray.h"

class CSndParameterNodeBase;
class CSndRegisteredObj;

// How many instances of a node and of the nodes below it play for one game object,
// against the limit in force for that object.
struct SndInstanceCount {
  uint16_t count = 0;
  uint16_t limit = 0; // 0: no limit
};

// What of a node is active: made on first need and freed as soon as nothing plays and
// both counts are 0.
struct SndNodeActivity {
  SndKeyArray<CSndRegisteredObj*, SndInstanceCount, 8> instanceCounts;
  CSndPlaybackInstance* pFirstInstance = nullptr; // linked through the instances
  uint16_t playCount = 0;                         // instances of the node or of a node below it
  uint16_t activityCount = 0;                     // other reasons to stay active (a running state transition)
};

// A node of the sound hierarchy: buses, sounds, containers, actor-mixers, music and
// motion nodes. It sits in the index's node table, under a parent and an output bus
// whose child lists hold no reference on it.
class CSndHierarchyNode : public CSndPlaybackInstanceAware {
public:
  ~CSndHierarchyNode() override;

  // Through the node table, under its lock. The last release takes the node out of the
  // table and out of its parent's and bus's child lists before destroying it.
  uint32_t AddRef() override;
  uint32_t Release() override;

  virtual void SetParent(CSndParameterNodeBase* parent) { m_pParentNode = parent; }
  virtual void SetOutputBus(CSndParameterNodeBase* bus) { m_pBusNode = bus; }
  // The node's parent, and the bus it outputs to; neither carries a reference.
  virtual CSndParameterNodeBase* GetParentNode() const { return m_pParentNode; }
  virtual CSndParameterNodeBase* GetOutputBusNode() const { return m_pBusNode; }

  // The instances that play this node. Adding makes the activity record (false when it
  // cannot be made); removing frees it once it has become empty, SND_Fail when the
  // instance is not listed.
  [[nodiscard]] bool AddPlaybackInstance(CSndPlaybackInstance& instance);
  SNDRESULT RemovePlaybackInstance(CSndPlaybackInstance& instance);
  CSndPlaybackInstance* GetFirstPlaybackInstance() const;

  bool IsActive() const { return m_pActivity != nullptr; }
  uint16_t GetPlayCount() const { return m_pActivity != nullptr ? m_pActivity->playCount : 0; }
  uint16_t GetActivityCount() const { return m_pActivity != nullptr ? m_pActivity->activityCount : 0; }
  // Null when the node counts nothing for that object.
  const SndInstanceCount* GetInstanceCount(CSndRegisteredObj* gameObj) const;

protected:
  using CSndPlaybackInstanceAware::CSndPlaybackInstanceAware;

  void LeaveOwners() override;

  // Null when the pool has no room.
  SndNodeActivity* GetOrCreateActivity();
  void FreeActivityWhenIdle();

  SndNodeActivity* m_pActivity = nullptr;
  CSndParameterNodeBase* m_pParentNode = nullptr;
  CSndParameterNodeBase* m_pBusNode = nullptr;
};
