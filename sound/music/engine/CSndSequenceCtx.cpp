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
  if (m_ended || !m_iterator.IsValid()) {
    m_ended = true;
    return nullptr;
  }
  // The iterator always stands one segment past the one being scheduled.
  const SndUniqueID next = m_iterator.GetSegmentID();
  static_cast<void>(m_iterator.NextSegment());

  const SndUniqueID previousID = m_pLast != nullptr ? m_pLast->GetOwnerKey() : 0;
  const SndMusicTransitionRule& rule = m_container.GetTransitionRuleByIDs(previousID, next);
  CSndScheduledItem* item = nullptr;
  if (m_pLast != nullptr && rule.pTransitionSegment != nullptr && rule.pTransitionSegment->segmentID != 0) {
    const SndMusicRuleSplit split = SndSplitAtTransitionSegment(rule);
    CSndScheduledItem* const transition =
        AppendItem(split.intoTransition, m_pLast, rule.pTransitionSegment->segmentID);
    if (transition != nullptr) {
      item = AppendItem(split.outOfTransition, transition, next);
    } else {
      item = AppendItem(rule, m_pLast, next); // without its transition segment
    }
  } else {
    item = AppendItem(rule, m_pLast, next);
  }
  if (item == nullptr) {
    m_ended = true;
  }
  return item;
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
    if (source.GetExitSyncPos(std::max(entered, 0), rule.ExitSyncType(), false, point) != SND_Success) {
      point = source.ActiveDuration(); // no such point: the exit cue
    }
    const int32_t sinceEntry = SndMusicAdd(point, -int64_t{entered});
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

