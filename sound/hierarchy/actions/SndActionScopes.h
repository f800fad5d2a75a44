#pragma once
// What the actions on what plays and the value actions share: the node of a target,
// the master buses that reach everything that plays, the dynamic sequences, the lists
// of nodes whose values were changed, and the value drawn from a range.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndNodeActionParams.h"

class CSndParameterNodeBase;
class CSndRegisteredObj;

// The node with a reference for the caller, or null.
CSndParameterNodeBase* SndActionFindNode(SndUniqueID id);

// The master bus and then the master motion bus carry the request, each when it exists.
void SndActionOnMasterBuses(const SndNodeActionParams& params, bool withMotionBus);
void SndActionOnMasterBusesExcept(const SndNodeActionExceptParams& params);

// Every dynamic sequence takes the command (0 stop, 1 pause, 2 resume) for the game
// object (null: every one), under the lock of their table.
void SndActionOnDynamicSequences(uint32_t command, CSndRegisteredObj* gameObj);

// The IDs of the nodes changed for every game object then those of each registered game
// object (`gameObj` null), or those changed for that one game object. The IDs are copied
// before the first is visited: resetting a node adds it to the lists being walked.
// `visit` gets each node found, with a reference it gives back itself afterwards.
void SndActionForEachChangedNode(CSndRegisteredObj* gameObj, void (*visit)(CSndParameterNodeBase&, void*),
                                 void* argument);

// value + min, plus a random share of (max - min) unless both ends are equal; computed
// in double precision and stored as f32.
float SndActionDrawValue(float value, float min, float max);
