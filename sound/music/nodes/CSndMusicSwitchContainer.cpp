/*
 * Maps switch or state IDs to music nodes through a list of pairs from the bank, and prepares the
 * data of those nodes. GetSwitchNode and the preparation code both resolve an ID through FindPair,
 * but only GetSwitchNode falls back to the default switch. Preparation follows the base class
 * unless the init setting asks for listed children only and a state manager exists; then it goes
 * through the container's group, with m_prepared telling whether that has been done.
 * ModifyActiveState prepares or unprepares the node of a single ID.
 */
#include "sound/music/nodes/CSndMusicSwitchContainer.h"

#include "platform/system/ByteReader.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndStateMgr.h"

namespace {

// Two 32-bit IDs, the switch and its node.
constexpr size_t kPairSize = 8;

} // namespace

CSndMusicSwitchContainer* CSndMusicSwitchContainer::Create(SndUniqueID id) {
  // Switch contexts look the container up from the audio thread.
  const plat::CriticalSectionLock lock(g_SndMainLock);
  auto* const container = SndNew<CSndMusicSwitchContainer>(g_DefaultPoolId, id);
  if (container != nullptr) {
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*container);
  }
  return container;
}

CSndMusicSwitchContainer::~CSndMusicSwitchContainer() {
  // The group is left while the pairs still exist, since ModifyActiveState looks its node up in
  // them.
  LeavePreparationGroup();
  m_pairs.Term();
}

SNDRESULT CSndMusicSwitchContainer::CanAddChild(CSndParameterNodeBase& child) {
  return CanAddChildOf(child, (1u << kSndMusicSegmentCategory) | (1u << kSndMusicRandomSequenceCategory) |
                                  (1u << kSndMusicSwitchCategory));
}

SNDRESULT CSndMusicSwitchContainer::ReadFromBank(const uint8_t* data, uint32_t size, bool feedback) {
  plat::ByteReader reader(data, size);
  SNDRESULT result = ReadNodeBaseRecord(reader, false, feedback);
  if (result != SND_Success) {
    return result;
  }
  Block block;
  RulesView rules;
  uint32_t groupType = 0;
  uint32_t groupID = 0;
  uint32_t defaultSwitch = 0;
  uint8_t continuePlaying = 0;
  uint32_t numPairs = 0;
  if (!ParseBlock(reader, block) || !ParseRules(reader, rules) || !reader.U32(groupType) ||
      !reader.U32(groupID) || !reader.U32(defaultSwitch) || !reader.U8(continuePlaying) ||
      !reader.U32(numPairs) || !reader.CanHold(numPairs, kPairSize)) {
    return SND_Fail;
  }
  const uint8_t* const pairs = reader.Current();
  // Room is made before the block and rules are applied, so the appends at the end cannot fail and
  // the group fields change only once everything else has succeeded.
  if (numPairs != 0 && !m_pairs.Reserve(numPairs)) {
    return SND_Fail;
  }
  result = ApplyBlockAndRules(block, rules);
  if (result != SND_Success) {
    return result;
  }
  m_groupType = groupType;
  m_groupID = groupID;
  m_defaultSwitch = defaultSwitch;
  m_continuePlaying = continuePlaying != 0;
  m_pairs.Clear();
  plat::ByteReader pairReader(pairs, size_t{numPairs} * kPairSize);
  // Pairs naming this container or a node above it are stored too; FindPair passes over them at
  // each lookup, going by the parents the container has at that time.
  for (uint32_t i = 0; i < numPairs; ++i) {
    Pair pair{};
    pairReader.U32(pair.switchID);
    pairReader.U32(pair.nodeID);
    static_cast<void>(m_pairs.Append(pair)); // reserved
  }
  return SND_Success;
}

bool CSndMusicSwitchContainer::FindPair(uint32_t switchID, SndUniqueID& nodeID) const {
  for (const Pair& pair : m_pairs) {
    if (pair.switchID != switchID) {
      continue;
    }
    // The container itself, or a node above it, would be played inside itself for ever.
    bool above = false;
    // An ignored pair does not end the search, and the first usable pair wins. If switch 5 is
    // paired first with this container and then with node 20, the result is node 20.
    for (const CSndParameterNodeBase* node = this; node != nullptr && !above; node = node->GetParentNode()) {
      above = pair.nodeID != 0 && node->GetID() == pair.nodeID;
    }
    if (!above) {
      nodeID = pair.nodeID;
      return true;
    }
  }
  nodeID = 0;
  return false;
}

SndUniqueID CSndMusicSwitchContainer::NodeOfSwitch(uint32_t switchID) const {
  SndUniqueID nodeID = 0;
  static_cast<void>(FindPair(switchID, nodeID));
  return nodeID;
}

CSndParameterNodeBase* CSndMusicSwitchContainer::GetSwitchNode(uint32_t switchID) const {
  // A pair to node 0 is silence; only a switch without a pair takes the default's music.
  SndUniqueID id = 0;
  // The return value, not the ID, decides on the fallback. With pairs 7 to 0 and 1 to 30 and
  // default switch 1, switch 7 gives null and switch 9 gives node 30.
  if (!FindPair(switchID, id)) {
    id = NodeOfSwitch(m_defaultSwitch);
  }
  return id != 0 ? LookUpNode(id) : nullptr;
}

// ---- preparation -----------------------------------------------------------------------

SNDRESULT CSndMusicSwitchContainer::PrepareNode(SndUniqueID id) {
  // An ID of 0 or one that finds no node counts as success, so a silent switch does not fail the
  // preparation of the others. The reference from the lookup is held until the node is prepared.
  CSndParameterNodeBase* const node = id != 0 ? LookUpNode(id) : nullptr;
  if (node == nullptr) {
    return SND_Success;
  }
  const SNDRESULT result = node->PrepareData();
  node->Release();
  return result;
}

void CSndMusicSwitchContainer::UnprepareNode(SndUniqueID id) {
  CSndParameterNodeBase* const node = id != 0 ? LookUpNode(id) : nullptr;
  if (node != nullptr) {
    node->UnPrepareData();
    node->Release();
  }
}

SNDRESULT CSndMusicSwitchContainer::PrepareListed(bool prepare) {
  // The node is resolved from the switch ID rather than read from pair i, so ignored pairs are
  // passed over and a repeated switch leads to the node that would play.
  return PrepareListedGameSyncs(
      m_groupType == kStateGroup ? SndGroupType::State : SndGroupType::Switch, m_groupID, prepare,
      m_pairs.Count(), [this](uint32_t i) { return m_pairs[i].switchID; },
      [this](uint32_t i, bool on) {
        const SndUniqueID node = NodeOfSwitch(m_pairs[i].switchID);
        if (!on) {
          UnprepareNode(node);
          return SND_Success;
        }
        return PrepareNode(node);
      });
}

void CSndMusicSwitchContainer::LeavePreparationGroup() {
  if (!m_prepared) {
    return;
  }
  // The class name is needed: this method hides the base's of the same name.
  CSndPreparationMember::LeavePreparationGroup(
      m_groupType == kStateGroup ? SndGroupType::State : SndGroupType::Switch, m_groupID);
  m_prepared = false;
}

SNDRESULT CSndMusicSwitchContainer::DoPrepare() {
  // DoUnprepare makes the same test; the two must agree, or the preparation would be undone in the
  // other mode.
  if (!g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed || g_pStateMgr == nullptr) {
    return CSndMusicNode::DoPrepare();
  }
  if (m_prepared) {
    return SND_Success;
  }
  SNDRESULT result = SND_Success;
  {
    // The guard covers only the listed children and is released before the extras are prepared.
    const CSndStateMgr::PreparationGuard lock(*g_pStateMgr);
    result = PrepareListed(true);
  }
  if (result != SND_Success) {
    return result;
  }
  result = PrepareExtras();
  // The listed children are undone under a new guard, and m_prepared stays false, so a later call
  // starts afresh.
  if (result != SND_Success) {
    const CSndStateMgr::PreparationGuard lock(*g_pStateMgr);
    static_cast<void>(PrepareListed(false));
    return result;
  }
  m_prepared = true;
  return SND_Success;
}

void CSndMusicSwitchContainer::DoUnprepare() {
  if (!g_SndInitSettings.prepareSwitchChildrenOnlyWhenListed || g_pStateMgr == nullptr) {
    CSndMusicNode::DoUnprepare();
    return;
  }
  if (!m_prepared) {
    return;
  }
  {
    // The flag is cleared under the guard together with the listed children; the extras follow
    // outside it, as in DoPrepare.
    const CSndStateMgr::PreparationGuard lock(*g_pStateMgr);
    m_prepared = false;
    static_cast<void>(PrepareListed(false));
  }
  UnprepareExtras();
}

SNDRESULT CSndMusicSwitchContainer::ModifyActiveState(uint32_t gameSyncID, bool prepare) {
  // There is no fallback to the default switch here: an ID without a usable pair prepares nothing
  // and reports success.
  const SndUniqueID id = NodeOfSwitch(gameSyncID);
  if (prepare) {
    return PrepareNode(id);
  }
  UnprepareNode(id);
  return SND_Success;
}
