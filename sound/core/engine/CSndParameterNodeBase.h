#pragma once
// What the core asks of an object of the index's node table. Only the operations that
// the core calls are declared here; the sound hierarchy's node classes derive from
// this and complete it.

#include "sound/core/engine/CSndIndexable.h"

class CSndRegisteredObj;

class CSndParameterNodeBase : public CSndIndexable {
public:
  // Drops every per-object record the node keeps for this game object, which is going away.
  virtual void ClearGameObject(CSndRegisteredObj* gameObj) = 0;

protected:
  using CSndIndexable::CSndIndexable;
};
