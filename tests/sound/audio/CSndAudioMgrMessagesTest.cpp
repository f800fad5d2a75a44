// Each queued message reaches the manager or neighbour it names, with its payload.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AudioFrameFixture.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/music/CSndTriggerAware.h"
#include "sound/pipeline/listeners/CSndListener.h"

namespace {

using quill::test::AudioFrameFixture;
using quill::test::FakeAction;
using quill::test::FakeEvent;
using quill::test::FakeFrameNode;

constexpr SndGameObjectID kObj = 5;
// No case registers this object. A record naming it must be dropped: its lookup gives null, and
// null also stands for the global scope, so a handler that mixed the two up would act on
// everything.
constexpr SndGameObjectID kUnregistered = 9;

// Counts its references through the table it is indexed in, so g_pIndex must still be set when the
// last one is released.
class FakeShareSet final : public CSndFxShareSet {
public:
  explicit FakeShareSet(SndUniqueID id) : CSndFxShareSet(id) {}
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::FxShareSets).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::FxShareSets).ReleaseObject(*this); }
};

// Keeps the IDs in order of arrival, so a case can tell both that a trigger came and that no
// second one did.
class FakeTrigger final : public CSndTriggerAware {
public:
  void Trigger(uint32_t triggerID) override { triggers.push_back(triggerID); }
  std::vector<uint32_t> triggers;
};

// The braces initialise the whole record, so the fields a case leaves alone have defined values;
// only the type is filled in here.
template <class Msg> Msg Record(SndMsgType type) {
  Msg msg{};
  msg.type = type;
  return msg;
}

// The source plug-in of company 1, plug-in 3, and the ID of what is made for it.
constexpr SndPluginID kPluginKey = ((3 * 4096 + 1) * 16) + 2;
// The key works out as 3 * 4096 + 1 = 0x3001, then times 16 plus 2 = 0x30012: the plug-in from bit
// 16 up, the company from bit 4 and 2 in the low four bits. The made object's ID is that key with
// one more bit set.
constexpr SndUniqueID kPluginObjectID = kPluginKey | kSndEngineMadeIdBit;

// Operation 0 plays and 1 stops. The default playing ID of 321 is the number the cases look for at
// the far end.
SndMsgSourcePlugin PluginRecord(SndGameObjectID gameObj, uint32_t operation, SndPlayingID playingID = 321) {
  auto msg = Record<SndMsgSourcePlugin>(SndMsgType::SourcePlugin);
  msg.gameObj = gameObj;
  msg.playingID = playingID;
  msg.pluginID = 3;
  msg.companyID = 1;
  msg.operation = operation;
  return msg;
}

// AddRef returns the count after adding, so one less is the count before the call: an object held
// once gives 2 - 1 = 1. The Release puts the count back, leaving the object as it was found.
uint32_t RefCountOf(CSndIndexable* object) {
  const uint32_t count = object->AddRef() - 1;
  object->Release();
  return count;
}

// The fixture, opened up to the cases of the table below.
class MessageFrame;
// The fixture is only declared at this point, which is enough for a function type that takes it by
// reference.
struct MessageCase {
  const char* name;
  std::function<void(MessageFrame&)> run; // posts, runs a frame, checks
};
// GoogleTest finds this overload by argument lookup and prints the case's name in its messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

// The fixture's members are protected and the cases are lambdas outside the class, so each member
// they use is made public again here. A case that needs another one has to add it to this list.
class MessageFrame : public AudioFrameFixture, public ::testing::WithParamInterface<MessageCase> {
public:
  using AudioFrameFixture::audio;
  using AudioFrameFixture::Ended;
  using AudioFrameFixture::Frame;
  using AudioFrameFixture::hierarchy;
  using AudioFrameFixture::log;
  using AudioFrameFixture::MakeAction;
  using AudioFrameFixture::MakeEvent;
  using AudioFrameFixture::MakeNode;
  using AudioFrameFixture::Own;
  using AudioFrameFixture::pipeline;
  using AudioFrameFixture::Post;
  using AudioFrameFixture::PostEvent;
  using AudioFrameFixture::Register;

  // A record that carries an event takes the event's reference as the API does.
  template <class Msg> void PostWithEvent(Msg& msg, FakeEvent* event) {
    // One reference for each posting: a case that posts the same record twice takes two, and each
    // handled record gives one back.
    event->AddRef();
    msg.pEvent = event;
    Post(msg);
  }
  // The smallest event that plays something: a single undelayed play action aimed at the given
  // node.
  FakeEvent* PlayEvent(SndUniqueID nodeID) {
    return MakeEvent(50, {MakeAction(51, kSndActionPlay, nodeID, 0)});
  }
  // Gives -1 when the parameter has no value, so a case must not use -1 as a real one. In that
  // event specificOut is left untouched and the caller's starting value stands.
  float Rtpc(uint32_t id, CSndRegisteredObj* obj, bool* specificOut = nullptr) {
    float value = -1.0f;
    bool specific = false;
    if (!g_pRTPCMgr->GetRTPCValue(id, obj, value, specific)) {
      return -1.0f;
    }
    if (specificOut != nullptr) {
      *specificOut = specific;
    }
    return value;
  }
  // Null when the object is not registered. Otherwise the pointer is borrowed, as with Register,
  // and is good only while the object stays registered.
  CSndRegisteredObj* Find(SndGameObjectID id) {
    CSndRegisteredObj* const obj = g_pRegistryMgr->GetObjAndAddref(id);
    if (obj != nullptr) {
      obj->Release();
    }
    return obj;
  }
};

// Runs each case in a fixture of its own.
class Messages : public MessageFrame {};

// An ASSERT that fails inside a case returns from its lambda only, which is enough because nothing
// follows the call here.
TEST_P(Messages, ReachWhatTheyName) {
  GetParam().run(*this);
}

const MessageCase kCases[] = {
    {"GameParameterGlobal",
     [](MessageFrame& f) {
       auto msg = Record<SndMsgSetRTPC>(SndMsgType::SetRTPC);
       msg.rtpcID = 42;
       msg.value = 0.25f;
       // This ID asks for the global scope; the check below reads it back with a null object.
       msg.gameObj = kSndAllGameObjects;
       f.Post(msg);
       f.Frame(1);
       // Exact comparison of floats holds because the value is handed on without arithmetic, and
       // 0.25 has an exact binary form.
       EXPECT_EQ(f.Rtpc(42, nullptr), 0.25f);
     }},
    {"GameParameterOfAnObject",
     [](MessageFrame& f) {
       // Registered directly with the manager and not through the queue, so the object exists
       // before the record is handled.
       CSndRegisteredObj* const obj = f.Register(kObj);
       auto msg = Record<SndMsgSetRTPC>(SndMsgType::SetRTPC);
       msg.rtpcID = 42;
       msg.value = 7.0f;
       msg.gameObj = kObj;
       f.Post(msg);
       f.Frame(1);
       bool specific = false;
       EXPECT_EQ(f.Rtpc(42, obj, &specific), 7.0f);
       // Tells the object's own value from a global one that would merely read the same.
       EXPECT_TRUE(specific);
     }},
    {"GameParameterOfAnUnregisteredObjectIsNotSetGlobally",
     [](MessageFrame& f) {
       auto msg = Record<SndMsgSetRTPC>(SndMsgType::SetRTPC);
       msg.rtpcID = 42;
       msg.value = 7.0f;
       msg.gameObj = kUnregistered;
       f.Post(msg);
       f.Frame(1);
       // The helper's -1 means that no global value was made; a 7 here would show the record had
       // fallen through to every object.
       EXPECT_EQ(f.Rtpc(42, nullptr), -1.0f);
     }},
    {"ResetGameParameterOfAnObject",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       // Set straight on the manager, so the reset is the only thing that travels through the
       // queue.
       ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(42, 3.0f, obj), SND_Success);
       auto msg = Record<SndMsgResetRTPC>(SndMsgType::ResetRTPC);
       msg.rtpcID = 42;
       msg.gameObj = kObj;
       f.Post(msg);
       f.Frame(1);
       bool specific = false;
       // The returned value is ignored: after the reset there may be no value or one of wider
       // scope, and all that matters is that it is no longer the object's own.
       f.Rtpc(42, obj, &specific);
       EXPECT_FALSE(specific);
     }},
    {"State",
     [](MessageFrame& f) {
       // The group is set up directly; the record then has to move it to state 8.
       ASSERT_EQ(g_pStateMgr->AddStateGroup(7), SND_Success);
       auto msg = Record<SndMsgSetState>(SndMsgType::SetState);
       msg.groupID = 7;
       msg.stateID = 8;
       f.Post(msg);
       f.Frame(1);
       EXPECT_EQ(g_pStateMgr->GetState(7), 8u);
     }},
    {"Switch",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       auto msg = Record<SndMsgSetSwitch>(SndMsgType::SetSwitch);
       msg.gameObj = kObj;
       msg.groupID = 3;
       msg.switchID = 4;
       f.Post(msg);
       f.Frame(1);
       EXPECT_EQ(g_pRTPCMgr->GetSwitch(3, obj), 4u);
     }},
    {"SwitchGlobalIsEveryObjectsUntilItHasItsOwn",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       auto msg = Record<SndMsgSetSwitch>(SndMsgType::SetSwitch);
       msg.gameObj = kSndAllGameObjects;
       msg.groupID = 3;
       msg.switchID = 4;
       f.Post(msg);
       f.Frame(1);
       EXPECT_EQ(g_pRTPCMgr->GetSwitch(3, nullptr), 4u);
       // The object has no switch of its own yet, so the lookup falls back to the global 4.
       EXPECT_EQ(g_pRTPCMgr->GetSwitch(3, obj), 4u);
       msg.gameObj = kObj;
       msg.switchID = 6;
       f.Post(msg);
       f.Frame(1);
       // The object's own 6 now hides the global 4 for this object alone, and the null lookup
       // below still finds 4.
       EXPECT_EQ(g_pRTPCMgr->GetSwitch(3, obj), 6u);
       EXPECT_EQ(g_pRTPCMgr->GetSwitch(3, nullptr), 4u);
     }},
    {"SwitchOfAnUnregisteredObjectIsNotSetGlobally",
     [](MessageFrame& f) {
       auto msg = Record<SndMsgSetSwitch>(SndMsgType::SetSwitch);
       msg.gameObj = kUnregistered;
       msg.groupID = 3;
       msg.switchID = 4;
       f.Post(msg);
       f.Frame(1);
       // 0 is what an unset group gives, so the 4 went nowhere.
       EXPECT_EQ(g_pRTPCMgr->GetSwitch(3, nullptr), 0u);
     }},
    {"Trigger",
     [](MessageFrame& f) {
       FakeTrigger trigger;
       // Registered with a null object, the listener hears triggers of the global scope.
       ASSERT_EQ(g_pStateMgr->RegisterTrigger(&trigger, nullptr), SND_Success);
       auto msg = Record<SndMsgTrigger>(SndMsgType::Trigger);
       msg.gameObj = kSndAllGameObjects;
       msg.triggerID = 33;
       f.Post(msg);
       // Same trigger, but for an object that does not exist. If it were taken as global, the list
       // would hold 33 twice.
       msg.gameObj = kUnregistered;
       f.Post(msg);
       f.Frame(1);
       // The trigger lives on this lambda's stack, so the state manager must forget it before the
       // lambda returns.
       g_pStateMgr->UnregisterTrigger(&trigger);
       EXPECT_EQ(trigger.triggers, std::vector<uint32_t>{33});
     }},
    {"RegisterAndUnregister",
     [](MessageFrame& f) {
       auto reg = Record<SndMsgRegisterGameObj>(SndMsgType::RegisterGameObj);
       reg.gameObj = 12;
       f.Post(reg);
       reg.gameObj = 13;
       f.Post(reg);
       auto unreg = Record<SndMsgGameObj>(SndMsgType::UnregisterGameObj);
       unreg.gameObj = 12;
       // All three records wait in one frame and are handled in the order posted: 12 and 13 come
       // in, then 12 goes, which leaves 13. Handled out of order, 12 could survive.
       f.Post(unreg);
       f.Frame(1);
       EXPECT_EQ(f.Find(12), nullptr);
       EXPECT_NE(f.Find(13), nullptr);
     }},
    {"UnregisterAllKeepsObjectZero",
     [](MessageFrame& f) {
       f.Register(12);
       f.Register(13);
       auto unreg = Record<SndMsgGameObj>(SndMsgType::UnregisterGameObj);
       unreg.gameObj = kSndAllGameObjects;
       f.Post(unreg);
       f.Frame(1);
       // The one left is object 0, which this case never registers: it is there from the fixture's
       // set-up and outlasts a request to unregister all.
       EXPECT_EQ(g_pRegistryMgr->GetNumObjects(), 1u);
       EXPECT_NE(f.Find(0), nullptr);
     }},
    {"PositionAndListeners",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       auto pos = Record<SndMsgSetPosition>(SndMsgType::SetPosition);
       pos.gameObj = kObj;
       pos.position.position.x = 4.5f;
       pos.listenerIndex = 2;
       f.Post(pos);
       auto listeners = Record<SndMsgSetActiveListeners>(SndMsgType::SetActiveListeners);
       listeners.gameObj = kObj;
       // Bits 0 and 2. This mask is kept apart from the listener index set with the position, and
       // both are checked below.
       listeners.listenerMask = 0x5;
       f.Post(listeners);
       f.Frame(1);
       // Stops the case before an empty array is indexed.
       ASSERT_EQ(obj->GetNumPositions(), 1u);
       EXPECT_EQ(obj->GetPositions()[0].position.x, 4.5f);
       EXPECT_EQ(obj->GetListenerIndex(), 2);
       EXPECT_EQ(obj->GetMultiPositionType(), MultiPositionType_SingleSource);
       EXPECT_EQ(obj->GetActiveListeners(), 0x5u);
     }},
    {"MultiplePositions",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       SndSoundPosition positions[3] = {};
       // Only the last of the three is given a value, so reading it back shows that the whole
       // array was carried over and in order.
       positions[2].position.z = -2.0f;
       ASSERT_EQ(
           f.audio.GetQueue().PostMultiplePositions(kObj, positions, 3, MultiPositionType_MultiDirections),
           SND_Success);
       f.Frame(1);
       ASSERT_EQ(obj->GetNumPositions(), 3u);
       EXPECT_EQ(obj->GetPositions()[2].position.z, -2.0f);
       EXPECT_EQ(obj->GetMultiPositionType(), MultiPositionType_MultiDirections);
       // This call names no listener, and the object then reads -1 where a single position can
       // carry an index such as 2.
       EXPECT_EQ(obj->GetListenerIndex(), -1);
     }},
    {"ObjectLevels",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       auto env = Record<SndMsgGameObjEnvValues>(SndMsgType::GameObjEnvValues);
       env.gameObj = kObj;
       env.count = 1;
       env.values[0] = {88, 0.5f};
       f.Post(env);
       auto dry = Record<SndMsgGameObjValue>(SndMsgType::GameObjDryLevel);
       dry.gameObj = kObj;
       dry.value = 0.75f;
       f.Post(dry);
       auto scaling = Record<SndMsgGameObjValue>(SndMsgType::AttenuationScaling);
       scaling.gameObj = kObj;
       scaling.value = 2.0f;
       f.Post(scaling);
       auto occlusion = Record<SndMsgObstructionOcclusion>(SndMsgType::ObstructionOcclusion);
       occlusion.gameObj = kObj;
       occlusion.listenerIndex = 1;
       occlusion.obstruction = 1.0f;
       occlusion.occlusion = 0.0f;
       f.Post(occlusion);
       f.Frame(1);
       EXPECT_EQ(obj->GetEnvironmentValues()[0].environmentID, 88u);
       EXPECT_EQ(obj->GetDryLevel(), 0.75f);
       EXPECT_EQ(obj->GetAttenuationScalingFactor(), 2.0f);
       // The level goes in as a fraction and is read back on a scale to 255, so 1.0 becomes 255.
       // It is kept for each listener, hence the index 1 that matches the record.
       EXPECT_EQ(obj->GetObstruction(1), 255u);
     }},
    {"Environments",
     [](MessageFrame& f) {
       auto* const shareSet = f.Own(SndNew<FakeShareSet>(g_DefaultPoolId, 88u));
       // Indexed by hand so that the volumes record for 88 has a share set to find. The volumes
       // land on the share set itself, while the bypass is read from the environments manager.
       g_pIndex->GetTable(SndIndexTable::FxShareSets).Add(*shareSet);
       auto volumes = Record<SndMsgEnvironmentVolumes>(SndMsgType::EnvironmentVolumes);
       volumes.environmentID = 88;
       volumes.volumes[5] = 0.5f;
       f.Post(volumes);
       auto bypass = Record<SndMsgEnvironmentBypass>(SndMsgType::EnvironmentBypass);
       bypass.environmentID = 88;
       bypass.bypass = 1;
       f.Post(bypass);
       f.Frame(1);
       EXPECT_EQ(shareSet->m_environmentVolumes.volumes[5], 0.5f);
       EXPECT_TRUE(g_pEnvironmentMgr->IsBypassed(88));
     }},
    {"Listeners",
     [](MessageFrame& f) {
       auto position = Record<SndMsgListenerPosition>(SndMsgType::ListenerPosition);
       position.listenerIndex = 1;
       position.position[0] = 3.0f;
       f.Post(position);
       auto spatial = Record<SndMsgListenerSpatialization>(SndMsgType::ListenerSpatialization);
       spatial.listenerIndex = 2;
       spatial.volumes[5] = 0.5f;
       spatial.spatialized = 1;
       f.Post(spatial);
       spatial.volumesGiven = 1;
       // The same record twice, first without volumesGiven and then with it; the checks see the
       // state after the second.
       f.Post(spatial);
       auto pipe = Record<SndMsgListenerPipeline>(SndMsgType::ListenerPipeline);
       pipe.listenerIndex = 3;
       pipe.audio = 1;
       f.Post(pipe);
       auto scaling = Record<SndMsgListenerScaling>(SndMsgType::ListenerScaling);
       scaling.listenerIndex = 8; // no such listener
       scaling.factor = 2.0f;
       f.Post(scaling);
       scaling.listenerIndex = 4;
       f.Post(scaling);
       // Listener state is static and may carry values from another test. Resetting it here loses
       // nothing of this case, because the records above are only queued until the frame runs.
       CSndListener::Init();
       f.Frame(1);
       EXPECT_EQ(CSndListener::GetListener(1).position.x, 3.0f);
       EXPECT_TRUE(CSndListener::GetListener(2).spatialized);
       EXPECT_EQ(CSndListener::GetListener(2).speakerOffsets.v[5], 0.5f);
       // Listener 3 was asked for audio, which it already had, so every bit stays set and the
       // feedback mask stays empty.
       EXPECT_EQ(CSndListener::GetAudioListenerMask(), 0xFFFFFFFFu);
       EXPECT_EQ(CSndListener::GetFeedbackListenerMask(), 0u);
       EXPECT_EQ(CSndListener::GetScalingFactor(4), 2.0f);
       // 1 is the factor of a listener that was never scaled, so the record for index 8 changed
       // nothing, and the one after it for 4 was still carried out.
       EXPECT_EQ(CSndListener::GetScalingFactor(8), 1.0f);
       pipe.audio = 0;
       pipe.feedback = 1;
       f.Post(pipe);
       f.Frame(1);
       // Listener 3 is bit 3, or 0x8. Taking it out of the audio mask turns 0xFFFFFFFF into
       // 0xFFFFFFF7, and the feedback mask gains just that bit.
       EXPECT_EQ(CSndListener::GetAudioListenerMask(), 0xFFFFFFF7u);
       EXPECT_EQ(CSndListener::GetFeedbackListenerMask(), 0x8u);
       // Puts the static state back so that tests run later in this process start from the
       // defaults.
       CSndListener::Init();
     }},
    {"MotionPlayers",
     [](MessageFrame& f) {
       auto listener = Record<SndMsgMotionPlayerListener>(SndMsgType::MotionPlayerListener);
       listener.player = 1;
       listener.listener = 2;
       f.Post(listener);
       auto device = Record<SndMsgMotionDevice>(SndMsgType::MotionDevice);
       device.player = 1;
       device.companyID = 0;
       device.deviceID = 7;
       device.add = 1;
       f.Post(device);
       device.add = 0;
       f.Post(device);
       auto volume = Record<SndMsgMotionPlayerVolume>(SndMsgType::MotionPlayerVolume);
       volume.player = 1;
       volume.volume = 0.5f;
       f.Post(volume);
       f.Frame(1);
       // The fake pipeline writes each call down as text, so this checks the arguments and the
       // order together. The add field picks between two calls: 1 adds the device and 0 removes
       // it.
       const std::vector<std::string> expected = {"player 1 listener 2", "add device 1 0 7",
                                                  "remove device 1 0 7", "player 1 volume 0.500000"};
       EXPECT_EQ(f.pipeline.calls, expected);
     }},
    {"EffectOnAnAudioNodeOnly",
     [](MessageFrame& f) {
       FakeFrameNode* const node = f.MakeNode(60);
       FakeFrameNode* const motion = f.MakeNode(61);
       // Both nodes get the same record; the category alone makes the second one a node to skip.
       motion->category = 10;
       auto msg = Record<SndMsgSetEffect>(SndMsgType::SetEffect);
       msg.nodeID = 60;
       msg.slot = 2;
       msg.effectID = 99;
       f.Post(msg);
       msg.nodeID = 61;
       f.Post(msg);
       f.Frame(1);
       ASSERT_EQ(node->effects.size(), 1u);
       EXPECT_EQ(node->effects[0].slot, 2u);
       EXPECT_EQ(node->effects[0].effectID, 99u);
       EXPECT_TRUE(node->effects[0].isShareSet);
       EXPECT_TRUE(motion->effects.empty());
       // Only the test's own reference is left, so the one taken to look the node up was given
       // back.
       EXPECT_EQ(RefCountOf(node), 1u);
     }},
    {"SourcePluginPlayMakesItsEffectAndSound",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       auto msg = PluginRecord(kObj, 0);
       f.Post(msg);
       f.Frame(1);
       // Nothing exists for the plug-in yet, so the hierarchy is asked for an effect under the key
       // 0x30012. The sound comes next, under the key with the engine's bit added, and is played
       // on the object with the record's playing ID.
       EXPECT_EQ(f.hierarchy.fxKeys, std::vector<SndPluginID>{kPluginKey});
       ASSERT_NE(f.hierarchy.pluginSound, nullptr);
       EXPECT_EQ(f.hierarchy.pluginSound->GetID(), kPluginObjectID);
       ASSERT_EQ(f.hierarchy.pluginSound->plays.size(), 1u);
       EXPECT_EQ(f.hierarchy.pluginSound->plays[0].gameObj, obj);
       EXPECT_EQ(f.hierarchy.pluginSound->plays[0].playingID, 321u);
     }},
    {"SourcePluginForAnUnregisteredObjectMakesNothing",
     [](MessageFrame& f) {
       auto msg = PluginRecord(kUnregistered, 0);
       f.Post(msg);
       f.Frame(1);
       // With no object to play on, neither the effect nor the sound is made, so nothing is left
       // behind.
       EXPECT_TRUE(f.hierarchy.fxKeys.empty());
       EXPECT_EQ(f.hierarchy.pluginSound, nullptr);
     }},
    {"SourcePluginWhoseSoundCannotBeMadeKeepsNoReference",
     [](MessageFrame& f) {
       f.Register(kObj);
       // An effect with this ID is already indexed, so the handler finds it and takes a reference
       // before it tries to make the sound.
       FakeFrameNode* const effect = f.Own(FakeFrameNode::Create(kPluginObjectID, SndIndexTable::FxCustoms));
       f.hierarchy.failSounds = true;
       auto msg = PluginRecord(kObj, 0);
       f.Post(msg);
       f.Frame(1);
       EXPECT_TRUE(f.hierarchy.fxKeys.empty()); // found, not made
       // The sound failed, so the reference taken on the effect has to come back on that path too;
       // the 1 left is the test's.
       EXPECT_EQ(RefCountOf(effect), 1u);
     }},
    {"SourcePluginWhoseEffectCannotBeMadePlaysNothing",
     [](MessageFrame& f) {
       f.Register(kObj);
       f.hierarchy.failEffects = true;
       auto msg = PluginRecord(kObj, 0);
       f.Post(msg);
       f.Frame(1);
       // The effect was asked for once and not retried, and its failure ends the work before a
       // sound is made.
       EXPECT_EQ(f.hierarchy.fxKeys.size(), 1u);
       EXPECT_EQ(f.hierarchy.pluginSound, nullptr);
     }},
    {"SourcePluginStop",
     [](MessageFrame& f) {
       // Stands for the sound an earlier play would have made: the stop finds it by its ID and
       // makes nothing.
       FakeFrameNode* const sound = f.MakeNode(kPluginObjectID);
       auto msg = PluginRecord(kSndAllGameObjects, 1);
       f.Post(msg);
       f.Frame(1);
       ASSERT_EQ(sound->actions.size(), 1u);
       EXPECT_EQ(sound->actions[0].kind, SndNodeActionKind::Stop);
       EXPECT_EQ(sound->actions[0].playingID, 321u);
       // All objects becomes a null object in the node's action; the playing ID is what narrows
       // the stop.
       EXPECT_EQ(sound->actions[0].gameObj, nullptr);
     }},
    {"StopAllOfEveryObject",
     [](MessageFrame& f) {
       auto msg = Record<SndMsgGameObj>(SndMsgType::StopAll);
       msg.gameObj = kSndAllGameObjects;
       f.Post(msg);
       f.Frame(1);
       // The handler does not stop nodes itself: it has the hierarchy make an action of the right
       // type and runs it once, here with a null object.
       EXPECT_EQ(f.hierarchy.createdActionTypes, std::vector<uint32_t>{kSndActionStopAll});
       ASSERT_EQ(f.hierarchy.madeActions[0]->runs.size(), 1u);
       EXPECT_EQ(f.hierarchy.madeActions[0]->runs[0].gameObj, nullptr);
       // The fake hierarchy keeps the action until tear-down, so a count of 1 shows the handler
       // has let go of its own reference.
       EXPECT_EQ(f.hierarchy.madeActions[0]->RefCount(), 1u);
     }},
    {"StopAllOfOneObject",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       auto msg = Record<SndMsgGameObj>(SndMsgType::StopAll);
       msg.gameObj = kObj;
       f.Post(msg);
       f.Frame(1);
       // Naming one object changes the type of the action as well as the object it runs on.
       EXPECT_EQ(f.hierarchy.createdActionTypes, std::vector<uint32_t>{kSndActionStopAllOfGameObject});
       ASSERT_EQ(f.hierarchy.madeActions[0]->runs.size(), 1u);
       EXPECT_EQ(f.hierarchy.madeActions[0]->runs[0].gameObj, obj);
     }},
    {"StopAllOfAnUnregisteredObjectStopsNothing",
     [](MessageFrame& f) {
       auto msg = Record<SndMsgGameObj>(SndMsgType::StopAll);
       msg.gameObj = kUnregistered;
       f.Post(msg);
       f.Frame(1);
       // No action at all: falling back to the type that stops everything would silence the other
       // objects.
       EXPECT_TRUE(f.hierarchy.createdActionTypes.empty());
     }},
    {"ActionOnEventStopsWhatItsPlayActionsPlay",
     [](MessageFrame& f) {
       FakeFrameNode* const node = f.MakeNode(10);
       FakeEvent* const event = f.PlayEvent(10);
       auto msg = Record<SndMsgExecuteActionOnEvent>(SndMsgType::ExecuteActionOnEvent);
       msg.gameObj = kSndAllGameObjects;
       // 1 arrives at the node as a pause. The event's play action aims at node 10, so the pause
       // goes there, with the transition of 500 ms and the curve passed on unchanged.
       msg.action = 1;
       msg.transitionMs = 500;
       msg.curve = 2;
       f.PostWithEvent(msg, event);
       f.Frame(1);
       ASSERT_EQ(node->actions.size(), 1u);
       EXPECT_EQ(node->actions[0].kind, SndNodeActionKind::Pause);
       EXPECT_EQ(node->actions[0].gameObj, nullptr);
       EXPECT_EQ(node->actions[0].transitionMs, 500u);
       EXPECT_EQ(node->actions[0].curve, 2u);
       EXPECT_EQ(event->RefCount(), 1u);
     }},
    {"ActionOnEventPausesThePendingRecordsOfItsOtherActions",
     [](MessageFrame& f) {
       // The delay of 4096 outlasts the one buffer of the first frame, so the action is still
       // pending when the next record comes. It is not a play action, so the pause falls on its
       // pending record and not on node 10.
       FakeAction* const delayedStop = f.MakeAction(52, kSndActionKindStop | 0x10, 10, 4096);
       FakeEvent* const event = f.MakeEvent(50, {delayedStop});
       static_cast<void>(f.PostEvent(event, 0));
       f.Frame(1);
       auto msg = Record<SndMsgExecuteActionOnEvent>(SndMsgType::ExecuteActionOnEvent);
       msg.gameObj = kSndAllGameObjects;
       msg.action = 1;
       f.PostWithEvent(msg, event);
       f.Frame(1);
       EXPECT_EQ(f.audio.GetNumPaused(), 1u);
       // Action 0 then clears the paused record. The event ends with a count of 1: the references
       // of the post and of both records have all come back.
       msg.action = 0;
       f.PostWithEvent(msg, event);
       f.Frame(1);
       EXPECT_EQ(f.audio.GetNumPaused(), 0u);
       EXPECT_EQ(event->RefCount(), 1u);
     }},
    {"ActionOnEventForAnUnregisteredObjectDoesNothing",
     [](MessageFrame& f) {
       FakeFrameNode* const node = f.MakeNode(10);
       FakeEvent* const event = f.PlayEvent(10);
       auto msg = Record<SndMsgExecuteActionOnEvent>(SndMsgType::ExecuteActionOnEvent);
       msg.gameObj = kUnregistered;
       f.PostWithEvent(msg, event);
       f.Frame(1);
       EXPECT_TRUE(node->actions.empty());
       // The record is ignored, yet its reference to the event is still given back; otherwise each
       // such call would keep the event alive.
       EXPECT_EQ(event->RefCount(), 1u);
     }},
    {"SeekOnEventByFraction",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       FakeFrameNode* const node = f.MakeNode(10);
       FakeEvent* const event = f.PlayEvent(10);
       auto msg = Record<SndMsgSeekOnEvent>(SndMsgType::SeekOnEvent);
       msg.gameObj = kObj;
       const float fraction = 0.25f;
       // The field holds a whole number otherwise, so the fraction travels as its bit pattern and
       // percent tells the handler to read it so. A plain assignment would turn 0.25 into 0.
       std::memcpy(&msg.position, &fraction, sizeof fraction);
       msg.percent = 1;
       msg.snapToMarker = 1;
       f.PostWithEvent(msg, event);
       f.Frame(1);
       ASSERT_EQ(node->actions.size(), 1u);
       EXPECT_EQ(node->actions[0].kind, SndNodeActionKind::Seek);
       EXPECT_EQ(node->actions[0].gameObj, obj);
       EXPECT_EQ(node->actions[0].seekFraction, 0.25f);
       // Each flag comes from one field of the record: the first from percent, the second from
       // snapToMarker.
       EXPECT_EQ(node->actions[0].seekFlags, kSndSeekFraction | kSndSeekSecondFlag);
       EXPECT_EQ(event->RefCount(), 1u);
     }},
    {"SeekOnEventForAnUnregisteredObjectDoesNothing",
     [](MessageFrame& f) {
       FakeFrameNode* const node = f.MakeNode(10);
       FakeEvent* const event = f.PlayEvent(10);
       auto msg = Record<SndMsgSeekOnEvent>(SndMsgType::SeekOnEvent);
       msg.gameObj = kUnregistered;
       msg.position = 1500;
       f.PostWithEvent(msg, event);
       f.Frame(1);
       EXPECT_TRUE(node->actions.empty());
       EXPECT_EQ(event->RefCount(), 1u);
     }},
    {"PostForAnUnregisteredObjectRunsOnlyItsUnboundActions",
     [](MessageFrame& f) {
       FakeAction* const bound = f.MakeAction(1, kSndActionPlay, 10, 0);
       // The play type carries the bound bit, so clearing it gives an action that does not need
       // the posting object.
       FakeAction* const unbound = f.MakeAction(2, kSndActionPlay & ~kSndActionBoundToGameObject, 11, 0);
       FakeEvent* const event = f.MakeEvent(50, {bound, unbound});
       const SndPlayingID playingID = f.PostEvent(event, kUnregistered);
       f.Frame(1);
       EXPECT_TRUE(bound->runs.empty());
       ASSERT_EQ(unbound->runs.size(), 1u);
       EXPECT_EQ(unbound->runs[0].gameObj, nullptr);
       // The fakes only note that they ran, so nothing keeps the playing item going and its end is
       // reported within this same frame.
       EXPECT_TRUE(f.Ended(playingID));
       EXPECT_EQ(event->RefCount(), 1u);
     }},
    {"PostForARegisteredObjectBindsOnlyItsBoundActions",
     [](MessageFrame& f) {
       CSndRegisteredObj* const obj = f.Register(kObj);
       FakeAction* const bound = f.MakeAction(1, kSndActionPlay, 10, 0);
       FakeAction* const unbound = f.MakeAction(2, kSndActionPlay & ~kSndActionBoundToGameObject, 11, 0);
       static_cast<void>(f.PostEvent(f.MakeEvent(50, {bound, unbound}), kObj));
       f.Frame(1);
       ASSERT_EQ(bound->runs.size(), 1u);
       EXPECT_EQ(bound->runs[0].gameObj, obj);
       ASSERT_EQ(unbound->runs.size(), 1u);
       // An unbound action gets a null object even though the post named one that exists.
       EXPECT_EQ(unbound->runs[0].gameObj, nullptr);
     }},
    {"StopBankUsageStopsWhatPlaysOfTheBankThenReleasesIt",
     [](MessageFrame& f) {
       quill::test::FakeBankUsage bank(&f.log);
       ISndBankUsage* stopped = nullptr;
       f.pipeline.onStopBank = [&stopped](ISndBankUsage& usage) { stopped = &usage; };
       auto msg = Record<SndMsgStopBankUsage>(SndMsgType::StopBankUsage);
       msg.pUsage = &bank;
       f.Post(msg);
       // No buffers: the record is handled all the same, and the log below stays free of anything
       // a rendered buffer would add.
       f.Frame(0);
       EXPECT_EQ(stopped, &bank);
       EXPECT_EQ(bank.releases, 1);
       EXPECT_FALSE(bank.skipped); // the unload's callback comes
       // The whole log is compared, so the order counts: sounds are stopped while the bank's data
       // is still held, and only then is the usage released.
       EXPECT_EQ(f.log.lines, (std::vector<std::string>{"stop bank", "release bank", "motion"}));
     }},
    {"TypesWithoutAHandlerAreSkippedBySize",
     [](MessageFrame& f) {
       struct Unknown : SndQueuedMsg {
         uint8_t payload[52];
       };
       // Each of these is queued with a real size in front of a record that has a handler.
       for (const uint16_t type : {10, 18, 19, 21, 37, 200}) {
         Unknown msg{};
         msg.type = static_cast<SndMsgType>(type);
         // Bytes of 0xFF would do visible harm if they were read as fields or as the start of the
         // next record.
         std::memset(msg.payload, 0xFF, sizeof msg.payload);
         f.Post(msg);
       }
       auto reg = Record<SndMsgRegisterGameObj>(SndMsgType::RegisterGameObj);
       reg.gameObj = 12;
       f.Post(reg);
       f.Frame(1);
       // Object 12 can only be there if the reader stepped over all six unknown records by their
       // exact size and met this one at its start.
       EXPECT_NE(f.Find(12), nullptr);
     }},
};

// GoogleTest builds each test's name from the case's, so the names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Frame, Messages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                           return std::string(info.param.name);
                         });

using MessagesAtTerm = AudioFrameFixture;

// The audio thread is gone at shut-down; a bank's unload still queued ends all the same,
// so that the bank's memory, and whoever waits for its callback, are let go.
TEST_F(MessagesAtTerm, AStopBankUsageStillQueuedIsCarriedOut) {
  quill::test::FakeBankUsage bank(&log);
  auto msg = Record<SndMsgStopBankUsage>(SndMsgType::StopBankUsage);
  msg.pUsage = &bank;
  Post(msg);
  // No frame is run and the game's frame is not even closed, so Term itself has to find the record
  // and carry it out.
  audio.Term();
  EXPECT_EQ(bank.releases, 1);
  EXPECT_FALSE(bank.skipped);
  // The fixture's tear-down calls Term once more, so repeated calls must be harmless and must not
  // release the bank again.
  audio.Term(); // once only
  EXPECT_EQ(bank.releases, 1);
}

} // namespace
