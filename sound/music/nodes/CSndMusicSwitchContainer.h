#pragma once
// A music switch container (bank item type 12): which of its pieces of music plays
// follows a switch group or a state group. With game-sync preparation it prepares only
// the pieces whose switch is prepared.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/containers/CSndPreparationMember.h"
#include "sound/music/nodes/CSndMusicTransAware.h"

class CSndMusicSwitchContainer final : public CSndMusicTransAware, public CSndPreparationMember {
public:
  static constexpr uint32_t kStateGroup = 1; // any other value is a switch group

  [[nodiscard]] static CSndMusicSwitchContainer* Create(SndUniqueID id);
  explicit CSndMusicSwitchContainer(SndUniqueID id) : CSndMusicTransAware(id) {}
  ~CSndMusicSwitchContainer() override;

  uint32_t GetCategory() const override { return kSndMusicSwitchCategory; }

  // The item body, the ID first: the music-node block, the rules, the group, the
  // default switch, continue playing and the switch pairs.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool feedback);

  // The node the switch names (the default switch's when the switch has no pair), with a
  // reference; null for none, and for a pair to node 0, which is silence. A pair naming
  // the container itself or a node above it is ignored.
  CSndParameterNodeBase* GetSwitchNode(uint32_t switchID) const;
  uint32_t GetGroupType() const { return m_groupType; }
  uint32_t GetGroupID() const { return m_groupID; }
  uint32_t GetDefaultSwitch() const { return m_defaultSwitch; }
  bool GetContinuePlaying() const { return m_continuePlaying; }
  uint32_t GetNumPairs() const { return m_pairs.Count(); }
  bool IsPrepared() const { return m_prepared; }

  [[nodiscard]] SNDRESULT ModifyActiveState(uint32_t gameSyncID, bool prepare) override;

protected:
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;
  // In game-sync preparation mode only the children of prepared switches.
  SNDRESULT DoPrepare() override;
  void DoUnprepare() override;

private:
  struct Pair {
    uint32_t switchID;
    SndUniqueID nodeID;
  };
  // Whether the switch has a pair (that is not ignored), and its node, 0 for silence.
  bool FindPair(uint32_t switchID, SndUniqueID& nodeID) const;
  // The node of the switch's pair; 0 without one.
  SndUniqueID NodeOfSwitch(uint32_t switchID) const;
  SNDRESULT PrepareNode(SndUniqueID id);
  void UnprepareNode(SndUniqueID id);
  SNDRESULT PrepareListed(bool prepare);
  void LeavePreparationGroup();

  uint32_t m_groupType = 0;
  uint32_t m_groupID = 0;
  uint32_t m_defaultSwitch = 0;
  bool m_continuePlaying = true;
  bool m_prepared = false;
  SndPoolArray<Pair> m_pairs;
};
