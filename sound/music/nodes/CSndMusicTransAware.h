#pragma once
// The two music containers: the transition rules that say how the music moves from one
// of their pieces to another.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/music/nodes/CSndMusicNode.h"

class CSndMusicTransAware : public CSndMusicNode {
public:
  ~CSndMusicTransAware() override;

  // The rule from the source to the destination: the last rule whose source is any,
  // the source or one of its ancestors below this container, and whose destination is
  // the same for the destination. `throughPlaylist` tells that the destination matched
  // through a music random/sequence container above it. Without a match the first
  // rule; without rules SndMusicDefaultRule.
  const SndMusicTransitionRule& GetTransitionRule(const CSndParameterNodeBase* source, SndUniqueID sourceID,
                                                  const CSndParameterNodeBase* destination,
                                                  SndUniqueID destinationID, bool& throughPlaylist) const;
  // The same on the IDs alone.
  const SndMusicTransitionRule& GetTransitionRuleByIDs(SndUniqueID sourceID, SndUniqueID destinationID) const;

  uint32_t GetNumRules() const { return m_rules.Count(); }
  const SndMusicTransitionRule& GetRule(uint32_t index) const { return m_rules[index]; }

protected:
  using CSndMusicNode::CSndMusicNode;

  // Where the item's rules lie; false when the item cannot hold them.
  struct RulesView {
    const uint8_t* records = nullptr;
    uint32_t count = 0;
  };
  [[nodiscard]] static bool ParseRules(plat::ByteReader& reader, RulesView& view);
  // The parsed rules replace the node's; SND_Fail (no rule kept) when memory fails.
  SNDRESULT ApplyRules(const RulesView& view);
  // Both containers keep their block, then their rules; rules that cannot be kept let
  // go of the children the block added.
  SNDRESULT ApplyBlockAndRules(const Block& block, const RulesView& rules);
  // The stingers' segments, then the rules' transition segments.
  SNDRESULT PrepareExtras() override;
  void UnprepareExtras() override;

private:
  void ClearRules();
  // Whether the rule's ID is any, the node's, or that of a node above it below this
  // container; `viaPlaylist` is set when it matched through a music random/sequence
  // container.
  bool Matches(SndUniqueID ruleID, const CSndParameterNodeBase* node, SndUniqueID nodeID,
               bool& viaPlaylist) const;

  SndPoolArray<SndMusicTransitionRule> m_rules;
};
