#include "sound/music/engine/CSndMusicSwitchCtx.h"

#include <algorithm>
#include <climits>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndChainCtx.h"
#include "sound/music/engine/CSndMusicRoot.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/engine/CSndSequenceCtx.h"
#include "sound/music/engine/SndMusicRuleSplit.h"
#include "sound/music/engine/SndSameTimeSync.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "sound/music/nodes/SndMusicTime.h"

namespace {

constexpr uint32_t kTransitionGrowth = 8;

SndUniqueID IDOf(const CSndParameterNodeBase* node) {
  return node != nullptr ? node->GetID() : 0;
}

} // namespace

CSndMusicSwitchCtx::CSndMusicSwitchCtx(CSndMusicSwitchContainer& container, CSndMusicCtx* parent)
    : CSndMusicCtx(parent), m_container(container) {
  m_container.AddRef();
}

CSndMusicSwitchCtx::~CSndMusicSwitchCtx() {
  Unsubscribe();
  for (Transition* transition : m_transitions) {
    Destroy(transition);
  }
  m_transitions.Term();
  m_container.Release();
}

SNDRESULT CSndMusicSwitchCtx::Init(CSndRegisteredObj* gameObj,
                                   const SndPlaybackInstanceUserParams& userParams) {
  const SNDRESULT result = CSndMusicCtx::Init(gameObj, userParams);
  if (result != SND_Success) {
    return result;
  }
  m_pGameObj = gameObj;
  m_userParams = userParams;
  m_groupType = m_container.GetGroupType();
  m_groupID = m_container.GetGroupID();
  uint32_t value = 0;
  if (m_groupType == CSndMusicSwitchContainer::kStateGroup) {
    if (g_pStateMgr == nullptr || g_pStateMgr->RegisterSwitch(this, m_groupID) != SND_Success) {
      return SND_Fail;
    }
    // The state the followers hear: other music of the group may already have moved to a
    // change held for a sync point, and at that point nobody is told again.
    value = g_pStateMgr->GetToldState(m_groupID);
  } else {
    if (g_pRTPCMgr == nullptr || g_pRTPCMgr->SubscribeSwitch(this, m_groupID) != SND_Success) {
      return SND_Fail;
    }
    value = g_pRTPCMgr->GetSwitch(m_groupID, gameObj);
  }
  m_subscribed = true;
  ChangeSwitch(value);
  return SND_Success;
}

void CSndMusicSwitchCtx::Unsubscribe() {
  if (!m_subscribed) {
    return;
  }
  m_subscribed = false;
  if (m_groupType == CSndMusicSwitchContainer::kStateGroup) {
    if (g_pStateMgr != nullptr) {
      g_pStateMgr->UnregisterSwitch(this);
    }
  } else if (g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnSubscribeSwitch(this);
  }
}

uint32_t CSndMusicSwitchCtx::GetNumPendingTransitions() const {
  uint32_t pending = 0;
  for (const Transition* transition : m_transitions) {
    pending += transition->reached ? 0 : 1;
  }
  return pending;
}

CSndParameterNodeBase* CSndMusicSwitchCtx::GetActiveNode() const {
  return m_pActive != nullptr ? m_pActive->pDestNode : nullptr;
}

void CSndMusicSwitchCtx::SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) {
  if (gameObj != m_pGameObj && m_groupType != CSndMusicSwitchContainer::kStateGroup) {
    return;
  }
  if (switchID == m_currentSwitch && !m_hasDeferred) {
    return;
  }
  if (IsMovePending()) {
    m_deferredSwitch = switchID;
    m_hasDeferred = true;
    return;
  }
  m_hasDeferred = false;
  if (switchID != m_currentSwitch) {
    ChangeSwitch(switchID);
  }
}

bool CSndMusicSwitchCtx::IsMovePending() const {
  bool pending = GetNumPendingTransitions() != 0;
  for (CSndMusicCtx* above = GetParentCtx(); above != nullptr && !pending; above = above->GetParentCtx()) {
    if (auto* const outer = dynamic_cast<CSndMusicSwitchCtx*>(above)) {
      pending = outer->GetNumPendingTransitions() != 0;
    }
  }
  return pending;
}

void CSndMusicSwitchCtx::OnOuterTransitionDone() {
  if (m_hasDeferred && !IsMovePending()) {
    OnTransitionDone();
  }
  // A switch below this one may have kept a change for the same move.
  CSndMusicCtx* const below = m_pActive != nullptr ? m_pActive->pDestination : nullptr;
  if (auto* const nested = dynamic_cast<CSndMusicSwitchCtx*>(below)) {
    nested->AddRef();
    nested->OnOuterTransitionDone();
    nested->Release();
  }
}

void CSndMusicSwitchCtx::OnTransitionDone() {
  if (!m_hasDeferred) {
    return;
  }
  m_hasDeferred = false;
  if (m_deferredSwitch != m_currentSwitch) {
    ChangeSwitch(m_deferredSwitch);
  }
}

void CSndMusicSwitchCtx::ChangeSwitch(uint32_t switchID) {
  m_currentSwitch = switchID;
  CSndParameterNodeBase* const node = m_container.GetSwitchNode(switchID);
  const CSndParameterNodeBase* const playing = GetActiveNode();
  const bool started = m_pActive != nullptr || !m_transitions.Empty();
  if (m_container.GetContinuePlaying() && node == playing && (started || node == nullptr)) {
    if (node != nullptr) {
      node->Release();
    }
    return;
  }
  CSndMusicCtx* const destination = CreateDestinationCtx(node);
  if (node == nullptr || destination != nullptr) {
    ScheduleTransition(destination, node);
  }
  if (destination != nullptr) {
    LetGo(*destination); // a transition that took it holds its own
  }
  if (node != nullptr) {
    node->Release();
  }
}

void CSndMusicSwitchCtx::LetGo(CSndMusicCtx& context) const {
  bool taken = false;
  for (const Transition* transition : m_transitions) {
    taken = taken || transition->pDestination == &context;
  }
  if (!taken) {
    // The segments lined up under it hold it, and a nested switch goes on following its
    // group: without a stop it would outlive the move, kept until this switch stopped.
    static_cast<void>(context._Stop(SndMusicCtxFade{}, -1));
  }
  context.Release();
}

CSndMusicCtx* CSndMusicSwitchCtx::CreateDestinationCtx(CSndParameterNodeBase* node) {
  if (node == nullptr) {
    return nullptr;
  }
  if (auto* const segment = dynamic_cast<CSndMusicSegment*>(node)) {
    auto* const context = SndNew<CSndChainCtx>(g_DefaultPoolId, *segment, this);
    if (context != nullptr && context->Init(m_pGameObj, m_userParams) != SND_Success) {
      context->Release();
      return nullptr;
    }
    return context;
  }
  if (auto* const playlist = dynamic_cast<CSndMusicRandomSequenceContainer*>(node)) {
    auto* const context = SndNew<CSndSequenceCtx>(g_DefaultPoolId, *playlist, this);
    if (context != nullptr && context->Init(m_pGameObj, m_userParams) != SND_Success) {
      context->Release();
      return nullptr;
    }
    return context;
  }
  if (auto* const inner = dynamic_cast<CSndMusicSwitchContainer*>(node)) {
    // A pair may name a switch outside the container's children, and that switch one
    // whose context is already above: inside it the contexts would nest for ever.
    for (const CSndMusicCtx* above = this; above != nullptr; above = above->GetParentCtx()) {
      const auto* const outer = dynamic_cast<const CSndMusicSwitchCtx*>(above);
      if (outer != nullptr && &outer->m_container == inner) {
        return nullptr;
      }
    }
    auto* const context = SndNew<CSndMusicSwitchCtx>(g_DefaultPoolId, *inner, this);
    if (context != nullptr && context->Init(m_pGameObj, m_userParams) != SND_Success) {
      context->Release();
      return nullptr;
    }
    return context;
  }
  return nullptr;
}

int32_t CSndMusicSwitchCtx::PrepareDestination(CSndMusicCtx& destination, const SndMusicTransitionRule& rule,
                                               int32_t sourcePosition) {
  if (auto* const chain = dynamic_cast<CSndChainCtx*>(&destination)) {
    auto& segment = static_cast<CSndMusicSegment&>(*chain->GetPlayingNode());
    int32_t entry = 0;
    if (segment.GetEntryPos(rule.EntryType(), sourcePosition, entry) != SND_Success) {
      return -1;
    }
    chain->GetChain()->Clear();
    // With its pre-entry the segment is placed from its very beginning; the entry cue
    // then sounds the pre-entry's length after the item's point.
    const bool preEntry = rule.EntryType() == 0 && rule.PlayPreEntry() && segment.EntryCuePos() > 0;
    const int32_t position = preEntry ? -segment.EntryCuePos() : entry;
    int32_t lead = 0;
    if (chain->AppendSegment(position, lead) != SND_Success) {
      return -1;
    }
    return SndMusicAdd(lead, int64_t{entry} - position);
  }
  if (CSndSegmentChain* const chain = destination.GetChain()) {
    const CSndScheduledItem* const first = chain->PlayingItem();
    if (first == nullptr) {
      return -1;
    }
    return SndMusicAdd(first->GetTimeToSync(), std::max<int64_t>(-int64_t{first->GetEntryOffset()}, 0));
  }
  if (auto* const inner = dynamic_cast<CSndMusicSwitchCtx*>(&destination)) {
    return inner->PrepareAsDestination(rule, sourcePosition);
  }
  return 0;
}

int32_t CSndMusicSwitchCtx::PrepareAsDestination(const SndMusicTransitionRule& rule, int32_t sourcePosition) {
  for (Transition* const transition : m_transitions) {
    if (transition->reached) {
      continue;
    }
    if (transition->pDestination == nullptr) {
      return 0; // on its way to silence: nothing to start early
    }
    // Its point becomes the moment its music sounds where the outer rule enters it; the
    // outer switch then moves it, with the music, to its own point.
    const int32_t lead = PrepareDestination(*transition->pDestination, rule, sourcePosition);
    if (lead < 0) {
      return -1;
    }
    if (transition->destinationStarted) {
      transition->pDestination->ShiftPlayFade(SndMusicAdd(lead, -int64_t{transition->lead}));
    }
    transition->timeToSwitch = lead;
    transition->lead = lead;
    return lead;
  }
  return 0;
}

bool CSndMusicSwitchCtx::FindSyncPoint(const SndMusicTransitionRule& rule, CSndScheduledItem& item,
                                       CSndMusicCtx* destination, int32_t& timeToSwitch, int32_t& lead,
                                       int32_t& postExit) {
  CSndSegmentCtx* const playing = item.GetSegment();
  const int32_t now = SndMusicAdd(item.GetEntryOffset(), -int64_t{item.GetTimeToSync()});
  lead = destination != nullptr ? PrepareDestination(*destination, rule, std::max(now, 0)) : 0;
  if (lead < 0) {
    return false;
  }
  const uint32_t rate = SndMusicSampleRate();
  const int32_t fadeLead = rule.sourceFade.timeMs >= 1
                               ? SndMusicAdd(SndMusicWholeMsToSamples(rule.sourceFade.timeMs, rate),
                                             -int64_t{rule.sourceFade.offset})
                               : 0;
  const int32_t needed = std::max({fadeLead, lead, 0});
  const int32_t search = SndMusicAdd(needed, std::max({now, 0, item.GetEntryOffset()}));
  postExit = 0;
  if (playing == nullptr) {
    timeToSwitch = SndMusicAdd(search, -int64_t{now});
    return true;
  }
  const CSndMusicSegment& source = playing->GetSegment();
  int32_t point = 0;
  if (source.GetExitSyncPos(search, rule.ExitSyncType(), rule.EntryType() != 1, point) != SND_Success) {
    return false;
  }
  if (rule.EntryType() == 1 && destination != nullptr) {
    const auto leadAt = [this, destination, &rule](int32_t at) {
      return PrepareDestination(*destination, rule, at);
    };
    if (SndFitSameTimeSyncPoint(source, rule.ExitSyncType(), now, point, leadAt) != SND_Success) {
      return false;
    }
    lead = PrepareDestination(*destination, rule, point);
    if (lead < 0) {
      return false;
    }
  }
  timeToSwitch = SndMusicAdd(point, -int64_t{now});
  if (point == source.ActiveDuration()) {
    postExit = source.PostExitDuration();
  }
  return true;
}

bool CSndMusicSwitchCtx::ScheduleThroughTransitionSegment(const SndMusicTransitionRule& rule,
                                                          CSndScheduledItem& item, CSndMusicCtx* source,
                                                          CSndMusicCtx* destination,
                                                          CSndParameterNodeBase* node) {
  CSndIndexable* const found =
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(rule.pTransitionSegment->segmentID);
  auto* const segment = found != nullptr
                            ? dynamic_cast<CSndMusicSegment*>(static_cast<CSndParameterNodeBase*>(found))
                            : nullptr;
  CSndMusicCtx* const transition = segment != nullptr ? CreateDestinationCtx(segment) : nullptr;
  bool scheduled = false;
  if (transition != nullptr) {
    const SndMusicRuleSplit split = SndSplitAtTransitionSegment(rule);
    int32_t timeIn = 0;
    int32_t leadIn = 0;
    int32_t postExitIn = 0;
    if (FindSyncPoint(split.intoTransition, item, transition, timeIn, leadIn, postExitIn)) {
      // Out of it at its exit cue, the transition segment entered at its entry cue.
      const int32_t timeOut = SndMusicAdd(timeIn, segment->ActiveDuration());
      const int32_t leadOut =
          destination != nullptr ? PrepareDestination(*destination, split.outOfTransition, 0) : 0;
      if (leadOut >= 0) {
        ScheduleOne(split.intoTransition, transition, segment, timeIn, leadIn, postExitIn, source);
        ScheduleOne(split.outOfTransition, destination, node, timeOut, leadOut, segment->PostExitDuration(),
                    transition);
        scheduled = true;
      }
    }
    LetGo(*transition);
  }
  if (found != nullptr) {
    found->Release();
  }
  return scheduled;
}

void CSndMusicSwitchCtx::ScheduleTransition(CSndMusicCtx* destination, CSndParameterNodeBase* node) {
  // A transition on its way to the same music already: nothing changes.
  for (const Transition* transition : m_transitions) {
    if (!transition->reached && transition->pDestNode == node) {
      return;
    }
  }
  const uint32_t before = m_transitions.Count();
  bool scheduled = false;
  bool throughPlaylist = false;
  CSndMusicCtx* const source = m_pActive != nullptr ? m_pActive->pDestination : nullptr;
  CSndSegmentChain* const chain = source != nullptr ? source->GetChain() : nullptr;
  if (chain == nullptr || chain->PlayingItem() == nullptr) {
    // Nothing plays: the destination starts now. Music that plays no segment of its own
    // (a nested switch on silence) stops with the move, or it would go on following its
    // group under what follows.
    const SndMusicTransitionRule& rule =
        m_container.GetTransitionRule(nullptr, 0, node, IDOf(node), throughPlaylist);
    const int32_t lead = destination != nullptr ? PrepareDestination(*destination, rule, 0) : 0;
    if (lead >= 0) {
      ScheduleOne(rule, destination, node, lead, lead, 0, source);
      scheduled = true;
    }
  } else {
    for (CSndScheduledItem* item = chain->PlayingItem(); item != nullptr && !scheduled; item = item->pNext) {
      if (item->GetSegment() == nullptr) {
        continue;
      }
      const CSndMusicSegment& playing = item->GetSegment()->GetSegment();
      const SndMusicTransitionRule& rule =
          m_container.GetTransitionRule(&playing, playing.GetID(), node, IDOf(node), throughPlaylist);
      // A playlist destination (the rule naming it or a segment through it) goes on
      // from the rule's playlist item.
      if (rule.jumpTarget != 0) {
        if (auto* const playlist = dynamic_cast<CSndSequenceCtx*>(destination)) {
          static_cast<void>(playlist->JumpToItem(rule.jumpTarget));
        }
      }
      if (rule.pTransitionSegment != nullptr && rule.pTransitionSegment->segmentID != 0) {
        scheduled = ScheduleThroughTransitionSegment(rule, *item, source, destination, node);
        if (scheduled) {
          break;
        }
      }
      int32_t timeToSwitch = 0;
      int32_t lead = 0;
      int32_t postExit = 0;
      if (FindSyncPoint(rule, *item, destination, timeToSwitch, lead, postExit)) {
        ScheduleOne(rule, destination, node, timeToSwitch, lead, postExit, source);
        scheduled = true;
      }
    }
  }
  if (!scheduled) {
    return; // no point anywhere: what plays goes on
  }
  // The transitions still on their way are undone, the first with its fades turned back.
  bool first = true;
  for (uint32_t i = 0, left = before; left != 0; --left) {
    Transition* const transition = m_transitions[i];
    if (transition->reached) {
      ++i;
      continue;
    }
    m_transitions.Erase(i);
    Cancel(transition, first);
    first = false;
  }
}

void CSndMusicSwitchCtx::ScheduleOne(const SndMusicTransitionRule& rule, CSndMusicCtx* destination,
                                     CSndParameterNodeBase* node, int32_t timeToSwitch, int32_t lead,
                                     int32_t postExit, CSndMusicCtx* source) {
  auto* const transition = SndNew<Transition>(g_DefaultPoolId);
  if (transition == nullptr) {
    return;
  }
  *transition = Transition{destination,       node, source, timeToSwitch, lead, SndMusicCtxFade{},
                           SndMusicCtxFade{}, 0,    false,  false,        false};
  if (!m_transitions.Append(transition, kTransitionGrowth)) {
    SndDelete(g_DefaultPoolId, transition);
    return;
  }
  if (destination != nullptr) {
    destination->AddRef();
  }
  if (node != nullptr) {
    node->AddRef();
  }
  const uint32_t rate = SndMusicSampleRate();
  if (transition->pSource != nullptr) {
    transition->pSource->AddRef();
    transition->fadeOutPending = true;
    // A stinger due after the switch point was placed on a sync point of the music that
    // is gone by then.
    if (CSndMusicRoot* const root = GetMusicRoot()) {
      root->DropStingersAfter(timeToSwitch);
    }
    if (rule.sourceFade.timeMs >= 1) {
      const int32_t fadeSamples = SndMusicWholeMsToSamples(rule.sourceFade.timeMs, rate);
      int32_t start = SndMusicAdd(rule.sourceFade.offset, -int64_t{fadeSamples});
      int32_t timeMs = rule.sourceFade.timeMs;
      if (SndMusicAdd(timeToSwitch, start) < 0) {
        // Already under way: the fade keeps what remains of it and starts now.
        const int64_t left = SndMusicAdd(timeToSwitch, rule.sourceFade.offset);
        timeMs = static_cast<int32_t>(std::max<int64_t>(left * 1000 / std::max<uint32_t>(rate, 1), 0));
        start = -timeToSwitch;
      }
      transition->fadeOut = SndMusicCtxFade{timeMs, rule.sourceFade.curve, 0};
      transition->fadeOutStart = start;
    } else {
      transition->fadeOutStart = rule.PlayPostExit() ? postExit : 0;
    }
  }
  transition->fadeIn = SndMusicCtxFade{rule.destinationFade.timeMs, rule.destinationFade.curve, 0};
  if (destination == nullptr) {
    return;
  }
  // The destination runs from the next frame on, its items moved so that it starts its
  // lead before the point; the fade-in begins at the point plus the fade's offset.
  const int32_t wait = std::max(SndMusicAdd(timeToSwitch, -int64_t{lead}), 0);
  Delay(*destination, wait);
  if (rule.destinationFade.timeMs > 0) {
    transition->fadeIn.offset = SndMusicAdd(SndMusicAdd(rule.destinationFade.offset, lead), wait);
  }
  transition->destinationStarted = true;
  static_cast<void>(destination->_Play(transition->fadeIn, 0));
}

void CSndMusicSwitchCtx::Delay(CSndMusicCtx& context, int32_t samples) {
  if (auto* const inner = dynamic_cast<CSndMusicSwitchCtx*>(&context)) {
    // A nested switch: everything it has lined up moves with it.
    for (Transition* transition : inner->m_transitions) {
      transition->timeToSwitch = SndMusicAdd(transition->timeToSwitch, samples);
      if (transition->pDestination != nullptr) {
        Delay(*transition->pDestination, samples);
        if (transition->destinationStarted) {
          transition->pDestination->ShiftPlayFade(samples); // its fade-in, told when it was lined up
        }
      }
    }
    return;
  }
  if (CSndSegmentChain* const chain = context.GetChain()) {
    for (CSndScheduledItem* item = chain->pHead; item != nullptr; item = item->pNext) {
      item->SetTimeToSync(SndMusicAdd(item->GetTimeToSync(), samples));
    }
  }
}

void CSndMusicSwitchCtx::Cancel(Transition* transition, bool reverseFades) {
  if (transition->pDestination != nullptr && transition->destinationStarted) {
    static_cast<void>(transition->pDestination->_Stop(SndMusicCtxFade{}, -1));
  }
  if (reverseFades && !transition->fadeOutPending && transition->pSource != nullptr &&
      transition->fadeOut.timeMs >= 1) {
    // The source's fade-out had begun: it comes back up over the same time.
    static_cast<void>(transition->pSource->_Play(transition->fadeOut, 0));
  }
  Destroy(transition);
}

void CSndMusicSwitchCtx::Destroy(Transition* transition) {
  if (transition == m_pActive) {
    m_pActive = nullptr;
  }
  if (transition->pDestination != nullptr) {
    transition->pDestination->Release();
  }
  if (transition->pDestNode != nullptr) {
    transition->pDestNode->Release();
  }
  if (transition->pSource != nullptr) {
    transition->pSource->Release();
  }
  SndDelete(g_DefaultPoolId, transition);
}

void CSndMusicSwitchCtx::ProcessFrame(uint32_t frameLength) {
  AddRef();
  StepDelayedFade();
  const auto frame = static_cast<int64_t>(frameLength);
  Transition* reachedNow = nullptr;
  for (Transition* const transition : m_transitions) {
    CSndMusicCtx* const destination = transition->pDestination;
    if (destination != nullptr && transition->destinationStarted && destination->IsPlaying()) {
      destination->ProcessFrame(frameLength);
    }
    if (transition->fadeOutPending) {
      // With or without a fade the stop falls on its sample of the frame: without one the
      // source's clips are cut there.
      const int64_t stopAt = int64_t{transition->timeToSwitch} + transition->fadeOutStart;
      if (stopAt < frame) {
        transition->fadeOutPending = false;
        static_cast<void>(transition->pSource->_Stop(transition->fadeOut,
                                                     static_cast<int32_t>(std::max<int64_t>(stopAt, 0))));
      }
    }
    if (!transition->reached && transition->timeToSwitch < frame) {
      transition->reached = true;
      reachedNow = transition;
    }
    transition->timeToSwitch = SndMusicAdd(transition->timeToSwitch, -frame);
  }
  if (reachedNow != nullptr) {
    // The music the context starts with is no switch: only a move from what played does.
    if (m_pActive != nullptr) {
      NotifySwitchPoint(*reachedNow);
    }
    m_pActive = reachedNow;
    if (reachedNow->pSource != nullptr) {
      GiveBackHeldChanges(*reachedNow->pSource);
    }
  }
  // Transitions whose music has ended and that no longer lead anywhere go.
  for (uint32_t i = 0; i < m_transitions.Count();) {
    Transition* const transition = m_transitions[i];
    const bool silent = transition->pDestination == nullptr ||
                        (transition->destinationStarted && !transition->pDestination->IsPlaying());
    if (transition != m_pActive && transition->reached && silent && !transition->fadeOutPending) {
      m_transitions.Erase(i);
      Destroy(transition);
      continue;
    }
    ++i;
  }
  if (reachedNow != nullptr) {
    // A switch this move leads to kept the changes of its own group while the move was
    // on its way: nothing else would ever apply them.
    CSndMusicCtx* const reachedMusic = reachedNow->pDestination;
    if (reachedMusic != nullptr) {
      reachedMusic->AddRef();
    }
    OnTransitionDone();
    if (auto* const nested = dynamic_cast<CSndMusicSwitchCtx*>(reachedMusic)) {
      nested->OnOuterTransitionDone();
    }
    if (reachedMusic != nullptr) {
      reachedMusic->Release();
    }
  }
  Release();
}

void CSndMusicSwitchCtx::GiveBackHeldChanges(CSndMusicCtx& source) {
  // What the source still holds falls after this frame: it was processed ahead of the
  // transition in the walk. The renderer places it on the music that plays from now on,
  // or applies it at once when that music waits for nothing of its group.
  if (CSndSegmentChain* const chain = source.GetChain()) {
    for (CSndScheduledItem* item = chain->pHead; item != nullptr; item = item->pNext) {
      item->RescheduleAfter(INT32_MIN);
    }
  }
}

// The posting that asked for it hears of the switch point in the frame that plays it,
// with the meter of the music switched to (the container's when that is silence).
void CSndMusicSwitchCtx::NotifySwitchPoint(const Transition& transition) const {
  const CSndMusicRoot* const root = GetMusicRoot();
  if (root == nullptr || g_pPlayingMgr == nullptr) {
    return;
  }
  const SndPlaybackInstanceUserParams& params = root->GetUserParams();
  if ((params.callbackFlags & kSndMusicSyncPoint) == 0 || params.playingID == 0) {
    return;
  }
  const auto* const music = dynamic_cast<const CSndMusicNode*>(transition.pDestNode);
  const SndMeterInfo meter = music != nullptr ? music->GetMeterInfo() : m_container.GetMeterInfo();
  const uint32_t counts[4] = {
      static_cast<uint32_t>(meter.beatDuration), static_cast<uint32_t>(meter.barDuration),
      static_cast<uint32_t>(meter.gridPeriod), static_cast<uint32_t>(meter.gridOffset)};
  g_pPlayingMgr->NotifyMusic(params.playingID, static_cast<SndCallbackType>(kSndMusicSyncPoint), counts,
                             SndMusicSampleRate());
}

void CSndMusicSwitchCtx::OnStopped(int32_t frameOffset) {
  AddRef();
  Unsubscribe();
  CSndMusicCtx::OnStopped(frameOffset);
  while (!m_transitions.Empty()) {
    Transition* const transition = m_transitions[m_transitions.Count() - 1];
    m_transitions.Erase(m_transitions.Count() - 1);
    Destroy(transition);
  }
  if (m_heldUntilEnd) {
    m_heldUntilEnd = false;
    Release();
  }
  Release();
}

void CSndMusicSwitchCtx::CommitLookAhead() {
  for (Transition* transition : m_transitions) {
    if (!transition->reached && transition->pDestination != nullptr) {
      transition->pDestination->CommitLookAhead();
    }
  }
}

SNDRESULT CSndMusicSwitchCtx::GetPlayingSegmentInfo(SndSegmentInfo& info) {
  info = SndSegmentInfo{};
  if (m_pActive == nullptr || m_pActive->pDestination == nullptr) {
    return SND_Success;
  }
  return m_pActive->pDestination->GetPlayingSegmentInfo(info);
}

CSndSegmentChain* CSndMusicSwitchCtx::GetChain() {
  return m_pActive != nullptr && m_pActive->pDestination != nullptr ? m_pActive->pDestination->GetChain()
                                                                    : nullptr;
}

int32_t CSndMusicSwitchCtx::GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) {
  item = nullptr;
  if (m_pActive == nullptr || m_pActive->pDestination == nullptr) {
    return kSndNoStateWait; // silence follows nothing
  }
  return m_pActive->pDestination->GetDelayedStateChange(stateGroupID, item);
}

bool CSndMusicSwitchCtx::ScheduleStateChange(CSndScheduledItem* item, int32_t delay,
                                             SndPendingStateChange& change) {
  if (m_pActive == nullptr || m_pActive->pDestination == nullptr) {
    return false;
  }
  return m_pActive->pDestination->ScheduleStateChange(item, delay, change);
}

CSndParameterNodeBase* CSndMusicSwitchCtx::GetPlayingNode() const {
  return &m_container;
}
