// Random bodies through the music engine's reader of music items (types 10 to 13, the
// shape byte picking one). A node that reads answers every question the music contexts
// ask of it: sync positions of every exit type, entry positions of every entry type,
// markers, meter and stingers of a segment; the clips and sub-tracks of a track; switch
// nodes and transition rules of the containers; the walk of the playlist tree. What it
// answers must hold (a sync point inside the active part, a clip that plays inside its
// source, no switch node naming the container or one above it). Released, it must leave
// the index and the nodes it named as they were.
#include <cstddef>
#include <cstdint>

#include "MusicItemsFuzzInput.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"

namespace {

using quill::fuzz::MusicFuzzRun;

void AskSegment(CSndMusicSegment& segment) {
  const int32_t active = segment.ActiveDuration();
  const int32_t positions[] = {INT32_MIN, -segment.EntryCuePos(), -1, 0, 1, 4800, active / 2, active,
                               INT32_MAX};
  for (const int32_t position : positions) {
    for (uint32_t type = 0; type <= 8; ++type) {
      for (const bool skip : {false, true}) {
        int32_t point = 0;
        if (segment.GetExitSyncPos(position, type, skip, point) == SND_Success && point > active) {
          __builtin_trap(); // a sync point past the exit cue
        }
      }
    }
    for (uint32_t type = 0; type <= 4; ++type) {
      int32_t entry = 0;
      static_cast<void>(segment.GetEntryPos(type, position, entry));
    }
    static_cast<void>(segment.GetNearestMarkerPos(position));
    static_cast<void>(segment.CountUserMarkers(position, INT32_MAX));
  }
  static_cast<void>(segment.PostExitDuration());
  SndPoolArray<SndMusicStinger> stingers;
  static_cast<void>(segment.GetStingers(stingers));
  stingers.Term();
}

void AskTrack(CSndMusicTrack& track) {
  for (uint32_t i = 0; i < track.GetNumClips(); ++i) {
    const SndTrackSrcInfo& clip = track.GetClip(i);
    if (clip.sourceDuration < 1 || clip.playableLength < 1 || clip.sourceOffset < 0 ||
        clip.sourceOffset >= clip.sourceDuration) {
      __builtin_trap(); // a clip that cannot play inside its source
    }
  }
  for (int i = 0; i < 4; ++i) {
    const uint16_t subTrack = track.GetNextSubTrack();
    if (track.GetNumSubTracks() != 0 && subTrack >= track.GetNumSubTracks()) {
      __builtin_trap();
    }
  }
}

void AskRules(const CSndMusicTransAware& node, MusicFuzzRun& run) {
  for (const CSndParameterNodeBase* source : run.referred) {
    for (const CSndParameterNodeBase* destination : run.referred) {
      bool throughPlaylist = false;
      const SndMusicTransitionRule& rule =
          node.GetTransitionRule(source, source->GetID(), destination, destination->GetID(), throughPlaylist);
      if (rule.EntryType() > 7 || rule.ExitSyncType() > 31) {
        __builtin_trap();
      }
    }
  }
  static_cast<void>(node.GetTransitionRuleByIDs(kSndMusicAnyID, 0));
}

void AskSwitch(CSndMusicSwitchContainer& container, MusicFuzzRun& run) {
  AskRules(container, run);
  for (uint32_t value : {0u, 1u, 2u, 3u, container.GetDefaultSwitch(), 0xFFFFFFFFu}) {
    CSndParameterNodeBase* const node = container.GetSwitchNode(value);
    if (node == nullptr) {
      continue;
    }
    for (const CSndParameterNodeBase* above = &container; above != nullptr; above = above->GetParentNode()) {
      if (above == node) {
        __builtin_trap(); // would be played inside itself
      }
    }
    node->Release();
  }
}

void AskPlaylist(CSndMusicRandomSequenceContainer& container, MusicFuzzRun& run) {
  AskRules(container, run);
  // Depth first without recursion, each child's parent its group.
  const CSndRSSub* group = &container.GetPlaylistRoot();
  SndPoolArray<uint32_t> next;
  if (!next.Append(0)) {
    return;
  }
  while (group != nullptr) {
    uint32_t& index = next[next.Count() - 1];
    if (index == group->GetNumChildren()) {
      next.Erase(next.Count() - 1);
      group = group == &container.GetPlaylistRoot() ? nullptr : group->pParent;
      continue;
    }
    const CSndRSNode* const child = group->GetChild(index++);
    if (child->pParent != group || (child->IsSegment() && !group->hasSegment)) {
      __builtin_trap();
    }
    if (!child->IsSegment()) {
      if (!next.Append(0)) {
        break;
      }
      group = static_cast<const CSndRSSub*>(child);
    }
  }
  next.Term();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MusicFuzzRun run;
  if (size < 1) {
    return 0;
  }
  const std::span<const uint8_t> body(data + 1, size - 1);
  const SNDRESULT result = run.Read(data[0], body);
  // An item may name a node the run holds: then it is that node (a track read again).
  CSndParameterNodeBase* const node = run.Node(body);
  const bool held = node != nullptr && run.Holds(*node);
  if (!held && (result == SND_Success) != (node != nullptr)) {
    __builtin_trap(); // a refused item left its node, or an accepted one has none
  }
  if (node != nullptr) {
    if (auto* const segment = dynamic_cast<CSndMusicSegment*>(node)) {
      AskSegment(*segment);
    } else if (auto* const track = dynamic_cast<CSndMusicTrack*>(node)) {
      AskTrack(*track);
    } else if (auto* const container = dynamic_cast<CSndMusicSwitchContainer*>(node)) {
      AskSwitch(*container, run);
    } else if (auto* const playlist = dynamic_cast<CSndMusicRandomSequenceContainer*>(node)) {
      AskPlaylist(*playlist, run);
    }
    // A track's media go to the bank manager, which the run does not start.
    if (dynamic_cast<CSndMusicTrack*>(node) == nullptr && node->PrepareData() == SND_Success) {
      node->UnPrepareData();
    }
  }
  run.ReleaseAll();
  if (!run.Clean()) {
    __builtin_trap(); // the item left something behind
  }
  return 0;
}
