/*
 * Lets a test drive the audio frame and then check what it did and in which order. Each fake keeps
 * its own record of calls, and those given the same FrameLog also write lines to it, which gives
 * one order across them; a null log turns that off. Results and failures are chosen through public
 * fields before the call. Actions, events and nodes are entered in the global index when created
 * and count their references through its tables, so the index must exist before them and outlast
 * their last release. A few counters are atomic for tests that watch another thread, while the
 * lists and the log have no lock.
 */
#pragma once
// Recording stand-ins for what the audio frame reaches of the sound hierarchy and the
// voice pipeline: actions, events, nodes, the hierarchy's factories and per-buffer
// steps, and the lower engine with its listeners and motion devices.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/ISndBankUsage.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"

namespace quill::test {

// What happened, in order, across every fake of one test.
struct FrameLog {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

// FakeAction::Execute fills this by position, and several neighbours share a type, so reordering
// the fields would still compile and swap their values.
struct ActionRun {
  SndUniqueID actionID;
  uint32_t tick; // the buffer before which it ran
  uint32_t launchFrame;
  uint32_t sampleOffset;
  SndPlayingID playingID;
  CSndRegisteredObj* gameObj;
};

class FakeAction final : public CSndAction {
public:
  FakeAction(SndUniqueID id, uint32_t type, SndUniqueID elementID, uint32_t delay, FrameLog* log)
      : CSndAction(id, type), m_delay(delay), m_log(log) {
    m_elementID = elementID;
  }

  // Made in the default pool and entered in the action table with its creation reference.
  static FakeAction* Create(SndUniqueID id, uint32_t type, SndUniqueID elementID, uint32_t delay,
                            FrameLog* log = nullptr) {
    // The index table is also where AddRef and Release go, so an action that skipped this path
    // would be counted by a table that does not list it.
    auto* action = SndNew<FakeAction>(g_DefaultPoolId, id, type, elementID, delay, log);
    g_pIndex->GetTable(SndIndexTable::Actions).Add(*action);
    return action;
  }

  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::Actions).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::Actions).ReleaseObject(*this); }

  SNDRESULT Execute(SndPendingAction& record) override {
    // Without an audio manager the tick is recorded as 0, so an action can also be executed on its
    // own.
    const uint32_t tick = g_pAudioMgr != nullptr ? g_pAudioMgr->GetBufferTick() : 0;
    runs.push_back(
        {GetID(), tick, record.launchFrame, record.sampleOffset, record.playingID, record.pGameObj});
    // Raised after the entry is stored, so a thread that sees the new count also finds that run's
    // entry complete. The vector has no lock: read it only when no further run can be appending.
    numRuns.fetch_add(1);
    if (m_log != nullptr) {
      m_log->Add("run " + std::to_string(GetID()));
    }
    return SND_Success;
  }
  uint32_t GetDelay() override { return m_delay; }
  // The conditional picks the counter itself, not its value, so exactly one of the two goes up per
  // call.
  void PendingNotification(const SndPendingAction& /*record*/, bool queued) override {
    (queued ? numQueued : numLeft) += 1;
  }

  // Its reference count, without changing it.
  uint32_t RefCount() {
    // Reads the count by raising it: with 2 references AddRef gives 3, and 3 - 1 is 2. The caller
    // needs a reference of its own, or the Release below could be the last one.
    const uint32_t count = AddRef() - 1;
    Release();
    return count;
  }

  std::vector<ActionRun> runs;
  std::atomic<int> numRuns{0};
  int numQueued = 0;
  int numLeft = 0;

private:
  const uint32_t m_delay;
  FrameLog* const m_log;
};

class FakeEvent final : public CSndEvent {
public:
  explicit FakeEvent(SndUniqueID id) : CSndEvent(id) {}
  static FakeEvent* Create(SndUniqueID id, std::vector<CSndAction*> actions) {
    auto* event = SndNew<FakeEvent>(g_DefaultPoolId, id);
    // Filled before the event enters the table, so whoever finds it there by its ID sees its whole
    // action list.
    event->m_actions = std::move(actions);
    g_pIndex->GetTable(SndIndexTable::Events).Add(*event);
    return event;
  }
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::Events).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::Events).ReleaseObject(*this); }
  uint32_t GetNumActions() const override { return static_cast<uint32_t>(m_actions.size()); }
  // The index is not checked and must be below GetNumActions(). The pointer comes without a
  // reference added.
  CSndAction* GetAction(uint32_t index) const override { return m_actions[index]; }
  uint32_t RefCount() {
    const uint32_t count = AddRef() - 1;
    Release();
    return count;
  }

private:
  // The event neither adds nor releases references on these, so they must stay alive as long as it
  // can be played.
  std::vector<CSndAction*> m_actions; // held by the test
};

// A node of the node table with a parent and a bus, recording what it is asked to do.
class FakeFrameNode final : public CSndParameterNodeBase {
public:
  explicit FakeFrameNode(SndUniqueID id) : CSndParameterNodeBase(id) {}
  static FakeFrameNode* Create(SndUniqueID id, SndIndexTable table = SndIndexTable::AudioNodes) {
    auto* node = SndNew<FakeFrameNode>(g_DefaultPoolId, id);
    // Set before Add, because AddRef and Release look the table up through this field; a node
    // entered in one table and counted in another would break its lifetime.
    node->m_table = table;
    g_pIndex->GetTable(table).Add(*node);
    return node;
  }
  uint32_t AddRef() override { return g_pIndex->GetTable(m_table).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(m_table).ReleaseObject(*this); }
  void ClearGameObject(CSndRegisteredObj* /*gameObj*/) override {}

  uint32_t GetCategory() const override { return category; }
  SNDRESULT Play(SndPlaybackParams& params) override {
    // Recorded whatever `playResult` says, so a play made to fail still shows in `plays` and in
    // the log. The entry is a copy, and later changes to the caller's parameters do not reach it.
    plays.push_back(params);
    if (log != nullptr) {
      log->Add("play " + std::to_string(GetID()));
    }
    return playResult;
  }
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override {
    actions.push_back(params);
    return SND_Success;
  }
  void PlayToEnd(CSndRegisteredObj* gameObj, SndUniqueID nodeID, SndPlayingID playingID) override {
    breaks.push_back({nodeID, playingID});
    static_cast<void>(gameObj);
  }
  void SetEffect(uint32_t slot, SndUniqueID effectID, bool isShareSet) override {
    effects.push_back({slot, effectID, isShareSet});
  }
  // Like the bus below, returned without a reference added: the test keeps both nodes alive while
  // this one points at them.
  CSndParameterNodeBase* GetParentNode() const override { return parent; }
  CSndParameterNodeBase* GetOutputBusNode() const override { return bus; }

  struct Effect {
    uint32_t slot;
    SndUniqueID effectID;
    bool isShareSet;
  };
  struct Break {
    SndUniqueID nodeID;
    SndPlayingID playingID;
  };

  uint32_t category = 0;
  SNDRESULT playResult = SND_Success;
  CSndParameterNodeBase* parent = nullptr;
  CSndParameterNodeBase* bus = nullptr;
  FrameLog* log = nullptr;
  std::vector<SndPlaybackParams> plays;
  std::vector<SndNodeActionParams> actions;
  std::vector<Break> breaks;
  std::vector<Effect> effects;

private:
  SndIndexTable m_table = SndIndexTable::AudioNodes;
};

// Stands in for the factories and the per-buffer steps. The requested type or key is recorded
// before the failure switches for actions and effects are looked at, so a test can see that a
// creation was tried even when it gave null.
class FakeHierarchy final : public ISndHierarchy {
public:
  void ProcessTransitionsList(uint32_t tick) override {
    transitionTicks.push_back(tick);
    if (log != nullptr) {
      log->Add("transitions " + std::to_string(tick));
    }
  }
  void ProcessPathsList(uint32_t tick) override {
    pathTicks.push_back(tick);
    if (log != nullptr) {
      log->Add("paths " + std::to_string(tick));
    }
  }
  CSndAction* CreateAction(uint32_t type, SndUniqueID id) override {
    createdActionTypes.push_back(type);
    if (failActions) {
      return nullptr;
    }
    // The action gets element 0, no delay and this hierarchy's log, so its later runs appear among
    // the hierarchy's own lines.
    FakeAction* action = FakeAction::Create(id, type, 0, 0, log);
    madeActions.push_back(action);
    action->AddRef(); // the test's: the handler gives the creation reference back
    return action;
  }
  CSndIndexable* CreateFxCustom(SndUniqueID id, SndPluginID pluginKey) override {
    fxKeys.push_back(pluginKey);
    return failEffects ? nullptr : FakeFrameNode::Create(id, SndIndexTable::FxCustoms);
  }
  CSndParameterNodeBase* CreatePluginSound(SndUniqueID id, CSndIndexable& /*effect*/) override {
    if (failSounds) {
      return nullptr;
    }
    // Holds only the latest sound, and unlike CreateAction adds no reference for the test, so the
    // pointer is good only while someone else keeps the node.
    pluginSound = FakeFrameNode::Create(id);
    return pluginSound;
  }
  // Every object under a plug-in's ID is taken as the plug-in's own.
  bool IsSourcePluginEffect(CSndIndexable& /*effect*/) override { return true; }
  bool IsSourcePluginSound(CSndParameterNodeBase& /*sound*/) override { return true; }
  // The caller owns the reference added here and must release it; with no master bus set there is
  // none to give back.
  CSndParameterNodeBase* GetMasterBusAndAddRef() override {
    if (masterBus != nullptr) {
      masterBus->AddRef();
    }
    return masterBus;
  }
  SndContinuousContext* CreateContinuousContext(CSndDynamicSequence& /*sequence*/) override {
    // The address of a private int serves as a non-null token. It is the same for every call and
    // may be compared or passed on, but never read through as a context.
    return failContexts ? nullptr : reinterpret_cast<SndContinuousContext*>(&m_context);
  }

  // Gives back the test's references of the actions it made.
  void ReleaseMade() {
    // Call this after the last look at `madeActions`, since a release here may destroy the action.
    // Clearing the list makes a second call harmless.
    for (FakeAction* action : madeActions) {
      action->Release();
    }
    madeActions.clear();
  }

  FrameLog* log = nullptr;
  bool failActions = false;
  bool failEffects = false;
  bool failSounds = false;
  bool failContexts = false;
  FakeFrameNode* masterBus = nullptr;
  FakeFrameNode* pluginSound = nullptr;
  std::vector<uint32_t> transitionTicks;
  std::vector<uint32_t> pathTicks;
  std::vector<uint32_t> createdActionTypes;
  std::vector<FakeAction*> madeActions;
  std::vector<SndPluginID> fxKeys;

private:
  int m_context = 0;
};

class FakePipeline final : public ISndPipeline {
public:
  // The number is not used up by rendering: each call gives the same answer until the test stores
  // another, which it may do from its own thread.
  uint32_t GetNumBuffersToRender() override { return buffers.load(); }
  void StartOutput() override { numStarts.fetch_add(1); }
  void Perform() override {
    ++numRendered;
    if (log != nullptr) {
      log->Add("render");
    }
  }
  uint32_t GetRefillTimeMs() override { return refillMs; }
  void ProcessCommands() override {
    if (log != nullptr) {
      log->Add("notifications");
    }
  }
  void RenderMotionDevices() override {
    ++numMotionRenders;
    if (log != nullptr) {
      log->Add("motion");
    }
  }
  void SetPlayerListener(uint8_t player, uint8_t listener) override {
    // The small integers are promoted to int, so they print as numbers: player 1 with listener 2
    // gives "player 1 listener 2".
    calls.push_back("player " + std::to_string(player) + " listener " + std::to_string(listener));
  }
  void AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, void* /*params*/) override {
    calls.push_back("add device " + std::to_string(player) + " " + std::to_string(companyID) + " " +
                    std::to_string(deviceID));
  }
  void RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID) override {
    calls.push_back("remove device " + std::to_string(player) + " " + std::to_string(companyID) + " " +
                    std::to_string(deviceID));
  }
  void SetPlayerVolume(uint8_t player, float volume) override {
    // A float prints with six decimals, so a test must expect "player 1 volume 0.500000" for 0.5.
    calls.push_back("player " + std::to_string(player) + " volume " + std::to_string(volume));
  }
  void StopAllPlaybackInstancesUsingBank(ISndBankUsage& bank) override {
    if (log != nullptr) {
      log->Add("stop bank");
    }
    // Runs after the log line, so whatever the callback logs follows "stop bank". An unset
    // callback is skipped, as calling an empty std::function throws.
    if (onStopBank) {
      onStopBank(bank);
    }
  }

  std::atomic<uint32_t> buffers{1};
  uint32_t refillMs = 10;
  std::atomic<int> numStarts{0};
  int numRendered = 0;
  int numMotionRenders = 0;
  FrameLog* log = nullptr;
  std::vector<std::string> calls;
  // On the audio thread, for tests whose sources play a bank's media.
  std::function<void(ISndBankUsage&)> onStopBank;
};

// A bank's usage as message 24 hands it on, recording its release.
class FakeBankUsage final : public ISndBankUsage {
public:
  explicit FakeBankUsage(FrameLog* log = nullptr) : m_log(log) {}
  void Release(bool skipCallback) override {
    ++releases;
    // Keeps the latest call's flag only. It is also false before any release, so check `releases`
    // first.
    skipped = skipCallback;
    if (m_log != nullptr) {
      m_log->Add("release bank");
    }
  }
  int releases = 0;
  bool skipped = false;

private:
  FrameLog* const m_log;
};

} // namespace quill::test
