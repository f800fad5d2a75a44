#pragma once
// How the node a bank item is read into joins the nodes its item names: the bus it
// routes to and the parent it sits under take it among their children.

#include "sound/core/SndTypes.h"

class CSndParameterNodeBase;

// The loaded node `id` with a reference, or null.
CSndParameterNodeBase* SndFindBankNode(SndUniqueID id);

// `childID` joins the children of `owner`, whose reference the call gives back. A node
// that takes no children answers 0, which fails too: SND_Success, SND_Fail, or the code
// of the owner's refusal.
SNDRESULT SndJoinChildren(CSndParameterNodeBase& owner, SndUniqueID childID);

// The same with the owner named: SND_Fail when it is not loaded.
SNDRESULT SndJoinChildrenOf(SndUniqueID ownerID, SndUniqueID childID);
