/*
 * Keeps a music container's transition rules, finds the one for a given move and prepares the
 * segments the rules name. Bank rules arrive in two steps: ParseRules bounds the records without
 * touching the node, then ApplyRules decodes them into m_rules, with millisecond offsets turned
 * into samples at the current output rate. GetTransitionRule searches that array through Matches,
 * while PrepareExtras and UnprepareExtras walk it for transition segments. The segment records are
 * owned through m_rules, so the array is emptied through ClearRules.
 */
#include "sound/music/nodes/CSndMusicTransAware.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/nodes/SndMusicTime.h"

namespace {

// Bytes of one rule in the bank, the sum of what ApplyRules reads: 8 for the two IDs, 17 for the
// source side, 24 for the destination side and the segment flag, 30 for the segment. A change to
// those reads must change this too, or later records are read shifted.
constexpr size_t kRuleSize = 79;

} // namespace

CSndMusicTransAware::~CSndMusicTransAware() {
  ClearRules();
}

// The rules hold plain pointers to their segment records, so the records are deleted before the
// array that names them goes.
void CSndMusicTransAware::ClearRules() {
  for (SndMusicTransitionRule& rule : m_rules) {
    SndDelete(g_DefaultPoolId, rule.pTransitionSegment);
  }
  m_rules.Term();
}

bool CSndMusicTransAware::ParseRules(plat::ByteReader& reader, RulesView& view) {
  // On false the view may already carry the count, so it is usable only after true.
  if (!reader.U32(view.count) || !reader.CanHold(view.count, kRuleSize)) {
    return false;
  }
  view.records = reader.Current();
  return reader.Skip(size_t{view.count} * kRuleSize);
}

SNDRESULT CSndMusicTransAware::ApplyRules(const RulesView& view) {
  // The old rules go even when the new list is empty or fails later; references from
  // GetTransitionRule end here.
  ClearRules();
  if (view.count == 0) {
    return SND_Success;
  }
  if (!m_rules.Reserve(view.count)) {
    return SND_Fail;
  }
  const uint32_t rate = SndMusicSampleRate();
  // The reads below go unchecked because ParseRules has already bounded this span: two rules need
  // 158 bytes.
  plat::ByteReader reader(view.records, size_t{view.count} * kRuleSize);
  for (uint32_t i = 0; i < view.count; ++i) {
    SndMusicTransitionRule rule;
    int32_t sourceOffsetMs = 0;
    uint32_t syncType = 0;
    uint8_t postExit = 0;
    int32_t destinationOffsetMs = 0;
    uint16_t entryType = 0;
    uint8_t preEntry = 0;
    uint8_t hasSegment = 0;
    SndMusicTransitionSegment segment;
    int32_t fadeInOffsetMs = 0;
    int32_t fadeOutOffsetMs = 0;
    uint8_t segmentPreEntry = 0;
    uint8_t segmentPostExit = 0;
    reader.U32(rule.sourceID);
    reader.U32(rule.destinationID);
    reader.I32(rule.sourceFade.timeMs);
    reader.U32(rule.sourceFade.curve);
    reader.I32(sourceOffsetMs);
    reader.U32(syncType);
    reader.U8(postExit);
    reader.I32(rule.destinationFade.timeMs);
    reader.U32(rule.destinationFade.curve);
    reader.I32(destinationOffsetMs);
    reader.U32(rule.destinationKept);
    reader.U32(rule.jumpTarget);
    reader.U16(entryType);
    reader.U8(preEntry);
    reader.U8(hasSegment);
    // The segment's fields are read even when hasSegment is 0, since every record has the same
    // length.
    reader.U32(segment.segmentID);
    reader.I32(segment.fadeIn.timeMs);
    reader.U32(segment.fadeIn.curve);
    reader.I32(fadeInOffsetMs);
    reader.I32(segment.fadeOut.timeMs);
    reader.U32(segment.fadeOut.curve);
    reader.I32(fadeOutOffsetMs);
    reader.U8(segmentPreEntry);
    reader.U8(segmentPostExit);

    rule.sourceFade.offset = SndMusicWholeMsToSamples(sourceOffsetMs, rate);
    // Only bit 0 of a flag byte counts: 3 sets the flag, 2 does not.
    rule.sourceWord = (syncType & SndMusicTransitionRule::kSyncTypeMask) |
                      ((postExit & 1) != 0 ? SndMusicTransitionRule::kPlayPostExit : 0);
    rule.destinationFade.offset = SndMusicWholeMsToSamples(destinationOffsetMs, rate);
    rule.destinationWord = (entryType & SndMusicTransitionRule::kEntryTypeMask) |
                           ((preEntry & 1) != 0 ? SndMusicTransitionRule::kPlayPreEntry : 0);
    if (hasSegment != 0) {
      segment.fadeIn.offset = SndMusicWholeMsToSamples(fadeInOffsetMs, rate);
      segment.fadeOut.offset = SndMusicWholeMsToSamples(fadeOutOffsetMs, rate);
      segment.flags = ((segmentPreEntry & 1) != 0 ? SndMusicTransitionSegment::kPlayPreEntry : 0) |
                      ((segmentPostExit & 1) != 0 ? SndMusicTransitionSegment::kPlayPostExit : 0);
      rule.pTransitionSegment = SndNew<SndMusicTransitionSegment>(g_DefaultPoolId, segment);
      // The failed rule is not in the array yet and owns nothing; ClearRules frees the segments of
      // the rules before it.
      if (rule.pTransitionSegment == nullptr) {
        ClearRules();
        return SND_Fail;
      }
    }
    static_cast<void>(m_rules.Append(rule)); // reserved
  }
  return SND_Success;
}

SNDRESULT CSndMusicTransAware::ApplyBlockAndRules(const Block& block, const RulesView& rules) {
  SNDRESULT result = ApplyBlock(block);
  if (result != SND_Success) {
    return result;
  }
  // The block goes in first, so a block that fails leaves the old rules in place, and rules that
  // fail have the block's read abandoned.
  result = ApplyRules(rules);
  if (result != SND_Success) {
    AbandonRead();
  }
  return result;
}

// A null node leaves only the ID to compare, so ancestors cannot match. A direct match, or one on
// any, keeps viaPlaylist false even if a playlist container lies above.
bool CSndMusicTransAware::Matches(SndUniqueID ruleID, const CSndParameterNodeBase* node, SndUniqueID nodeID,
                                  bool& viaPlaylist) const {
  viaPlaylist = false;
  if (ruleID == kSndMusicAnyID || ruleID == nodeID) {
    return true;
  }
  // The walk starts at the parent, as the node's own ID was tested above, and stops before this
  // container, whose ID therefore never matches as an ancestor.
  for (const CSndParameterNodeBase* above = node != nullptr ? node->GetParentNode() : nullptr;
       above != nullptr && above != this; above = above->GetParentNode()) {
    if (above->GetID() == ruleID) {
      viaPlaylist = above->GetCategory() == kSndMusicRandomSequenceCategory;
      return true;
    }
  }
  return false;
}

const SndMusicTransitionRule& CSndMusicTransAware::GetTransitionRule(const CSndParameterNodeBase* source,
                                                                     SndUniqueID sourceID,
                                                                     const CSndParameterNodeBase* destination,
                                                                     SndUniqueID destinationID,
                                                                     bool& throughPlaylist) const {
  throughPlaylist = false;
  // Without rules there is no first rule to fall back on.
  if (m_rules.Empty()) {
    return SndMusicDefaultRule;
  }
  // Backwards, so a later rule overrides an earlier one: with any-to-any at 0 and A-to-B at 1, a
  // move from A to B takes 1 and any other takes 0. Testing i before lowering it ends the unsigned
  // count at 0.
  for (uint32_t i = m_rules.Count(); i-- > 0;) {
    const SndMusicTransitionRule& rule = m_rules[i];
    bool sourceViaPlaylist = false;
    bool destinationViaPlaylist = false;
    if (Matches(rule.sourceID, source, sourceID, sourceViaPlaylist) &&
        Matches(rule.destinationID, destination, destinationID, destinationViaPlaylist)) {
      throughPlaylist = destinationViaPlaylist;
      return rule;
    }
  }
  // The fallback matched nothing, so throughPlaylist stays false.
  return m_rules[0];
}

const SndMusicTransitionRule& CSndMusicTransAware::GetTransitionRuleByIDs(SndUniqueID sourceID,
                                                                          SndUniqueID destinationID) const {
  bool throughPlaylist = false;
  return GetTransitionRule(nullptr, sourceID, nullptr, destinationID, throughPlaylist);
}

SNDRESULT CSndMusicTransAware::PrepareExtras() {
  SNDRESULT result = PrepareStingers();
  if (result != SND_Success) {
    return result;
  }
  for (uint32_t i = 0; i < m_rules.Count(); ++i) {
    const SndMusicTransitionSegment* const segment = m_rules[i].pTransitionSegment;
    if (segment == nullptr || segment->segmentID == 0) {
      continue;
    }
    result = PrepareNodeData(segment->segmentID);
    if (result != SND_Success) {
      // Undoes just the rules before the failed one, with the same skip test as above, so that
      // what was prepared is released once per rule. The stingers, prepared first, follow.
      for (uint32_t j = 0; j < i; ++j) {
        const SndMusicTransitionSegment* const done = m_rules[j].pTransitionSegment;
        if (done != nullptr && done->segmentID != 0) {
          UnPrepareNodeData(done->segmentID);
        }
      }
      UnprepareStingers();
      return result;
    }
  }
  return SND_Success;
}

// Counterpart of a successful PrepareExtras. Two rules that name one segment prepared it twice and
// release it twice, so the rules must not change in between.
void CSndMusicTransAware::UnprepareExtras() {
  UnprepareStingers();
  for (const SndMusicTransitionRule& rule : m_rules) {
    if (rule.pTransitionSegment != nullptr && rule.pTransitionSegment->segmentID != 0) {
      UnPrepareNodeData(rule.pTransitionSegment->segmentID);
    }
  }
}
