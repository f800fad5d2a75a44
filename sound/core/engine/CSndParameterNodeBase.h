#pragma once
// What the core asks of an object of the index's node table. Only the operations that
// the core calls are declared here; the sound hierarchy's node classes derive from
// this and complete it.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"

class CSndRegisteredObj;
class SndStateGroupChunk;
struct SndRTPCSubscription;

// Game objects that keep a value of their own for a game parameter, handed along with
// a global change so that their sounds are left alone.
struct SndGameObjList {
  CSndRegisteredObj* const* objects = nullptr;
  uint32_t count = 0;
};

class CSndParameterNodeBase : public CSndIndexable {
public:
  // Drops every per-object record the node keeps for this game object, which is going away.
  virtual void ClearGameObject(CSndRegisteredObj* gameObj) = 0;

  // A game parameter moved: `value` is the sum of the subscription's curves bound to it.
  // The node decides which parameter IDs it acts on. `gameObj` is null for a global
  // change; `keepOwn` then lists the objects whose own value stands.
  virtual void SetParamComplex(SndRTPCSubscription* /*subscription*/, uint32_t /*paramID*/,
                               uint32_t /*rtpcID*/, float /*value*/, CSndRegisteredObj* /*gameObj*/,
                               const SndGameObjList* /*keepOwn*/) {}
  // Recomputes what depends on states and game parameters.
  virtual void RecalcNotification() {}
  // The node's record of one state group, or null when it does not follow the group.
  virtual SndStateGroupChunk* GetStateGroupChunk(uint32_t /*stateGroupID*/) { return nullptr; }

protected:
  using CSndIndexable::CSndIndexable;
};
