#pragma once
// A transition rule with a transition segment plays in two steps, each a rule of its
// own: from the source into the transition segment, entered at its entry cue with its
// fade-in; then out of it at its exit cue with its fade-out, into the destination as the
// rule says. Switch transitions and playlists both split their rules this way.

#include "sound/music/nodes/SndMusicTypes.h"

struct SndMusicRuleSplit {
  SndMusicTransitionRule intoTransition;  // source -> transition segment
  SndMusicTransitionRule outOfTransition; // transition segment -> destination
};

// `rule` must hold a transition segment.
SndMusicRuleSplit SndSplitAtTransitionSegment(const SndMusicTransitionRule& rule);
