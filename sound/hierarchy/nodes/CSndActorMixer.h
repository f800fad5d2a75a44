#pragma once
// An actor-mixer (bank item type 7): a node that only carries parameters down to its
// children, which may be anything but buses.

#include <cstdint>

#include "sound/hierarchy/nodes/CSndParentNode.h"

class CSndActorMixer final : public CSndParentNode {
public:
  // A new actor-mixer without children, in the node table with one reference; null when
  // the pool has no room.
  [[nodiscard]] static CSndActorMixer* Create(SndUniqueID id);
  explicit CSndActorMixer(SndUniqueID id) : CSndParentNode(id) {}

  uint32_t GetCategory() const override { return 1; }

  // The item body, the ID first: the node-base record, then a count and that many child
  // IDs, each joined with AddChild. A partial load reads the record alone. The first
  // failure is returned, the children joined so far let go; SND_Fail for a count the
  // item cannot hold, SND_InsufficientMemory when the list cannot be made.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback);

protected:
  // 4 for a bus, 21 for a node that has a parent, 5 for a child, 23 for itself or a
  // node above it.
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;
};
