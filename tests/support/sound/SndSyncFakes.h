/*
 * Supplies fakes that write down the calls they get, in order, so a test can drive the real
 * managers and then compare the vectors. FakeNode hands out the FakeChunk objects a test registers
 * per group, and a chunk in turn leads to FakeState objects by state ID, while transitions write
 * their progress back into the chunk. The template at the end checks a different matter: that a
 * notifier survives clients leaving in the middle of a change. The fakes hold plain pointers to
 * one another, so the test must keep the objects alive.
 */
#pragma once
// Recording stand-ins for the hierarchy's and the pipeline's objects that game
// parameters, switches and states reach.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/hierarchy/CSndLayer.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/CSndSwitchAware.h"
#include "sound/hierarchy/SndStateGroupChunk.h"
#include "sound/plugins/SndPluginInterfaces.h"
#include "support/sound/FakeSourceInstance.h"

namespace quill::test {

struct ParamCall {
  uint32_t paramID;
  float value;
};

class FakePluginParam final : public SND::ISndRTPCSubscriber {
public:
  SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) override {
    // A value is read as a float only when its size is 4; any other size is recorded as -1,
    // without touching the pointer.
    calls.push_back({static_cast<uint32_t>(paramId), size == 4 ? *static_cast<const float*>(value) : -1.0f});
    return SND_Success;
  }
  std::vector<ParamCall> calls;
};

// Records what the game-parameter manager and the nodes hand a playing instance.
class FakePlaybackInstance final : public FakeSourceInstance {
public:
  explicit FakePlaybackInstance(CSndRegisteredObj* object = nullptr) : gameObj(object) {}

  SNDRESULT SetPositioningRTPC(uint32_t paramID, const float* value, uint32_t size) override {
    calls.push_back({paramID, size == 4 ? *value : -1.0f});
    return SND_Success;
  }
  CSndRegisteredObj* GetGameObj() const override { return gameObj; }
  SndPlayingID GetPlayingID() const override { return playingID; }
  const CSndSource* GetSource() const override { return source; }
  void ApplyParamDelta(uint32_t property, bool /*motionOnly*/, float delta) override {
    deltas.push_back({property, delta});
  }
  void SetParam(uint32_t paramID, float value) override { params.push_back({paramID, value}); }
  void SetEffectBypass(uint32_t bits, uint32_t mask) override { bypasses.push_back({bits, mask}); }
  void UpdateFx(uint32_t slot) override { fxUpdates.push_back(slot); }
  void InvalidateParams() override { ++invalidations; }
  // Each call adds a pair, even for a key seen before, so the latest ratio of a key is its last
  // entry.
  SNDRESULT SetMuteMapEntry(float ratio, const void* key) override {
    mutes.push_back({key, ratio});
    return SND_Success;
  }
  void PlayToEnd(CSndParameterNodeBase* target) override { playsToEnd.push_back(target); }

  CSndRegisteredObj* gameObj = nullptr;
  SndPlayingID playingID = 0;
  const CSndSource* source = nullptr;
  std::vector<std::pair<const void*, float>> mutes;
  std::vector<CSndParameterNodeBase*> playsToEnd;
  std::vector<ParamCall> calls;
  std::vector<ParamCall> deltas;
  std::vector<ParamCall> params;
  std::vector<std::pair<uint32_t, uint32_t>> bypasses;
  std::vector<uint32_t> fxUpdates;
  int invalidations = 0;
};

struct ComplexCall {
  uint32_t paramID;
  uint32_t rtpcID;
  float value;
  CSndRegisteredObj* gameObj;
  std::vector<CSndRegisteredObj*> keepOwn;
  bool hasList;
};

// A node that follows state groups through chunks the test gives it.
class FakeNode final : public CSndParameterNodeBase {
public:
  explicit FakeNode(SndUniqueID id = 1) : CSndParameterNodeBase(id) {}
  // References are not counted: the constant 1 means a Release never destroys the node, whose
  // lifetime is the test's.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  void ClearGameObject(CSndRegisteredObj*) override {}
  void SetParamComplex(SndRTPCSubscription*, uint32_t paramID, uint32_t rtpcID, float value,
                       CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn) override {
    // The list is copied because only a pointer to it is passed in. `hasList` tells a null list
    // from one with no objects, as both leave `keepOwn` empty.
    ComplexCall call{paramID, rtpcID, value, gameObj, {}, keepOwn != nullptr};
    if (keepOwn != nullptr) {
      call.keepOwn.assign(keepOwn->objects, keepOwn->objects + keepOwn->count);
    }
    complex.push_back(call);
  }
  void RecalcNotification() override { ++recalcs; }
  SndStateGroupChunk* GetStateGroupChunk(uint32_t groupID) override {
    const auto found = chunks.find(groupID);
    return found != chunks.end() ? found->second : nullptr;
  }

  std::vector<ComplexCall> complex;
  int recalcs = 0;
  std::map<uint32_t, SndStateGroupChunk*> chunks;
};

class FakeLayer final : public CSndLayer {
public:
  bool HasActiveChild() override { return active; }
  void SetRTPC(SndRTPCSubscription*, uint32_t paramID, uint32_t, float value, CSndRegisteredObj*,
               const SndGameObjList*) override {
    setCalls.push_back({paramID, value});
  }
  void NotifyActiveChildren(CSndRegisteredObj* gameObj, float value) override {
    crossFades.push_back({gameObj, value});
  }
  void ForgetCrossFade(CSndRegisteredObj* gameObj) override { forgotten.push_back(gameObj); }
  void RefreshActiveChildren() override { ++refreshes; }

  // The answer HasActiveChild gives; a test clears it to play a layer with nothing active.
  bool active = true;
  std::vector<ParamCall> setCalls;
  std::vector<std::pair<CSndRegisteredObj*, float>> crossFades;
  std::vector<CSndRegisteredObj*> forgotten;
  int refreshes = 0;
};

class FakeSwitchAware final : public CSndSwitchAware {
public:
  void SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) override {
    calls.push_back({switchID, gameObj});
  }
  std::vector<std::pair<uint32_t, CSndRegisteredObj*>> calls;
};

// Counts what it hears, and may run `onSwitch` (leaving, or taking another along) the
// first time it is told.
class LeavingSwitchAware final : public CSndSwitchAware {
public:
  void SetSwitch(uint32_t, CSndRegisteredObj*) override {
    ++heard;
    if (onSwitch) {
      // The callback is moved out and the member cleared before it runs, so a nested SetSwitch
      // cannot run it again, and the running function stays alive in the local even if the
      // callback assigns a new onSwitch.
      auto run = std::move(onSwitch);
      onSwitch = nullptr;
      run();
    }
  }
  int heard = 0;
  std::function<void()> onSwitch;
};

class FakeState final : public CSndState {
public:
  FakeState(float volume, float lfe, float pitch, float lpf) : CSndState(0) {
    m_fVolume = volume;
    m_fLfe = lfe;
    m_fPitch = pitch;
    m_fLpf = lpf;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
};

// A node's record of one group: maps states to state objects and keeps the offsets the
// transitions move.
class FakeChunk final : public SndStateGroupChunk {
public:
  // Null when the current ID has no entry in `states`, as with the initial 0 unless the test maps
  // it.
  CSndState* GetCurrentState() override {
    const auto found = states.find(current);
    return found != states.end() ? found->second : nullptr;
  }
  void SetCurrentState(uint32_t stateID) override { current = stateID; }
  CSndTransition* GetStateTransition(SndStateProperty p) override { return running[Index(p)]; }
  void SetStateTransition(CSndTransition* t, SndStateProperty p) override { running[Index(p)] = t; }
  bool SetVolume(float v) override { return Store(0, v); }
  bool SetLFE(float v) override { return Store(1, v); }
  bool SetPitch(float v) override { return Store(2, v); }
  bool SetLPF(float v) override { return Store(3, v); }
  void TransitionUpdate(uint32_t target, float value, bool lastStep) override {
    // These slots must match the ones the setters use: volume 0, LFE 1, pitch 2, and whatever else
    // falls to 3, the low-pass slot.
    const uint32_t index = target == kSndTransitionVolume  ? 0
                           : target == kSndTransitionLfe   ? 1
                           : target == kSndTransitionPitch ? 2
                                                           : 3;
    offsets[index] = value;
    // The last step drops the pointer, so GetStateTransition then reports none for that property.
    if (lastStep) {
      running[index] = nullptr;
    }
  }

  // The result indexes arrays of four, so the property must number 0 to 3, in the slot order of
  // TransitionUpdate for the last step to clear the right transition.
  static uint32_t Index(SndStateProperty p) { return static_cast<uint32_t>(p); }

  std::map<uint32_t, CSndState*> states;
  uint32_t current = 0;
  float offsets[4] = {};
  CSndTransition* running[4] = {};
  int sets = 0;

private:
  // Counts every call but returns true only for a new value: from 0, storing -6 twice gives true,
  // then false, with `sets` at 2. Transition steps bypass this count.
  bool Store(uint32_t index, float value) {
    ++sets;
    const bool changed = offsets[index] != value;
    offsets[index] = value;
    return changed;
  }
};

// The switch subscribers and the state group's switch clients are told one by one, and
// each may leave (or take another along) while it is told: every one still there when
// its turn comes must hear the change once.
struct LeavingCase {
  int leaver;
  int takesAlong; // -1: none
};
// Clients are numbered 0 to 3 in order of subscription. The cases cover the first, a middle and
// the last one leaving alone, then client 2 taking 0, which was already told, and client 1 taking
// 3, which was still waiting.
inline constexpr LeavingCase kLeavingCases[] = {{0, -1}, {1, -1}, {3, -1}, {2, 0}, {1, 3}};

// `change` must tell the clients before it returns, in the order they subscribed, because the
// counts are checked right after it.
template <class Subscribe, class Unsubscribe, class Change>
void ExpectNoSwitchClientSkipped(Subscribe subscribe, Unsubscribe unsubscribe, Change change) {
  for (const LeavingCase& c : kLeavingCases) {
    LeavingSwitchAware clients[4];
    for (auto& client : clients) {
      ASSERT_EQ(subscribe(&client), SND_Success);
    }
    clients[c.leaver].onSwitch = [&] {
      unsubscribe(&clients[c.leaver]);
      if (c.takesAlong >= 0) {
        unsubscribe(&clients[c.takesAlong]);
      }
    };
    change();
    for (int i = 0; i < 4; ++i) {
      // Only a client taken along from a later place misses the change: in {1, 3} client 3 hears 0
      // times, while in {2, 0} client 0 has already heard once.
      const bool removedBeforeItsTurn = c.takesAlong == i && i > c.leaver;
      EXPECT_EQ(clients[i].heard, removedBeforeItsTurn ? 0 : 1)
          << "leaver " << c.leaver << ", along " << c.takesAlong << ", client " << i;
    }
    // Clears the way for the next case before the array goes out of scope. Those that left are
    // unsubscribed again here, so `unsubscribe` must accept a client that is already gone.
    for (auto& client : clients) {
      unsubscribe(&client);
    }
  }
}

} // namespace quill::test
