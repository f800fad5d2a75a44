/*
 * Keeps the current state of each state group and turns a state change into moved volume, LFE,
 * pitch and low-pass offsets on the group's member nodes. A change first reaches the switch
 * clients, then may be taken over by an external handler; only when it is not does it move the
 * members, through transitions, and become the current state. Groups must be added before
 * transitions, members or states can be set on them. Triggers are dispatched from a separate
 * registration list. Preparation records, one list for states and one for switches, have their own
 * locking and pass prepared IDs on to their members.
 */
#include "sound/core/syncs/CSndStateMgr.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/CSndPreparationAware.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/CSndSwitchAware.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/SndStateGroupChunk.h"
#include "sound/music/CSndTriggerAware.h"

CSndStateMgr* g_pStateMgr = nullptr;

namespace {

constexpr uint32_t kSwitchClientsAtInit = 8;
constexpr uint32_t kTriggersAtInit = 8;
constexpr uint32_t kMembersAtCreation = 12;
constexpr uint32_t kTransitionsGrowBy = 5;

// Ties one offset to the calls that read it from a state and write it to a chunk, so
// MoveMemberOffsets can treat the four alike.
struct StateProperty {
  // Selects the slot in the chunk that holds this property's running transition.
  SndStateProperty index;
  uint32_t target;
  bool dBMode;
  float (CSndState::*get)() const;
  bool (SndStateGroupChunk::*set)(float);
};

// In the order the offsets are moved.
constexpr StateProperty kProperties[kSndNumStateProperties] = {
    {SndStateProperty::Volume, kSndTransitionVolume, true, &CSndState::GetVolume,
     &SndStateGroupChunk::SetVolume},
    {SndStateProperty::Lfe, kSndTransitionLfe, true, &CSndState::GetLfe, &SndStateGroupChunk::SetLFE},
    {SndStateProperty::Pitch, kSndTransitionPitch, false, &CSndState::GetPitch,
     &SndStateGroupChunk::SetPitch},
    {SndStateProperty::Lpf, kSndTransitionLowPass, false, &CSndState::GetLpf, &SndStateGroupChunk::SetLPF},
};

} // namespace

// ---- preparation records ----------------------------------------------------------

void SndPreparationGroup::AddMember(CSndPreparationAware* member) {
  // Pushes at the head. The link lives in the member itself, so a member can be in one record's
  // list at a time; adding it twice would corrupt the chain.
  member->m_pNextPreparationItem = m_pMembers;
  m_pMembers = member;
}

void SndPreparationGroup::RemoveMember(CSndPreparationAware* member) {
  // Walks the links rather than the members, so removing the head needs no special case. A member
  // that is not in the list changes nothing.
  CSndPreparationAware** link = &m_pMembers;
  while (*link != nullptr && *link != member) {
    link = &(*link)->m_pNextPreparationItem;
  }
  if (*link != nullptr) {
    *link = member->m_pNextPreparationItem;
    // Cleared so that the removed member keeps no pointer into a list it has left.
    member->m_pNextPreparationItem = nullptr;
  }
}

bool SndPreparationGroup::IsPrepared(uint32_t gameSyncID) const {
  for (const uint32_t id : m_prepared) {
    if (id == gameSyncID) {
      return true;
    }
  }
  return false;
}

// ---- life -------------------------------------------------------------------------

SNDRESULT CSndStateMgr::Init() {
  // Room for the first registrations is taken up front; the group array gets its memory when
  // groups are added.
  if (!m_switchClients.Reserve(kSwitchClientsAtInit) || !m_triggers.Reserve(kTriggersAtInit)) {
    return SND_InsufficientMemory;
  }
  return SND_Success;
}

// Takes the audio-node table lock before the preparation lock, and other code needing both must
// keep that order to avoid a deadlock. The table lock's address is kept, so the destructor leaves
// the very lock entered here even if g_pIndex changes meanwhile. Without an index only the
// preparation lock is held.
CSndStateMgr::PreparationGuard::PreparationGuard(CSndStateMgr& manager)
    : table_(g_pIndex != nullptr ? &g_pIndex->GetTable(SndIndexTable::AudioNodes).GetLock() : nullptr),
      preparation_(manager.m_preparationLock) {
  if (table_ != nullptr) {
    table_->Enter();
  }
  preparation_.Enter();
}

CSndStateMgr::PreparationGuard::~PreparationGuard() {
  preparation_.Leave();
  if (table_ != nullptr) {
    table_->Leave();
  }
}

void CSndStateMgr::Term() {
  // Must come before m_groups.Term(), because the array holds plain pointers and the groups are
  // deleted one by one through it.
  RemoveStateGroups(false);
  m_groups.Term();
  m_switchClients.Term();
  m_triggers.Term();
  const PreparationGuard lock(*this);
  FreePreparationList(m_statePreparation);
  FreePreparationList(m_switchPreparation);
}

void CSndStateMgr::FreeGroup(StateGroup* group) {
  SndDelete(g_DefaultPoolId, group);
}

void CSndStateMgr::FreePreparationList(PreparationList& list) {
  while (list.pHead != nullptr) {
    // Read before the delete, since the link is part of the record being freed.
    SndPreparationGroup* const next = list.pHead->m_pNext;
    SndDelete(g_DefaultPoolId, list.pHead);
    list.pHead = next;
  }
  list.pTail = nullptr;
  list.count = 0;
}

// ---- groups -----------------------------------------------------------------------

CSndStateMgr::StateGroup* CSndStateMgr::FindGroup(uint32_t groupID) const {
  for (const GroupKey& key : m_groups) {
    if (key.groupID == groupID) {
      return key.group;
    }
  }
  return nullptr;
}

SNDRESULT CSndStateMgr::AddStateGroup(uint32_t groupID) {
  // Adding a known group again succeeds and leaves its state, members and transitions alone.
  if (FindGroup(groupID) != nullptr) {
    return SND_Success;
  }
  StateGroup* const group = SndNew<StateGroup>(g_DefaultPoolId);
  if (group == nullptr) {
    return SND_Fail;
  }
  // The group is owned through m_groups only once Append succeeds; until then a failure has to
  // free it here.
  if (!group->members.Reserve(kMembersAtCreation) || !m_groups.Append(GroupKey{groupID, group})) {
    FreeGroup(group);
    return SND_Fail;
  }
  return SND_Success;
}

void CSndStateMgr::RemoveStateGroups(bool keepUsed) {
  // Runs backwards because Erase shifts the later entries down: with three groups it visits 2, 1,
  // 0 and skips none. With keepUsed, groups that still have members stay.
  for (uint32_t i = m_groups.Count(); i-- > 0;) {
    StateGroup* const group = m_groups[i].group;
    if (keepUsed && !group->members.Empty()) {
      continue;
    }
    FreeGroup(group);
    m_groups.Erase(i);
  }
}

SNDRESULT CSndStateMgr::SetDefaultTransitionTime(uint32_t groupID, uint32_t timeMs) {
  StateGroup* const group = FindGroup(groupID);
  if (group == nullptr) {
    return SND_StateGroupNotFound;
  }
  group->defaultTimeMs = timeMs;
  return SND_Success;
}

SNDRESULT CSndStateMgr::AddStateTransition(uint32_t groupID, uint32_t fromState, uint32_t toState,
                                           uint32_t timeMs, bool twoWay) {
  StateGroup* const group = FindGroup(groupID);
  if (group == nullptr) {
    return SND_StateGroupNotFound;
  }
  // Overwrites the time of an existing pair, so a from/to pair is stored once. A two-way call for
  // states 1 and 2 stores 1 to 2 and 2 to 1 with the same time. If the second append fails, the
  // first direction remains set although the call returns SND_Fail.
  auto setPair = [group, timeMs](uint32_t from, uint32_t to) {
    for (StateTransition& transition : group->transitions) {
      if (transition.fromState == from && transition.toState == to) {
        transition.timeMs = timeMs;
        return true;
      }
    }
    return group->transitions.Append(StateTransition{from, to, timeMs}, kTransitionsGrowBy);
  };
  if (!setPair(fromState, toState) || (twoWay && !setPair(toState, fromState))) {
    return SND_Fail;
  }
  return SND_Success;
}

uint32_t CSndStateMgr::GetState(uint32_t groupID) const {
  const StateGroup* const group = FindGroup(groupID);
  // An unknown group reads as 0, so the caller cannot tell it from a group whose state is 0.
  return group != nullptr ? group->currentState : 0;
}

uint32_t CSndStateMgr::GetToldState(uint32_t groupID) const {
  const StateGroup* const group = FindGroup(groupID);
  // Differs from GetState while the external handler holds a change: the clients have heard the
  // new state, but the members have not moved yet.
  return group != nullptr ? group->toldState : 0;
}

SNDRESULT CSndStateMgr::AddStateGroupMember(uint32_t groupID, CSndParameterNodeBase* node) {
  StateGroup* const group = FindGroup(groupID);
  if (group == nullptr) {
    return SND_StateGroupNotFound;
  }
  // Duplicates are not checked. RemoveStateGroupMember erases one entry per call, so each add
  // needs its own removal.
  return group->members.Append(node, kMembersAtCreation) ? SND_Success : SND_InsufficientMemory;
}

SNDRESULT CSndStateMgr::RemoveStateGroupMember(uint32_t groupID, CSndParameterNodeBase* node) {
  StateGroup* const group = FindGroup(groupID);
  if (group == nullptr) {
    return SND_StateGroupNotFound;
  }
  for (uint32_t i = 0; i < group->members.Count(); ++i) {
    if (group->members[i] == node) {
      group->members.Erase(i);
      break;
    }
  }
  return SND_Success;
}

// ---- setting a state --------------------------------------------------------------

uint32_t CSndStateMgr::TransitionTime(const StateGroup& group, uint32_t toState) const {
  // Looks up the pair that starts at the current state, so it has to be called before currentState
  // is overwritten. A pair without its own time uses the group's default.
  for (const StateTransition& transition : group.transitions) {
    if (transition.fromState == group.currentState && transition.toState == toState) {
      return transition.timeMs;
    }
  }
  return group.defaultTimeMs;
}

bool CSndStateMgr::MoveMemberOffsets(SndStateGroupChunk& chunk, uint32_t stateID, uint32_t timeMs) {
  // The old state must be fetched before SetCurrentState replaces it. Either state may be null,
  // which counts as an offset of 0 for every property.
  const CSndState* const oldState = chunk.GetCurrentState();
  chunk.SetCurrentState(stateID);
  const CSndState* const newState = chunk.GetCurrentState();

  bool moved = false;
  for (const StateProperty& property : kProperties) {
    const float oldValue = oldState != nullptr ? (oldState->*property.get)() : 0.0f;
    const float newValue = newState != nullptr ? (newState->*property.get)() : 0.0f;
    CSndTransition* const running = chunk.GetStateTransition(property.index);
    // A property already in transition is sent on to the new target instead of getting a second
    // transition that would write the same offset. It does not count as moved in the return value.
    if (running != nullptr) {
      if (g_pTransitionManager != nullptr) {
        g_pTransitionManager->ChangeParameter(running, property.target, newValue, timeMs, SndCurve_Linear,
                                              SndValueMeaning::Default);
      }
      continue;
    }
    if (oldValue == newValue) {
      // The setter stands left of the || so that it is called even when an earlier property has
      // already moved.
      moved = (chunk.*property.set)(newValue) || moved;
      continue;
    }
    // For a volume going from -6 to 0 in 1000 ms, the chunk is put at -6 and the transition
    // carries it to 0. A time of 0 takes the same path with a zero duration.
    SndTransitionParameters parameters;
    parameters.user = &chunk;
    parameters.targetParameter = property.target;
    parameters.startValue = oldValue;
    parameters.targetValue = newValue;
    parameters.durationMs = timeMs;
    parameters.shape = SndCurve_Linear;
    parameters.dBMode = property.dBMode;
    CSndTransition* const started =
        g_pTransitionManager != nullptr
            ? g_pTransitionManager->AddTransitionToList(parameters, true, SndTransitionList::States)
            : nullptr;
    if (started == nullptr) {
      // Without a transition the offset jumps, rather than staying at the old state.
      (chunk.*property.set)(newValue);
    } else {
      (chunk.*property.set)(oldValue);
      // Recorded so that the next state change finds this transition running and redirects it.
      chunk.SetStateTransition(started, property.index);
    }
    moved = true;
  }
  return moved;
}

void CSndStateMgr::SetStateInternal(uint32_t groupID, uint32_t stateID, bool skipTransition,
                                    bool skipNotification, bool heldChange) {
  // A change to an unknown group is dropped without telling anyone.
  StateGroup* const group = FindGroup(groupID);
  if (group == nullptr) {
    return;
  }
  // The followers hear every state they were not told yet, whether or not the change
  // passes the handler by: a change the music held was told when it was set, but one the
  // game sets past the handler, or a return to the applied state while a change is held,
  // would otherwise leave the music on a state the group is not in.
  if (stateID != group->toldState) {
    // Stored before the clients are called, so one that asks GetToldState meanwhile gets the new
    // state. Example: with state 1 applied and 2 held by the handler, told is 2; a return to 1
    // differs from told, so the clients hear 1 again.
    group->toldState = stateID;
    // A client may leave while it is told.
    SndPoolArray<SwitchClient>::Walk walk(m_switchClients);
    for (uint32_t i = 0; walk.Next(i);) {
      if (m_switchClients[i].groupID == groupID) {
        m_switchClients[i].client->SetSwitch(stateID, nullptr);
      }
    }
  }
  // A handler that returns true takes the change over: the members and currentState stay as they
  // are until the state is set again. Skipping either the transition or the notification means the
  // handler is not asked.
  if (!skipNotification && !skipTransition && m_externalHandler != nullptr &&
      m_externalHandler(groupID, stateID)) {
    return;
  }
  // Set without its transition or without notification, the change passes the handler
  // by; what the handler holds for the group is older, and would put the group back at
  // its point. The handler's own held change is not older than what it holds since.
  const bool handlerPassed =
      m_externalHandler != nullptr && !heldChange && (skipTransition || skipNotification);
  // Computed once for all members, while currentState still names the state being left.
  const uint32_t timeMs = skipTransition ? 0 : TransitionTime(*group, stateID);

  bool recalc = false;
  for (uint32_t i = 0; i < group->members.Count(); ++i) {
    CSndParameterNodeBase* const node = group->members[i];
    // A member without a chunk for this group has no offsets to move.
    SndStateGroupChunk* const chunk = node->GetStateGroupChunk(groupID);
    if (chunk == nullptr) {
      continue;
    }
    recalc = MoveMemberOffsets(*chunk, stateID, timeMs) || recalc;
    if (recalc) {
      node->RecalcNotification();
    }
  }
  // Written after the members have moved, so a GetState call made during RecalcNotification still
  // returns the previous state. The bypass callback below already sees the new one.
  group->currentState = stateID;
  if (handlerPassed && m_externalBypass != nullptr) {
    m_externalBypass(groupID);
  }
}

// ---- switch clients and triggers --------------------------------------------------

SNDRESULT CSndStateMgr::RegisterSwitch(CSndSwitchAware* client, uint32_t groupID) {
  if (client == nullptr) {
    return SND_InvalidParameter;
  }
  // A client may register for several groups, with one entry for each. Registering twice for the
  // same group makes it hear each change twice.
  return m_switchClients.Append(SwitchClient{client, groupID}, kSwitchClientsAtInit) ? SND_Success : SND_Fail;
}

void CSndStateMgr::UnregisterSwitch(CSndSwitchAware* client) {
  // Drops the client's entries for all groups, backwards so that Erase does not make the loop skip
  // one.
  for (uint32_t i = m_switchClients.Count(); i-- > 0;) {
    if (m_switchClients[i].client == client) {
      m_switchClients.Erase(i);
    }
  }
}

SNDRESULT CSndStateMgr::RegisterTrigger(CSndTriggerAware* handler, CSndRegisteredObj* gameObj) {
  // The 0 is the trigger ID, which Trigger treats as matching any trigger. A null game object
  // likewise matches every object.
  return m_triggers.Append(TriggerRegistration{handler, 0, gameObj}, kTriggersAtInit) ? SND_Success
                                                                                      : SND_Fail;
}

void CSndStateMgr::UnregisterTrigger(CSndTriggerAware* handler) {
  for (uint32_t i = m_triggers.Count(); i-- > 0;) {
    if (m_triggers[i].handler == handler) {
      m_triggers.Erase(i);
    }
  }
}

void CSndStateMgr::Trigger(uint32_t triggerID, CSndRegisteredObj* gameObj) {
  SndPoolArray<TriggerRegistration>::Walk walk(m_triggers);
  for (uint32_t i = 0; walk.Next(i);) {
    const TriggerRegistration registration = m_triggers[i];
    const bool idMatches = registration.triggerID == 0 || registration.triggerID == triggerID;
    // Null on either side is a wildcard. A handler registered for object A hears triggers for A
    // and global ones, but not those for object B.
    const bool objMatches =
        gameObj == nullptr || registration.gameObj == nullptr || registration.gameObj == gameObj;
    if (idMatches && objMatches) {
      registration.handler->Trigger(triggerID);
    }
  }
}

// ---- preparation ------------------------------------------------------------------

SndPreparationGroup* CSndStateMgr::GetPreparationGroup(SndGroupType type, uint32_t groupID, bool create) {
  // Takes no lock itself; PrepareGameSync calls it with the PreparationGuard held. Any type other
  // than State uses the switch list.
  PreparationList& list = type == SndGroupType::State ? m_statePreparation : m_switchPreparation;
  for (SndPreparationGroup* group = list.pHead; group != nullptr; group = group->m_pNext) {
    if (group->m_groupID == groupID) {
      return group;
    }
  }
  if (!create) {
    return nullptr;
  }
  SndPreparationGroup* const group = SndNew<SndPreparationGroup>(g_DefaultPoolId);
  if (group == nullptr) {
    return nullptr;
  }
  group->m_groupID = groupID;
  // New records go to the tail, and an empty list needs its head set as well.
  if (list.pTail != nullptr) {
    list.pTail->m_pNext = group;
  } else {
    list.pHead = group;
  }
  list.pTail = group;
  ++list.count;
  return group;
}

SNDRESULT CSndStateMgr::PrepareGameSync(SndGroupType type, uint32_t groupID, uint32_t gameSyncID,
                                        bool prepare) {
  const PreparationGuard lock(*this);
  SndPreparationGroup* const group = GetPreparationGroup(type, groupID);
  if (group == nullptr) {
    // Without a record nothing was prepared, so unpreparing has succeeded already; preparing fails
    // for lack of memory.
    return prepare ? SND_InsufficientMemory : SND_Success;
  }
  int32_t found = -1;
  for (uint32_t i = 0; i < group->m_prepared.Count(); ++i) {
    if (group->m_prepared[i] == gameSyncID) {
      found = static_cast<int32_t>(i);
      break;
    }
  }
  if (prepare) {
    // Preparation is not counted: preparing an ID twice stores it once, and a single unprepare
    // removes it.
    if (found >= 0) {
      return SND_Success;
    }
    if (!group->m_prepared.Append(gameSyncID)) {
      return SND_InsufficientMemory;
    }
  } else {
    if (found < 0) {
      return SND_Success;
    }
    group->m_prepared.EraseSwap(static_cast<uint32_t>(found));
  }

  // The ID list is updated before the members are told, so IsPrepared already gives the new answer
  // inside ModifyActiveState. The next link is read after the call, so a member must still be in
  // the list when it returns.
  for (CSndPreparationAware* member = group->m_pMembers; member != nullptr;
       member = member->m_pNextPreparationItem) {
    const SNDRESULT result = member->ModifyActiveState(gameSyncID, prepare);
    // Failures matter only while preparing; an unprepare goes on to the remaining members and
    // still returns success.
    if (result == SND_Success || !prepare) {
      continue;
    }
    // Undoes the members before the failing one. With A, B and C in the list and C failing, A and
    // B are unprepared while C is left to itself.
    for (CSndPreparationAware* undo = group->m_pMembers; undo != member;
         undo = undo->m_pNextPreparationItem) {
      // Unpreparing is the way back; a member that fails it has nothing left to undo.
      (void)undo->ModifyActiveState(gameSyncID, false);
    }
    // Searched for again because found is -1 on this path: the ID was appended after the first
    // search.
    for (uint32_t i = 0; i < group->m_prepared.Count(); ++i) {
      if (group->m_prepared[i] == gameSyncID) {
        group->m_prepared.EraseSwap(i);
        break;
      }
    }
    // The failing member's own result is returned, and the members after it are not asked.
    return result;
  }
  return SND_Success;
}
