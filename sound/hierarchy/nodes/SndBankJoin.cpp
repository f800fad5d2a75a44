/*
 * Ties a child to an owner found by ID: the lookup takes a reference on the owner, and the join
 * spends it whether or not the child is accepted.
 */
#include "sound/hierarchy/nodes/SndBankJoin.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"

CSndParameterNodeBase* SndFindBankNode(SndUniqueID id) {
  return static_cast<CSndParameterNodeBase*>(SndIndexLookUp(SndIndexTable::AudioNodes, id));
}

SNDRESULT SndJoinChildren(CSndParameterNodeBase& owner, SndUniqueID childID) {
  const SNDRESULT result = owner.AddChild(childID);
  // Released only after AddChild has finished with it; the owner must not be used past this point.
  owner.Release();
  return result == SND_Success ? SND_Success : (result == 0 ? SND_Fail : result);
}

SNDRESULT SndJoinChildrenOf(SndUniqueID ownerID, SndUniqueID childID) {
  CSndParameterNodeBase* const owner = SndFindBankNode(ownerID);
  return owner != nullptr ? SndJoinChildren(*owner, childID) : SND_Fail;
}
