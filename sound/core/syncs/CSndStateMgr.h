#pragma once
// State groups: each group's current state, its transition times, and the nodes that
// follow it, whose state offsets move to the new state's values when the state changes.
// Also routes triggers to their handlers, tells switch clients about groups they use
// as switches, and keeps the preparation records of game syncs for the bank manager.
//
// States, triggers and registrations run under the engine's main lock (audio thread, or
// bank thread while it creates groups). Only the preparation records have a lock of
// their own: the bank thread prepares game syncs while switch containers register.

#include <cstdint>

#include "platform/system/CriticalSection.h"
#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndParameterNodeBase;
class CSndPreparationAware;
class CSndRegisteredObj;
class CSndSwitchAware;
class CSndTriggerAware;
class SndStateGroupChunk;

// The music engine's hook: true when it takes the state change over (it sets the state
// itself later).
using SndExternalStateHandler = bool (*)(uint32_t stateGroupID, uint32_t stateID);
// Its second hook: a change of the group applied at once without asking it, for its
// transition or its notification was skipped. What it holds for the group is older and
// must not undo it.
using SndExternalStateBypass = void (*)(uint32_t stateGroupID);
// The skip-notification byte of a set-state message that carries the handler's own
// change, applied at the point it held it for: notification is skipped, and the change
// is not one that passes the handler by.
constexpr uint8_t kSndHeldStateChange = 2;

enum class SndGroupType : uint32_t { Switch = 0, State = 1 };

// The game syncs of one group that are prepared, and the containers that prepare their
// children for them.
class SndPreparationGroup {
public:
  SndPreparationGroup() = default;
  SndPreparationGroup(const SndPreparationGroup&) = delete;
  SndPreparationGroup& operator=(const SndPreparationGroup&) = delete;

  // Under the state manager's preparation lock.
  void AddMember(CSndPreparationAware* member);
  void RemoveMember(CSndPreparationAware* member);
  bool IsPrepared(uint32_t gameSyncID) const;

private:
  friend class CSndStateMgr;
  SndPreparationGroup* m_pNext = nullptr;
  SndPoolArray<uint32_t> m_prepared;
  uint32_t m_groupID = 0;
  CSndPreparationAware* m_pMembers = nullptr;
};

class CSndStateMgr {
public:
  CSndStateMgr() = default;
  ~CSndStateMgr() { Term(); }
  CSndStateMgr(const CSndStateMgr&) = delete;
  CSndStateMgr& operator=(const CSndStateMgr&) = delete;

  // SND_InsufficientMemory when the lists cannot be set up.
  [[nodiscard]] SNDRESULT Init();
  void Term();

  void SetExternalStateHandler(SndExternalStateHandler handler) { m_externalHandler = handler; }
  void SetExternalStateBypass(SndExternalStateBypass bypass) { m_externalBypass = bypass; }

  // SND_Success when the group exists afterwards, SND_Fail on failure.
  [[nodiscard]] SNDRESULT AddStateGroup(uint32_t groupID);
  // `keepUsed`: only the groups without members go.
  void RemoveStateGroups(bool keepUsed);
  // SND_StateGroupNotFound when the group is absent.
  [[nodiscard]] SNDRESULT SetDefaultTransitionTime(uint32_t groupID, uint32_t timeMs);
  // Replaces the time of an existing pair or adds it; `twoWay` also sets the reverse
  // pair. SND_StateGroupNotFound when the group is absent, SND_Fail when the table
  // cannot grow.
  [[nodiscard]] SNDRESULT AddStateTransition(uint32_t groupID, uint32_t fromState, uint32_t toState,
                                             uint32_t timeMs, bool twoWay);
  // 0 when the group is absent.
  uint32_t GetState(uint32_t groupID) const;
  // The state the group's switch clients were last told: ahead of GetState while music
  // holds a change for its sync point, since the followers hear a change when it is set.
  // 0 when the group is absent.
  uint32_t GetToldState(uint32_t groupID) const;

  // SND_StateGroupNotFound when the group is absent, SND_InsufficientMemory when no room.
  [[nodiscard]] SNDRESULT AddStateGroupMember(uint32_t groupID, CSndParameterNodeBase* node);
  SNDRESULT RemoveStateGroupMember(uint32_t groupID, CSndParameterNodeBase* node);

  // `heldChange`: the handler's own change, applied at the point it held it for.
  void SetStateInternal(uint32_t groupID, uint32_t stateID, bool skipTransition, bool skipNotification,
                        bool heldChange = false);

  // Switch containers that use a state group as their switch group.
  [[nodiscard]] SNDRESULT RegisterSwitch(CSndSwitchAware* client, uint32_t groupID);
  void UnregisterSwitch(CSndSwitchAware* client);

  // `gameObj` null: any game object. SND_Fail when no room.
  [[nodiscard]] SNDRESULT RegisterTrigger(CSndTriggerAware* handler, CSndRegisteredObj* gameObj);
  void UnregisterTrigger(CSndTriggerAware* handler);
  // `gameObj` null: every registration.
  void Trigger(uint32_t triggerID, CSndRegisteredObj* gameObj);

  // Finds or makes the record; null when it cannot be made. The caller holds the lock.
  [[nodiscard]] SndPreparationGroup* GetPreparationGroup(SndGroupType type, uint32_t groupID,
                                                         bool create = true);
  plat::CriticalSection& GetPreparationLock() { return m_preparationLock; }
  // Holds the preparation lock, taken after the audio-node table's lock: a node's last
  // release holds the table's lock when it leaves its preparation group, and preparing
  // looks nodes up, so both paths take the two in the same order.
  class PreparationGuard {
  public:
    explicit PreparationGuard(CSndStateMgr& manager) NO_THREAD_SAFETY_ANALYSIS;
    ~PreparationGuard() NO_THREAD_SAFETY_ANALYSIS;
    PreparationGuard(const PreparationGuard&) = delete;
    PreparationGuard& operator=(const PreparationGuard&) = delete;

  private:
    plat::CriticalSection* table_;
    plat::CriticalSection& preparation_;
  };
  [[nodiscard]] SNDRESULT PrepareGameSync(SndGroupType type, uint32_t groupID, uint32_t gameSyncID,
                                          bool prepare);

private:
  struct StateTransition {
    uint32_t fromState;
    uint32_t toState;
    uint32_t timeMs;
  };
  struct StateGroup {
    uint32_t defaultTimeMs = 0;
    uint32_t currentState = 0;
    uint32_t toldState = 0;
    SndPoolArray<CSndParameterNodeBase*> members;
    SndPoolArray<StateTransition> transitions;
  };
  struct GroupKey {
    uint32_t groupID;
    StateGroup* group;
  };
  struct SwitchClient {
    CSndSwitchAware* client;
    uint32_t groupID;
  };
  struct TriggerRegistration {
    CSndTriggerAware* handler;
    uint32_t triggerID; // 0: any
    CSndRegisteredObj* gameObj;
  };
  struct PreparationList {
    SndPreparationGroup* pHead = nullptr;
    SndPreparationGroup* pTail = nullptr;
    uint32_t count = 0;
  };

  StateGroup* FindGroup(uint32_t groupID) const;
  uint32_t TransitionTime(const StateGroup& group, uint32_t toState) const;
  // Moves one member's offsets to the new state; true when anything was set or started.
  static bool MoveMemberOffsets(SndStateGroupChunk& chunk, uint32_t stateID, uint32_t timeMs);
  void FreeGroup(StateGroup* group);
  void FreePreparationList(PreparationList& list);

  SndPoolArray<GroupKey> m_groups;
  SndPoolArray<SwitchClient> m_switchClients;
  SndPoolArray<TriggerRegistration> m_triggers;
  plat::CriticalSection m_preparationLock;
  PreparationList m_statePreparation;
  PreparationList m_switchPreparation;
  SndExternalStateHandler m_externalHandler = nullptr;
  SndExternalStateBypass m_externalBypass = nullptr;
};

// The engine's one state manager; null while the engine is down.
extern CSndStateMgr* g_pStateMgr;
