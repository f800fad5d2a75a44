/*
 * Builds the two rules field by field, the original's source side going to the first step and its
 * destination side to the second.
 */
#include "sound/music/engine/SndMusicRuleSplit.h"

SndMusicRuleSplit SndSplitAtTransitionSegment(const SndMusicTransitionRule& rule) {
  const SndMusicTransitionSegment& transition = *rule.pTransitionSegment;
  SndMusicRuleSplit split;

  // destinationKept and jumpTarget keep their defaults in this step: they belong to the final
  // destination and are copied into the second step alone.
  SndMusicTransitionRule& into = split.intoTransition;
  into.sourceID = rule.sourceID;
  into.sourceFade = rule.sourceFade;
  into.sourceWord = rule.sourceWord;
  into.destinationID = transition.segmentID;
  into.destinationFade = transition.fadeIn;
  // Built from the entry type alone, so that no flag of the original destination word reaches the
  // first step.
  into.destinationWord = static_cast<uint32_t>(SndMusicEntryType::EntryCue);
  if ((transition.flags & SndMusicTransitionSegment::kPlayPreEntry) != 0) {
    into.destinationWord |= SndMusicTransitionRule::kPlayPreEntry;
  }

  SndMusicTransitionRule& out = split.outOfTransition;
  out.sourceID = transition.segmentID;
  out.sourceFade = transition.fadeOut;
  out.sourceWord = static_cast<uint32_t>(SndMusicSyncType::ExitCue);
  if ((transition.flags & SndMusicTransitionSegment::kPlayPostExit) != 0) {
    out.sourceWord |= SndMusicTransitionRule::kPlayPostExit;
  }
  out.destinationID = rule.destinationID;
  out.destinationFade = rule.destinationFade;
  out.destinationKept = rule.destinationKept;
  out.jumpTarget = rule.jumpTarget;
  out.destinationWord = rule.destinationWord;
  return split;
}
