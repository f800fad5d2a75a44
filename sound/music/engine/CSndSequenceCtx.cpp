#include "sound/music/engine/CSndSequenceCtx.h"

#include <algorithm>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/engine/SndMusicRuleSplit.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/SndMusicTime.h"

namespace {

SndMusicCtxFade CtxFade(const SndMusicFade& fade) {
  return SndMusicCtxFade{fade.timeMs, fade.curve, fade.offset};
}

} // namespace

CSndSequenceCtx::CSndSequenceCtx(CSndMusicRandomSequenceContainer& container, CSndMusicCtx* parent)
    : CSndMusicCtx(parent), m_container(container) {
  m_container.AddRef();
}

CSndSequenceCtx::~CSndSequenceCtx() {
  m_chain.Clear();
  m_iterator.Term();
  m_container.Release();
}

SNDRESULT CSndSequenceCtx::Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams) {
  const SNDRESULT result = CSndMusicCtx::Init(gameObj, userParams);
  if (result != SND_Success) {
    return result;
  }
  m_pGameObj = gameObj;
  m_userParams = userParams;
  if (m_iterator.Init(m_container) != SND_Success) {
    m_ended = true;
    return SND_Fail;
  }
  CSndScheduledItem* const first = ScheduleNext();
  if (first == nullptr) {
    return SND_Fail;
  }
  EnsureLookAhead(first);
  if (GetParentCtx() == nullptr) {
    static_cast<void>(m_chain.PutLeadIn());
  }
  return SND_Success;
}

CSndParameterNodeBase* CSndSequenceCtx::GetPlayingNode() const {
  return &m_container;
}

CSndSegmentCtx* CSndSequenceCtx::MakeSegmentCtx(SndUniqueID segmentID) {
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(segmentID);
  if (found == nullptr) {
    return nullptr;
  }
  auto* const segment = dynamic_cast<CSndMusicSegment*>(static_cast<CSndParameterNodeBase*>(found));
  CSndSegmentCtx* context =
      segment != nullptr ? SndNew<CSndSegmentCtx>(g_DefaultPoolId, *segment, this) : nullptr;
  found->Release(); // the context holds its own reference
  if (context != nullptr && context->Init(m_pGameObj, m_userParams) != SND_Success) {
    context->Release();
    context = nullptr;
  }
  return context;
}

CSndScheduledItem* CSndSequenceCtx::ScheduleNext() {
  // A segment whose exit cue is its entry cue (or lies before it) puts what follows on
  // the sample it was itself lined up on. A segment lined up again there only sounds
  // over itself, and a playlist that loops would line it up without end: the walk goes
  // on to what follows, and a playlist that yields nothing else within the chain's bound
  // ends.
  for (uint32_t repeats = 0; repeats <= CSndSegmentChain::kMaxItemsPerFrame; ++repeats) {
    if (m_ended || !m_iterator.IsValid()) {
      break;
    }
    // The iterator always stands one segment past the one being scheduled.
    const SndUniqueID next = m_iterator.GetSegmentID();
    static_cast<void>(m_iterator.NextSegment());

    const SndUniqueID previousID = m_pLast != nullptr ? m_pLast->GetOwnerKey() : 0;
    const SndMusicTransitionRule& rule = m_container.GetTransitionRuleByIDs(previousID, next);
    const bool throughTransition =
        m_pLast != nullptr && rule.pTransitionSegment != nullptr && rule.pTransitionSegment->segmentID != 0;
    const SndMusicRuleSplit split =
        throughTransition ? SndSplitAtTransitionSegment(rule) : SndMusicRuleSplit{};
    if (m_pLast != nullptr) {
      int32_t point = 0;
      const SndUniqueID first = throughTransition ? rule.pTransitionSegment->segmentID : next;
      if (SinceSync(throughTransition ? split.intoTransition : rule, *m_pLast, point) <= 0 &&
          IsStanding(first)) {
        continue;
      }
    }
    CSndScheduledItem* const before = m_pLast;
    CSndScheduledItem* item = nullptr;
    if (throughTransition) {
      CSndScheduledItem* const transition =
          AppendItem(split.intoTransition, m_pLast, rule.pTransitionSegment->segmentID);
      if (transition != nullptr) {
        NoteStanding(before, *transition);
        item = AppendItem(split.outOfTransition, transition, next);
        if (item != nullptr) {
          NoteStanding(transition, *item);
        }
      } else {
        item = AppendItem(rule, m_pLast, next); // without its transition segment
        if (item != nullptr) {
          NoteStanding(before, *item);
        }
      }
    } else {
      item = AppendItem(rule, m_pLast, next);
      if (item != nullptr) {
        NoteStanding(before, *item);
      }
    }
    if (item == nullptr) {
      m_ended = true;
    }
    return item;
  }
  m_ended = true;
  return nullptr;
}

int32_t CSndSequenceCtx::SinceSync(const SndMusicTransitionRule& rule, const CSndScheduledItem& previous,
                                   int32_t& point) {
  point = 0;
  const CSndSegmentCtx* const previousCtx = previous.GetSegment();
  if (previousCtx == nullptr) {
    return 0;
  }
  const CSndMusicSegment& source = previousCtx->GetSegment();
  const int32_t entered = previous.GetEntryOffset();
  if (source.GetExitSyncPos(std::max(entered, 0), rule.ExitSyncType(), false, point) != SND_Success) {
    point = source.ActiveDuration(); // no such point: the exit cue
  }
  return SndMusicAdd(point, -int64_t{entered});
}

bool CSndSequenceCtx::IsStanding(SndUniqueID segmentID) const {
  for (const SndUniqueID standing : m_standing) {
    if (standing == segmentID) {
      return true;
    }
  }
  return false;
}

void CSndSequenceCtx::NoteStanding(const CSndScheduledItem* before, const CSndScheduledItem& placed) {
  // Both items are lined up within one step of the chain's walk, neither has moved on
  // since: their times to sync compare as they are.
  if (before == nullptr || placed.GetTimeToSync() > before->GetTimeToSync()) {
    m_standing.Clear();
  }
  // Without room a repeat is not recognised: it sounds over itself as before.
  static_cast<void>(m_standing.Append(placed.GetOwnerKey()));
}

CSndScheduledItem* CSndSequenceCtx::AppendItem(const SndMusicTransitionRule& rule,
                                               CSndScheduledItem* previous, SndUniqueID segmentID) {
  CSndSegmentCtx* const context = MakeSegmentCtx(segmentID);
  if (context == nullptr) {
    return nullptr;
  }
  auto* const item = SndNew<CSndScheduledItem>(g_DefaultPoolId, segmentID, context);
  context->Release(); // the item holds it now
  if (item == nullptr) {
    return nullptr;
  }

  // The sync point in the previous segment, from its entry cue.
  int32_t point = 0;
  int32_t timeToPoint = 0;
  CSndSegmentCtx* const previousCtx = previous != nullptr ? previous->GetSegment() : nullptr;
  if (previousCtx != nullptr) {
    const CSndMusicSegment& source = previousCtx->GetSegment();
    const int32_t entered = previous->GetEntryOffset();
    const int32_t sinceEntry = SinceSync(rule, *previous, point);
    timeToPoint = SndMusicAdd(previous->GetTimeToSync(), sinceEntry);

    // The previous segment fades out before the point, never before it started.
    const uint32_t rate = SndMusicSampleRate();
    SndMusicCtxFade fadeOut = CtxFade(rule.sourceFade);
    fadeOut.offset = 0;
    int32_t stop = sinceEntry;
    if (rule.sourceFade.timeMs >= 1) {
      const int32_t fadeSamples = SndMusicWholeMsToSamples(rule.sourceFade.timeMs, rate);
      int32_t start = SndMusicAdd(rule.sourceFade.offset, -int64_t{fadeSamples});
      const int32_t startedAt = SndMusicAdd(previous->GetPlayTime(), -int64_t{sinceEntry});
      if (start < startedAt) {
        const int64_t shortened = SndMusicAdd(rule.sourceFade.offset, -int64_t{startedAt});
        fadeOut.timeMs =
            static_cast<int32_t>(std::max<int64_t>(shortened * 1000 / std::max<uint32_t>(rate, 1), 0));
        start = startedAt;
      }
      stop = SndMusicAdd(sinceEntry, start);
    } else if (rule.PlayPostExit() && point == source.ActiveDuration()) {
      // At the exit cue the post-exit plays on under what follows.
      stop = SndMusicAdd(SndMusicAdd(source.ActiveDuration(), source.PostExitDuration()), -int64_t{entered});
    }
    previous->SetStop(stop, fadeOut);
  }

  // Where the new segment is entered, and how long before its point it must start.
  int32_t entry = 0;
  if (context->GetSegment().GetEntryPos(rule.EntryType(), point, entry) != SND_Success) {
    entry = 0;
  }
  const bool preEntry = previous == nullptr || (rule.EntryType() == 0 && rule.PlayPreEntry());
  const SndMusicCtxFade fadeIn = CtxFade(rule.destinationFade);
  const int32_t lead = item->Prepare(
      previous == nullptr && preEntry ? -context->GetSegment().EntryCuePos() : entry, fadeIn, preEntry);
  item->SetPlay(-lead, fadeIn);
  if (previous != nullptr) {
    item->SetTimeToSync(timeToPoint);
  }
  // It ends at the end of its post-exit unless the next item says otherwise.
  const CSndMusicSegment& segment = context->GetSegment();
  item->SetStop(SndMusicAdd(SndMusicAdd(segment.ActiveDuration(), segment.PostExitDuration()),
                            -int64_t{item->GetEntryOffset()}),
                SndMusicCtxFade{});
  m_chain.Append(*item);
  m_pLast = item;
  return item;
}

void CSndSequenceCtx::EnsureLookAhead(CSndScheduledItem* from) {
  uint32_t withSegments = 0;
  for (CSndScheduledItem* item = from; item != nullptr; item = item->pNext) {
    if (item->GetSegment() != nullptr && ++withSegments >= kItemsAhead) {
      return;
    }
    if (item->pNext == nullptr && ScheduleNext() == nullptr) {
      return;
    }
  }
}

void CSndSequenceCtx::ProcessFrame(uint32_t frameLength) {
  AddRef();
  StepDelayedFade();
  m_chain.ProcessFrame(frameLength, *this);
  if (IsPlaying() && m_ended && m_chain.HasEnded()) {
    OnStopped(-1);
  }
  Release();
}

void CSndSequenceCtx::OnItemCurrent(CSndScheduledItem& item) {
  if (item.GetSegment() != nullptr) {
    EnsureLookAhead(&item);
  }
}

void CSndSequenceCtx::Flush() {
  for (CSndScheduledItem* item = m_chain.pHead; item != nullptr; item = item->pNext) {
    if (CSndSegmentCtx* const segment = item->GetSegment()) {
      segment->AddRef();
      static_cast<void>(segment->_Stop(SndMusicCtxFade{}, -1));
      segment->Release();
    }
  }
  m_chain.Clear();
  m_pLast = nullptr;
}

SNDRESULT CSndSequenceCtx::JumpToItem(uint32_t playlistItemID) {
  Flush();
  m_ended = false;
  if (playlistItemID != 0 && m_iterator.JumpTo(playlistItemID) != SND_Success) {
    m_ended = true;
    return SND_Fail;
  }
  CSndScheduledItem* const first = ScheduleNext();
  if (first == nullptr) {
    Flush();
    return SND_Fail;
  }
  EnsureLookAhead(first);
  return SND_Success;
}

void CSndSequenceCtx::OnStopped(int32_t frameOffset) {
  AddRef();
  CSndMusicCtx::OnStopped(frameOffset);
  m_chain.Clear();
  m_pLast = nullptr;
  m_ended = true;
  if (m_heldUntilEnd) {
    m_heldUntilEnd = false;
    Release();
  }
  Release();
}
