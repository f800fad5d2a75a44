// The API's queued operations: arguments each refuses, the record each good call
// queues, and what every operation answers while the engine is down.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QueuedRecords.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

// The one event the fixture creates. kEvent + 1 serves as an ID with no event behind it.
constexpr SndUniqueID kEvent = 100;
// Every ordered comparison with NaN is false, so a check written as "value <= 0 is bad" would let
// it through. The cases below pin down that it is refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The engine runs, but its audio thread does not: what the calls queue stays there.
class QueuedCallsFixture : public SoundEngineFixture {
protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    StartOrFail();
    // Without the audio thread nobody consumes the queue, so QueuedRecords can read what a call
    // left there. The engine itself stays up and accepts calls.
    g_pAudioMgr->Stop();
    event = FakeEvent::Create(kEvent, {});
  }
  void TearDown() override {
    // Null when a test has already given its reference back, or when set-up ended before the event
    // was made.
    if (event != nullptr) {
      event->Release();
    }
    SoundEngineFixture::TearDown();
  }
  // The fixture's own reference. A test that releases it early must set this to null, or TearDown
  // releases it a second time.
  FakeEvent* event = nullptr;
};

// One call with a bad argument and the result it must return. The call is stored as a function
// because the table is built before any engine runs; it is invoked only in the test body, after
// SetUp.
struct RefusedCase {
  const char* name;
  std::function<SNDRESULT()> call;
  SNDRESULT expected;
};

// Cases print as their names.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

// Joins the fixture with a stopped audio thread to the table of cases, so each case gets a freshly
// started engine and an empty queue.
class RefusedCallTest : public QueuedCallsFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCallTest, ReturnsItsResultAndQueuesNothing) {
  EXPECT_EQ(GetParam().call(), GetParam().expected);
  // The result alone is not enough: a call that refuses its argument must do so before it writes a
  // record, or the audio thread would later act on it.
  EXPECT_TRUE(QueuedRecords().empty());
}

// A well-formed position whose coordinates all differ, so a record with swapped axes shows: y must
// come back as 2 and z as 3.
SndSoundPosition Position() {
  SndSoundPosition position;
  position.position = {1.0f, 2.0f, 3.0f};
  position.orientation = {0.0f, 0.0f, 1.0f};
  return position;
}

// Five different IDs with ordinary values, so the count is the only thing to refuse.
const SndEnvironmentValue kFiveValues[] = {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.4f}, {5, 0.5f}};
// ID 1 stands first and last with another between, so a check that compares only neighbours would
// miss the repeat.
const SndEnvironmentValue kSameTwice[] = {{1, 0.1f}, {2, 0.2f}, {1, 0.3f}};

// Aligned to 16 bytes, so that an offset of 4 is certain to be misaligned. The bytes not listed
// are zero.
alignas(16) const uint8_t kBankImage[64] = {'B', 'K', 'H', 'D', 16, 0, 0, 0, 53, 0, 0, 0, 7, 0, 0, 0};

// In each case one thing is wrong and the rest is usable, so the result can be traced to it. Null
// names answer SND_IdNotFound, while null arrays, bad counts and values out of range answer
// SND_InvalidParameter. The casts on null pointers choose the overload. The Monitor calls refuse
// whatever they are given, and they must leave the queue empty too.
const RefusedCase kRefused[] = {
    {"RegisterGameObject0", [] { return SND::SoundEngine::RegisterGameObj(0); }, SND_Fail},
    {"RegisterAllGameObjects", [] { return SND::SoundEngine::RegisterGameObj(kSndAllGameObjects); },
     SND_Fail},
    {"RegisterNamedGameObject0", [] { return SND::SoundEngine::RegisterGameObj(0, "zero"); }, SND_Fail},
    {"UnregisterGameObject0", [] { return SND::SoundEngine::UnregisterGameObj(0); }, SND_Fail},
    {"SetPositionOfGameObject0", [] { return SND::SoundEngine::SetPosition(0, Position()); }, SND_Fail},
    {"MultiplePositionsNone",
     [] {
       // The array is real and only the count is 0, so the refusal cannot come from a null check.
       const SndSoundPosition positions[1] = {Position()};
       return SND::SoundEngine::SetMultiplePositions(5, positions, 0);
     },
     SND_InvalidParameter},
    {"MultiplePositionsNullArray", [] { return SND::SoundEngine::SetMultiplePositions(5, nullptr, 2); },
     SND_InvalidParameter},
    {"MultiplePositionsType3",
     [] {
       // The cast makes a type value that the call must reject by range, since the compiler can no
       // longer do it.
       const SndSoundPosition positions[1] = {Position()};
       return SND::SoundEngine::SetMultiplePositions(5, positions, 1, static_cast<MultiPositionType>(3));
     },
     SND_InvalidParameter},
    {"MultiplePositionsMoreThanARecordHolds",
     [] {
       // One position more than the record type allows, all of them really present. The count
       // travels as 16 bits, so this case relies on kMaxPositions + 1 still fitting there.
       const std::vector<SndSoundPosition> positions(SndMsgMultiplePositions::kMaxPositions + 1, Position());
       return SND::SoundEngine::SetMultiplePositions(5, positions.data(),
                                                     static_cast<uint16_t>(positions.size()));
     },
     SND_InvalidParameter},
    {"AttenuationScalingZero", [] { return SND::SoundEngine::SetAttenuationScalingFactor(5, 0.0f); },
     SND_InvalidParameter},
    {"AttenuationScalingNegative", [] { return SND::SoundEngine::SetAttenuationScalingFactor(5, -1.0f); },
     SND_InvalidParameter},
    {"AttenuationScalingNaN", [] { return SND::SoundEngine::SetAttenuationScalingFactor(5, kNaN); },
     SND_InvalidParameter},
    {"ListenerScalingZero", [] { return SND::SoundEngine::SetListenerScalingFactor(0, 0.0f); },
     SND_InvalidParameter},
    {"ListenerScalingNaN", [] { return SND::SoundEngine::SetListenerScalingFactor(0, kNaN); },
     SND_InvalidParameter},
    {"FiveEnvironments", [] { return SND::SoundEngine::SetGameObjectEnvironmentsValues(5, kFiveValues, 5); },
     SND_InvalidParameter},
    {"OneEnvironmentTwice",
     [] { return SND::SoundEngine::SetGameObjectEnvironmentsValues(5, kSameTwice, 3); },
     SND_InvalidParameter},
    {"EnvironmentsNullArray", [] { return SND::SoundEngine::SetGameObjectEnvironmentsValues(5, nullptr, 2); },
     SND_InvalidParameter},
    {"RTPCNullName", [] { return SND::SoundEngine::SetRTPCValue(static_cast<const char*>(nullptr), 1.0f); },
     SND_IdNotFound},
    {"RTPCNullWideName",
     [] { return SND::SoundEngine::SetRTPCValue(static_cast<const char16_t*>(nullptr), 1.0f); },
     SND_IdNotFound},
    {"ResetRTPCNullName", [] { return SND::SoundEngine::ResetRTPCValue(static_cast<const char*>(nullptr)); },
     SND_IdNotFound},
    {"SwitchNullGroup", [] { return SND::SoundEngine::SetSwitch(nullptr, "state", 5); }, SND_IdNotFound},
    {"SwitchNullWideState", [] { return SND::SoundEngine::SetSwitch(u"group", nullptr, 5); }, SND_IdNotFound},
    {"TriggerNullName", [] { return SND::SoundEngine::PostTrigger(static_cast<const char*>(nullptr), 5); },
     SND_IdNotFound},
    {"StateNullState", [] { return SND::SoundEngine::SetState("group", nullptr); }, SND_IdNotFound},
    {"StateNullWideGroup", [] { return SND::SoundEngine::SetState(nullptr, u"state"); }, SND_IdNotFound},
    {"ThresholdMinus100", [] { return SND::SoundEngine::SetVolumeThreshold(-100.0f); }, SND_InvalidParameter},
    {"ThresholdNaN", [] { return SND::SoundEngine::SetVolumeThreshold(kNaN); }, SND_InvalidParameter},
    {"ActionOnUnloadedEvent",
     [] { return SND::SoundEngine::ExecuteActionOnEvent(kEvent + 1, SndActionOnEvent_Stop); }, SND_Fail},
    {"ActionOnUnnamedEvent",
     [] { return SND::SoundEngine::ExecuteActionOnEvent("nothing", SndActionOnEvent_Pause); }, SND_Fail},
    {"SeekOnUnloadedEvent", [] { return SND::SoundEngine::SeekOnEvent(kEvent + 1, 5, int32_t{10}); },
     SND_Fail},
    {"SeekFractionOnUnloadedEvent", [] { return SND::SoundEngine::SeekOnEvent(u"nothing", 5, 0.5f); },
     SND_Fail},
    {"PlayPositionNullOut", [] { return SND::SoundEngine::GetSourcePlayPosition(1, nullptr); },
     SND_InvalidParameter},
    {"PlayUnknownSequence", [] { return SND::SoundEngine::DynamicSequence::Play(12345); }, SND_Fail},
    {"CloseUnknownSequence", [] { return SND::SoundEngine::DynamicSequence::Close(12345); }, SND_Fail},
    {"BankImageNull",
     [] {
       SndUniqueID id = 0;
       return SND::SoundEngine::LoadBank(static_cast<const void*>(nullptr), 64, id);
     },
     SND_InvalidParameter},
    {"BankImageMisaligned",
     [] {
       SndUniqueID id = 0;
       // Bytes 4 to 59 lie inside the 64-byte image, so the size is fine and only the alignment is
       // wrong.
       return SND::SoundEngine::LoadBank(kBankImage + 4, 56, id);
     },
     SND_InvalidParameter},
    {"BankImageTooShort",
     [] {
       SndUniqueID id = 0;
       // One byte fewer than the 24 that the bank tests load with success, so this pins the lower
       // limit from the other side.
       return SND::SoundEngine::LoadBank(kBankImage, 23, id);
     },
     SND_InvalidParameter},
    {"BankNullName",
     [] {
       SndUniqueID id = 0;
       return SND::SoundEngine::LoadBank(static_cast<const char*>(nullptr), kSndInvalidPoolId, id);
     },
     SND_InvalidParameter},
    {"PrepareNoEvent",
     [] {
       // A valid ID behind a count of 0: nothing to prepare counts as an error, not as an empty
       // success.
       const SndUniqueID ids[1] = {kEvent};
       return SND::SoundEngine::PrepareEvent(Preparation_Load, ids, 0);
     },
     SND_InvalidParameter},
    {"PrepareEventsNullArray",
     [] { return SND::SoundEngine::PrepareEvent(Preparation_Load, static_cast<const char**>(nullptr), 2); },
     SND_InvalidParameter},
    {"PrepareNoGameSync",
     [] {
       const SndUniqueID ids[1] = {1};
       return SND::SoundEngine::PrepareGameSyncs(Preparation_Load, SndGroupType::State, 7, ids, 0);
     },
     SND_InvalidParameter},
    {"PrepareGameSyncsNullArray",
     [] {
       // The cast selects the overload that takes IDs; a bare nullptr would fit the name arrays as
       // well.
       return SND::SoundEngine::PrepareGameSyncs(Preparation_Unload, SndGroupType::Switch, 7,
                                                 static_cast<const SndUniqueID*>(nullptr), 3);
     },
     SND_InvalidParameter},
    {"BankReadNoThroughput", [] { return SND::SoundEngine::SetBankLoadIOSettings(0.0f, 50); },
     SND_InvalidParameter},
    {"BankReadPriorityAbove100", [] { return SND::SoundEngine::SetBankLoadIOSettings(1.0f, 101); },
     SND_InvalidParameter},
    {"MonitorPostCode", [] { return SND::Monitor::PostCode(1, 2); }, SND_NotImplemented},
    {"MonitorPostString", [] { return SND::Monitor::PostString("text", 2); }, SND_NotImplemented},
    {"MonitorPostWideString", [] { return SND::Monitor::PostString(u"text", 2); }, SND_NotImplemented},
    {"MonitorSetLocalOutput", [] { return SND::Monitor::SetLocalOutput(0, nullptr); }, SND_NotImplemented},
    {"MonitorStartCapture", [] { return SND::Monitor::StartOutputCapture(u"capture"); }, SND_NotImplemented},
    {"MonitorStopCapture", [] { return SND::Monitor::StopOutputCapture(); }, SND_NotImplemented},
};

// The case name becomes the last part of the test name, so names in the table must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedCallTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

// A good call and the one record it queues.
struct RecordCase {
  const char* name;
  // Runs exactly one operation. It must leave one record behind, so any preparation that queues
  // something does not belong here.
  std::function<void(QueuedCallsFixture&)> call;
  SndMsgType type;
  // The full size of the record as queued. For a type with a variable tail it is computed from the
  // count, as SetMultiplePositions does.
  uint32_t size;
  // Checks the fields after type and size have matched, so it may read the bytes as that record
  // type.
  std::function<void(const QueuedRecord&)> payload;
};

// Cases print as their names.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case runs one call on an engine with a stopped audio thread and then inspects the single
// record left in the queue.
class QueuedRecordTest : public QueuedCallsFixture, public ::testing::WithParamInterface<RecordCase> {
public:
  // Carries a playing ID from a case's call to its payload check. The two lambdas capture nothing,
  // so a static is their only common ground; it is public because the table stands outside the
  // class.
  static inline SndPlayingID s_returned = 0;
};

TEST_P(QueuedRecordTest, QueuesOneRecordWithItsPayload) {
  const RecordCase& c = GetParam();
  // Clears the ID of an earlier case, so a payload check cannot match a stale one.
  QueuedRecordTest::s_returned = 0;
  c.call(*this);
  const std::vector<QueuedRecord> records = QueuedRecords();
  // Fatal, because the lines below index the first record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Type(), c.type);
  EXPECT_EQ(records[0].Size(), c.size);
  c.payload(records[0]);
}

// Checks without ending the case, so the record that was queued is still examined when the result
// is wrong.
void ExpectSuccess(SNDRESULT result) {
  EXPECT_EQ(result, SND_Success);
}

// Arguments are chosen to differ from each other and, where it matters, from the defaults, so a
// swapped or forgotten field shows up. Where a call takes a name, the expected ID is computed from
// the lower-case spelling, which also checks that case is ignored.
const RecordCase kRecords[] = {
    {"PostEvent",
     [](QueuedCallsFixture&) { QueuedRecordTest::s_returned = SND::SoundEngine::PostEvent(kEvent, 9); },
     SndMsgType::PostEvent, sizeof(SndMsgPostEvent),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgPostEvent>();
       EXPECT_EQ(msg.gameObj, 9u);
       EXPECT_NE(msg.playingID, 0u);
       // The ID handed to the caller and the one in the record must agree, or later calls such as
       // StopPlayingID would aim at nothing.
       EXPECT_EQ(msg.playingID, QueuedRecordTest::s_returned);
       // The OR is 0 only if all three are, so one check covers them.
       EXPECT_EQ(msg.custom[0] | msg.custom[1] | msg.custom[2], 0u);
       EXPECT_EQ(msg.pExternalSources, nullptr);
       // The record carries the event itself, not its ID: it was looked up when the call was made,
       // which is why an unloaded event can be refused at once.
       EXPECT_NE(msg.pEvent, nullptr);
     }},
    {"SetRTPCValue", [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetRTPCValue(5, 0.5f, 9)); },
     SndMsgType::SetRTPC, sizeof(SndMsgSetRTPC),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgSetRTPC>();
       EXPECT_EQ(msg.rtpcID, 5u);
       EXPECT_EQ(msg.value, 0.5f);
       EXPECT_EQ(msg.gameObj, 9u);
     }},
    {"SetRTPCValueByName",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetRTPCValue(u"Volume", 2.0f)); },
     SndMsgType::SetRTPC, sizeof(SndMsgSetRTPC),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgSetRTPC>();
       // The call was given u"Volume": wide or narrow, upper or lower case, a name has one ID.
       EXPECT_EQ(msg.rtpcID, SND::SoundEngine::GetIDFromString("volume"));
       // No game object was passed, and the default means all of them.
       EXPECT_EQ(msg.gameObj, kSndAllGameObjects);
     }},
    {"SetStateNone", [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetState("Music", "None")); },
     SndMsgType::SetState, sizeof(SndMsgSetState),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgSetState>();
       EXPECT_EQ(msg.groupID, SND::SoundEngine::GetIDFromString("music"));
       // SetState turns the state name "None" into 0 instead of the ID its letters would give.
       EXPECT_EQ(msg.stateID, 0u);
       EXPECT_EQ(msg.skipTransition, 0);
       EXPECT_EQ(msg.skipNotification, 0);
     }},
    {"SetStateInternal",
     [](QueuedCallsFixture&) {
       // The flags are true and false, so a record that swaps them fails the checks below.
       ExpectSuccess(SND::SoundEngine::SetStateInternal(3, 0x2CA33BDB, true, false));
     },
     SndMsgType::SetState, sizeof(SndMsgSetState),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgSetState>();
       EXPECT_EQ(msg.stateID, 0x2CA33BDBu); // as given: only SetState knows "none"
       EXPECT_EQ(msg.skipTransition, 1);
       EXPECT_EQ(msg.skipNotification, 0);
     }},
    {"SetSwitch", [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetSwitch(4, 6, 9)); },
     SndMsgType::SetSwitch, sizeof(SndMsgSetSwitch),
     [](const QueuedRecord& r) {
       // Object 9, group 4 and switch 6 are all plain integers, so only their differing values
       // reveal a wrong order.
       const auto msg = r.As<SndMsgSetSwitch>();
       EXPECT_EQ(msg.gameObj, 9u);
       EXPECT_EQ(msg.groupID, 4u);
       EXPECT_EQ(msg.switchID, 6u);
     }},
    {"PostTrigger", [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::PostTrigger("Hit", 9)); },
     SndMsgType::Trigger, sizeof(SndMsgTrigger),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgTrigger>();
       EXPECT_EQ(msg.triggerID, SND::SoundEngine::GetIDFromString("hit"));
       EXPECT_EQ(msg.gameObj, 9u);
     }},
    {"RegisterGameObj",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::RegisterGameObj(3, "name")); },
     SndMsgType::RegisterGameObj, sizeof(SndMsgRegisterGameObj),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgRegisterGameObj>().gameObj, 3u); }},
    {"UnregisterGameObj", [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::UnregisterGameObj(3)); },
     SndMsgType::UnregisterGameObj, sizeof(SndMsgGameObj),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgGameObj>().gameObj, 3u); }},
    {"UnregisterAllGameObj",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::UnregisterAllGameObj()); },
     SndMsgType::UnregisterGameObj, sizeof(SndMsgGameObj),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgGameObj>().gameObj, kSndAllGameObjects); }},
    {"SetPosition",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetPosition(3, Position(), 2)); },
     SndMsgType::SetPosition, sizeof(SndMsgSetPosition),
     [](const QueuedRecord& r) {
       // Spot checks: one coordinate of each vector is enough to catch a shifted copy, since the
       // values around it differ.
       const auto msg = r.As<SndMsgSetPosition>();
       EXPECT_EQ(msg.gameObj, 3u);
       EXPECT_EQ(msg.position.position.y, 2.0f);
       EXPECT_EQ(msg.position.orientation.z, 1.0f);
       EXPECT_EQ(msg.listenerIndex, 2u);
     }},
    {"SetPositionInternalOfObject0",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetPositionInternal(0, Position())); },
     SndMsgType::SetPosition, sizeof(SndMsgSetPosition),
     [](const QueuedRecord& r) {
       // The public SetPosition refuses object 0; the internal one must let it through and queue
       // it unchanged.
       EXPECT_EQ(r.As<SndMsgSetPosition>().gameObj, 0u);
       // With no listener passed, the record must say so explicitly; index 0 would mean a real
       // listener.
       EXPECT_EQ(r.As<SndMsgSetPosition>().listenerIndex, kSndNoListenerBinding);
     }},
    {"SetActiveListeners",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetActiveListeners(3, 0x5)); },
     SndMsgType::SetActiveListeners, sizeof(SndMsgSetActiveListeners),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgSetActiveListeners>().listenerMask, 0x5u); }},
    {"SetListenerPosition",
     [](QueuedCallsFixture&) {
       // Sets one element in each of the three vectors, at a different index each time, so
       // mixed-up vectors or indices cannot pass.
       SndListenerPosition position;
       position.front[2] = 1.0f;
       position.top[1] = 1.0f;
       position.position[0] = 7.0f;
       ExpectSuccess(SND::SoundEngine::SetListenerPosition(position, 1));
     },
     SndMsgType::ListenerPosition, sizeof(SndMsgListenerPosition),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgListenerPosition>();
       EXPECT_EQ(msg.listenerIndex, 1u);
       EXPECT_EQ(msg.front[2], 1.0f);
       EXPECT_EQ(msg.top[1], 1.0f);
       EXPECT_EQ(msg.position[0], 7.0f);
     }},
    {"SetListenerSpatializationWithVolumes",
     [](QueuedCallsFixture&) {
       SndGameSpeakerVolumes volumes;
       // Only entry 5 is set, which checks that the copy reaches that far into the array.
       volumes.volumes[5] = 0.25f;
       ExpectSuccess(SND::SoundEngine::SetListenerSpatialization(2, true, &volumes));
     },
     SndMsgType::ListenerSpatialization, sizeof(SndMsgListenerSpatialization),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgListenerSpatialization>();
       EXPECT_EQ(msg.listenerIndex, 2u);
       EXPECT_EQ(msg.spatialized, 1);
       // Tells the reader of the record whether the volumes mean anything. The next case passes
       // none and expects 0 here.
       EXPECT_EQ(msg.volumesGiven, 1);
       EXPECT_EQ(msg.volumes[5], 0.25f);
     }},
    {"SetListenerSpatializationWithoutVolumes",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetListenerSpatialization(2, false)); },
     SndMsgType::ListenerSpatialization, sizeof(SndMsgListenerSpatialization),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgListenerSpatialization>().volumesGiven, 0); }},
    {"SetGameObjectEnvironmentsValues",
     [](QueuedCallsFixture&) {
       // The second pair is the one checked below, so a copy that stops after the first fails.
       const SndEnvironmentValue values[] = {{11, 0.5f}, {12, 0.75f}};
       ExpectSuccess(SND::SoundEngine::SetGameObjectEnvironmentsValues(3, values, 2));
     },
     SndMsgType::GameObjEnvValues, sizeof(SndMsgGameObjEnvValues),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgGameObjEnvValues>();
       EXPECT_EQ(msg.count, 2u);
       EXPECT_EQ(msg.values[1].environmentID, 12u);
       EXPECT_EQ(msg.values[1].controlValue, 0.75f);
     }},
    {"SetGameObjectDryLevelValue",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetGameObjectDryLevelValue(3, 0.5f)); },
     SndMsgType::GameObjDryLevel, sizeof(SndMsgGameObjValue),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgGameObjValue>().value, 0.5f); }},
    {"SetEnvironmentVolume",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetEnvironmentVolume(7, 0.5f)); },
     SndMsgType::EnvironmentVolumes, sizeof(SndMsgEnvironmentVolumes),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgEnvironmentVolumes>();
       EXPECT_EQ(msg.environmentID, 7u);
       // The call takes a single volume, but the record holds one per entry; each of them must get
       // it.
       for (const float volume : msg.volumes) {
         EXPECT_EQ(volume, 0.5f);
       }
     }},
    {"BypassEnvironment",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::BypassEnvironment(7, true)); },
     SndMsgType::EnvironmentBypass, sizeof(SndMsgEnvironmentBypass),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgEnvironmentBypass>().bypass, 1); }},
    {"SetObjectObstructionAndOcclusion",
     [](QueuedCallsFixture&) {
       // Obstruction and occlusion are both floats side by side, so they get different values to
       // expose a swap.
       ExpectSuccess(SND::SoundEngine::SetObjectObstructionAndOcclusion(3, 1, 0.25f, 0.5f));
     },
     SndMsgType::ObstructionOcclusion, sizeof(SndMsgObstructionOcclusion),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgObstructionOcclusion>();
       EXPECT_EQ(msg.listenerIndex, 1u);
       EXPECT_EQ(msg.obstruction, 0.25f);
       EXPECT_EQ(msg.occlusion, 0.5f);
     }},
    {"ResetRTPCValue", [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::ResetRTPCValue(5, 3)); },
     SndMsgType::ResetRTPC, sizeof(SndMsgResetRTPC),
     [](const QueuedRecord& r) {
       EXPECT_EQ(r.As<SndMsgResetRTPC>().rtpcID, 5u);
       EXPECT_EQ(r.As<SndMsgResetRTPC>().gameObj, 3u);
     }},
    {"StopAllOfOneObject", [](QueuedCallsFixture&) { SND::SoundEngine::StopAll(3); }, SndMsgType::StopAll,
     sizeof(SndMsgGameObj), [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgGameObj>().gameObj, 3u); }},
    {"SetListenerPipeline",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetListenerPipeline(1, false, true)); },
     SndMsgType::ListenerPipeline, sizeof(SndMsgListenerPipeline),
     [](const QueuedRecord& r) {
       // Audio off and feedback on: two neighbouring flags with opposite values cannot be
       // exchanged unnoticed.
       EXPECT_EQ(r.As<SndMsgListenerPipeline>().audio, 0);
       EXPECT_EQ(r.As<SndMsgListenerPipeline>().feedback, 1);
     }},
    {"MotionPlayerListener", [](QueuedCallsFixture&) { SND::MotionEngine::SetPlayerListener(1, 2); },
     SndMsgType::MotionPlayerListener, sizeof(SndMsgMotionPlayerListener),
     [](const QueuedRecord& r) {
       EXPECT_EQ(r.As<SndMsgMotionPlayerListener>().player, 1);
       EXPECT_EQ(r.As<SndMsgMotionPlayerListener>().listener, 2);
     }},
    {"AddPlayerMotionDevice",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::MotionEngine::AddPlayerMotionDevice(1, 2, 3)); },
     SndMsgType::MotionDevice, sizeof(SndMsgMotionDevice),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgMotionDevice>();
       EXPECT_EQ(msg.companyID, 2);
       EXPECT_EQ(msg.deviceID, 3);
       // Adding and removing a device share one record type, and only this flag tells them apart;
       // the removal case expects 0.
       EXPECT_EQ(msg.add, 1);
     }},
    {"RemovePlayerMotionDevice",
     [](QueuedCallsFixture&) { SND::MotionEngine::RemovePlayerMotionDevice(1, 2, 3); },
     SndMsgType::MotionDevice, sizeof(SndMsgMotionDevice),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgMotionDevice>().add, 0); }},
    {"MotionPlayerVolume", [](QueuedCallsFixture&) { SND::MotionEngine::SetPlayerVolume(1, 0.5f); },
     SndMsgType::MotionPlayerVolume, sizeof(SndMsgMotionPlayerVolume),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgMotionPlayerVolume>().volume, 0.5f); }},
    {"StopPlayingID", [](QueuedCallsFixture&) { SND::SoundEngine::StopPlayingID(44, 300, SndCurve_SCurve); },
     SndMsgType::StopPlayingID, sizeof(SndMsgStopPlayingID),
     [](const QueuedRecord& r) {
       // The transition travels in milliseconds as given, and the curve as a plain integer, hence
       // the cast in the comparison below.
       const auto msg = r.As<SndMsgStopPlayingID>();
       EXPECT_EQ(msg.playingID, 44u);
       EXPECT_EQ(msg.transitionMs, 300u);
       EXPECT_EQ(msg.curve, static_cast<uint32_t>(SndCurve_SCurve));
     }},
    {"ExecuteActionOnEvent",
     [](QueuedCallsFixture&) {
       ExpectSuccess(
           SND::SoundEngine::ExecuteActionOnEvent(kEvent, SndActionOnEvent_Resume, 3, 20, SndCurve_Exp1));
     },
     SndMsgType::ExecuteActionOnEvent, sizeof(SndMsgExecuteActionOnEvent),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgExecuteActionOnEvent>();
       EXPECT_NE(msg.pEvent, nullptr);
       EXPECT_EQ(msg.gameObj, 3u);
       // The action is stored as a number, and Resume must arrive as 2. Reordering the enumeration
       // would change what the record says.
       EXPECT_EQ(msg.action, 2u);
       EXPECT_EQ(msg.transitionMs, 20u);
       EXPECT_EQ(msg.curve, static_cast<uint32_t>(SndCurve_Exp1));
     }},
    {"SetAttenuationScalingFactor",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetAttenuationScalingFactor(3, 2.0f)); },
     SndMsgType::AttenuationScaling, sizeof(SndMsgGameObjValue),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgGameObjValue>().value, 2.0f); }},
    {"SetMultiplePositions",
     [](QueuedCallsFixture&) {
       // Two positions are the smallest case in which the second has to be found behind the first.
       const SndSoundPosition positions[2] = {Position(), Position()};
       ExpectSuccess(SND::SoundEngine::SetMultiplePositions(3, positions, 2, MultiPositionType_MultiSources));
     },
     SndMsgType::MultiplePositions, SndMsgMultiplePositions::SizeFor(2),
     [](const QueuedRecord& r) {
       // This record has a variable length: the positions follow the fixed part, for SizeFor(2)
       // bytes in all. It is read in place, because a copy of the struct alone would leave them
       // behind. The pointer is good only as long as r is.
       const auto* msg = reinterpret_cast<const SndMsgMultiplePositions*>(r.bytes.data());
       EXPECT_EQ(msg->count, 2);
       EXPECT_EQ(msg->positionType, MultiPositionType_MultiSources);
       // Reads the second position, so both the start of the tail and the step between its
       // elements must be right.
       EXPECT_EQ(msg->Positions()[1].position.z, 3.0f);
     }},
    {"SetListenerScalingFactor",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetListenerScalingFactor(1, 1.5f)); },
     SndMsgType::ListenerScaling, sizeof(SndMsgListenerScaling),
     [](const QueuedRecord& r) { EXPECT_EQ(r.As<SndMsgListenerScaling>().factor, 1.5f); }},
    {"SeekOnEventMilliseconds",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SeekOnEvent(kEvent, 3, int32_t{250}, true)); },
     SndMsgType::SeekOnEvent, sizeof(SndMsgSeekOnEvent),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgSeekOnEvent>();
       // Seeking by time and by fraction share one record type and one position field; percent
       // says which of the two it holds. Here it is 250 ms as an integer.
       EXPECT_EQ(msg.position, 250u);
       EXPECT_EQ(msg.percent, 0);
       EXPECT_EQ(msg.snapToMarker, 1);
     }},
    {"SeekOnEventFraction",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SeekOnEvent(kEvent, 3, 0.25f)); },
     SndMsgType::SeekOnEvent, sizeof(SndMsgSeekOnEvent),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgSeekOnEvent>();
       float fraction = 0.0f;
       // The field is an integer that carries the bits of a float. Copying the bytes recovers
       // 0.25, whereas a conversion would turn the bit pattern into some large number.
       std::memcpy(&fraction, &msg.position, sizeof fraction);
       EXPECT_EQ(fraction, 0.25f);
       EXPECT_EQ(msg.percent, 1);
       EXPECT_EQ(msg.snapToMarker, 0);
     }},
    {"PlaySourcePlugin",
     [](QueuedCallsFixture&) { QueuedRecordTest::s_returned = SND::SoundEngine::PlaySourcePlugin(7, 8, 3); },
     SndMsgType::SourcePlugin, sizeof(SndMsgSourcePlugin),
     [](const QueuedRecord& r) {
       const auto msg = r.As<SndMsgSourcePlugin>();
       EXPECT_NE(msg.playingID, 0u);
       EXPECT_EQ(msg.playingID, QueuedRecordTest::s_returned);
       EXPECT_EQ(msg.pluginID, 7u);
       EXPECT_EQ(msg.companyID, 8u);
       EXPECT_EQ(msg.gameObj, 3u);
       // 0 starts the plug-in and 1 stops it; the stop case below uses the same record type.
       EXPECT_EQ(msg.operation, 0u);
     }},
    {"StopSourcePlugin",
     [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::StopSourcePlugin(7, 8, 55)); },
     SndMsgType::SourcePlugin, sizeof(SndMsgSourcePlugin),
     [](const QueuedRecord& r) {
       // The playing ID is the caller's own here, since a stop names the instance it is meant for
       // and gets no new ID.
       EXPECT_EQ(r.As<SndMsgSourcePlugin>().playingID, 55u);
       EXPECT_EQ(r.As<SndMsgSourcePlugin>().operation, 1u);
     }},
    {"SetEffect", [](QueuedCallsFixture&) { ExpectSuccess(SND::SoundEngine::SetEffect(20, 2, 30)); },
     SndMsgType::SetEffect, sizeof(SndMsgSetEffect),
     [](const QueuedRecord& r) {
       // Node 20, slot 2 and effect 30 differ, so each can be recognised in its field.
       EXPECT_EQ(r.As<SndMsgSetEffect>().nodeID, 20u);
       EXPECT_EQ(r.As<SndMsgSetEffect>().slot, 2u);
       EXPECT_EQ(r.As<SndMsgSetEffect>().effectID, 30u);
     }},
};

INSTANTIATE_TEST_SUITE_P(GoodCalls, QueuedRecordTest, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                           return std::string(info.param.name);
                         });

// Stopping everything also closes the frame, so the audio thread can act on it without a
// RenderAudio call. Stopping a single object leaves one record and an open frame, as the
// StopAllOfOneObject case shows.
TEST_F(QueuedCallsFixture, StopAllOfEveryObjectClosesTheFrame) {
  SND::SoundEngine::StopAll();
  const std::vector<QueuedRecord> records = QueuedRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Type(), SndMsgType::StopAll);
  EXPECT_EQ(records[0].As<SndMsgGameObj>().gameObj, kSndAllGameObjects);
  EXPECT_EQ(records[1].Type(), SndMsgType::EndOfFrame);
}

// A frame end is queued only behind other records, so repeated RenderAudio calls with nothing to
// do cannot fill the queue.
TEST_F(QueuedCallsFixture, RenderAudioClosesOnlyAFrameWithRecords) {
  EXPECT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  EXPECT_TRUE(QueuedRecords().empty());
  ASSERT_EQ(SND::SoundEngine::RegisterGameObj(3), SND_Success);
  EXPECT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  const std::vector<QueuedRecord> records = QueuedRecords();
  // The registration and the frame end behind it. The earlier call with an empty queue must not
  // have left one of its own.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].Type(), SndMsgType::EndOfFrame);
}

// A queued record points at its event, so it must keep the event alive until it is consumed or
// thrown away. Three kinds of record do so, and each takes one reference.
TEST_F(QueuedCallsFixture, QueuedEventsHoldAReferenceUntilTheRecordGoes) {
  // The starting count is measured, not assumed, because more than the fixture may hold the event.
  const uint32_t before = event->RefCount();
  EXPECT_EQ(SND::SoundEngine::PostEvent("nothing", 3), 0u); // not loaded: nothing held
  EXPECT_EQ(event->RefCount(), before);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, 3), 0u);
  ASSERT_EQ(SND::SoundEngine::ExecuteActionOnEvent(kEvent, SndActionOnEvent_Stop), SND_Success);
  ASSERT_EQ(SND::SoundEngine::SeekOnEvent(kEvent, 3, int32_t{0}), SND_Success);
  // One reference each for the post, the action and the seek. The failed post above adds none, or
  // the event could never go.
  EXPECT_EQ(event->RefCount(), before + 3);
  // Shut-down gives back what the queued records hold.
  event->Release();
  // The reference is already given back, so TearDown must not release it again.
  event = nullptr;
  // The audio thread is stopped and never consumed the three records, so shut-down has to drop
  // them and release their references.
  SND::SoundEngine::Term();
  ExpectNothingLeft();
}

// Every operation that needs a manager, while the engine is down.
struct DownCase {
  const char* name;
  // The calls return playing IDs, result codes or a speaker configuration. A 64-bit signed integer
  // holds them all, so one table serves for every kind.
  std::function<int64_t()> call;
  // What a caller sees with no engine: 0 where an ID or a configuration is returned, SND_Fail
  // where a result is, and 0 from Void where nothing is.
  int64_t expected;
};

// Cases print as their names.
void PrintTo(const DownCase& c, std::ostream* os) {
  *os << c.name;
}

// Built on the plain fixture, not on the one for queued calls, because the engine must still be
// down when the test begins.
class EngineDownTest : public SoundEngineFixture, public ::testing::WithParamInterface<DownCase> {};

// Runs each call twice, since the two states differ: before Init the managers were never made,
// after Term they have come and gone. A pointer left behind by Term would show only in the second
// run.
TEST_P(EngineDownTest, BeforeInitAndAfterTermFailsWithoutTouchingAManager) {
  // The message names the phase, as both checks otherwise read the same in a failure.
  EXPECT_EQ(GetParam().call(), GetParam().expected) << "before Init";
  StartOrFail();
  SND::SoundEngine::Term();
  EXPECT_EQ(GetParam().call(), GetParam().expected) << "after Term";
  ExpectNothingLeft();
}

// Gives calls without a result the shape of the table. The 0 says only that the call came back,
// which is all that can be checked of them.
int64_t Void(const std::function<void()>& call) {
  call();
  return 0;
}

// The braces in int64_t{...} reject a narrowing conversion at compile time, so no result can lose
// bits on its way into the table. The arguments are otherwise usable; where one is null, as for
// the external handlers, the answer must still be the one for an engine that is down.
const DownCase kDown[] = {
    {"PostEvent", [] { return int64_t{SND::SoundEngine::PostEvent(kEvent, 3)}; }, 0},
    {"PostEventByName", [] { return int64_t{SND::SoundEngine::PostEvent(u"Play", 3)}; }, 0},
    {"PlaySourcePlugin", [] { return int64_t{SND::SoundEngine::PlaySourcePlugin(1, 2, 3)}; }, 0},
    {"OpenSequence", [] { return int64_t{SND::SoundEngine::DynamicSequence::Open(3)}; }, 0},
    {"ResolveDialogueEvent",
     [] {
       // The array is valid and matches its count, so the 0 comes from the missing engine and not
       // from the arguments.
       const SndUniqueID arguments[1] = {1};
       return int64_t{SND::SoundEngine::DynamicDialogue::ResolveDialogueEvent(9, arguments, 1)};
     },
     0},
    {"SpeakerConfiguration", [] { return int64_t{SND::SoundEngine::GetSpeakerConfiguration()}; }, 0},
    {"RenderAudio", [] { return int64_t{SND::SoundEngine::RenderAudio()}; }, SND_Fail},
    {"RegisterGameObj", [] { return int64_t{SND::SoundEngine::RegisterGameObj(3)}; }, SND_Fail},
    {"SetRTPCValue", [] { return int64_t{SND::SoundEngine::SetRTPCValue("Volume", 1.0f)}; }, SND_Fail},
    {"SetState", [] { return int64_t{SND::SoundEngine::SetState(1, 2)}; }, SND_Fail},
    {"SetMultiplePositions",
     [] {
       // The same form of call, a valid array with a count of 1, passes argument checks in a
       // running engine.
       const SndSoundPosition positions[1] = {Position()};
       return int64_t{SND::SoundEngine::SetMultiplePositions(3, positions, 1)};
     },
     SND_Fail},
    {"ExecuteActionOnEvent",
     [] { return int64_t{SND::SoundEngine::ExecuteActionOnEvent(kEvent, SndActionOnEvent_Stop)}; }, SND_Fail},
    {"SequencePlay", [] { return int64_t{SND::SoundEngine::DynamicSequence::Play(1)}; }, SND_Fail},
    {"SequenceClose", [] { return int64_t{SND::SoundEngine::DynamicSequence::Close(1)}; }, SND_Fail},
    {"PlayPosition",
     [] {
       // A valid place for the answer, because a null one is refused with SND_InvalidParameter and
       // would hide the case meant here.
       int32_t position = 5;
       return int64_t{SND::SoundEngine::GetSourcePlayPosition(1, &position)};
     },
     SND_Fail},
    {"LoadBankByName",
     [] {
       // Needed only to satisfy the signature; what it holds after the failure is not checked.
       SndUniqueID id = 0;
       return int64_t{SND::SoundEngine::LoadBank("Init.bnk", kSndInvalidPoolId, id)};
     },
     SND_Fail},
    {"LoadBankById", [] { return int64_t{SND::SoundEngine::LoadBank(SndUniqueID{7}, kSndInvalidPoolId)}; },
     SND_Fail},
    {"LoadBankWithCallback",
     [] {
       // The asynchronous form must fail in its return value too: with no bank thread there is
       // nobody to report through the callback.
       return int64_t{SND::SoundEngine::LoadBank(
           SndUniqueID{7}, [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) {}, nullptr, kSndInvalidPoolId)};
     },
     SND_Fail},
    {"UnloadBank", [] { return int64_t{SND::SoundEngine::UnloadBank(u"Init")}; }, SND_Fail},
    {"PrepareEvent",
     [] {
       // Two IDs and a count of 2, so the call gets past the check that refuses an empty list.
       const SndUniqueID ids[2] = {1, 2};
       return int64_t{SND::SoundEngine::PrepareEvent(Preparation_Load, ids, 2)};
     },
     SND_Fail},
    {"ClearPreparedEvents", [] { return int64_t{SND::SoundEngine::ClearPreparedEvents()}; }, SND_Fail},
    {"ClearBanks", [] { return int64_t{SND::SoundEngine::ClearBanks()}; }, SND_Fail},
    {"BankLoadIOSettings", [] { return int64_t{SND::SoundEngine::SetBankLoadIOSettings(1.0f, 10)}; },
     SND_Fail},
    {"AddExternalStateHandler", [] { return int64_t{SND::SoundEngine::AddExternalStateHandler(nullptr)}; },
     SND_Fail},
    {"AddExternalBankHandler", [] { return int64_t{SND::SoundEngine::AddExternalBankHandler(nullptr)}; },
     SND_Fail},
    {"RegisterCodec",
     [] {
       // Both factories are given, although they return null, so that a missing function cannot be
       // the reason for the refusal.
       return int64_t{SND::SoundEngine::RegisterCodec(
           0, 4, [](CSndPlaybackInstance*) -> ISndSoftwareCodec* { return nullptr; },
           [](CSndPlaybackInstance*) -> ISndSoftwareCodec* { return nullptr; })};
     },
     SND_Fail},
    {"AddPlayerMotionDevice", [] { return int64_t{SND::MotionEngine::AddPlayerMotionDevice(0, 1, 2)}; },
     SND_Fail},
    {"StopAll", [] { return Void([] { SND::SoundEngine::StopAll(); }); }, 0},
    {"StopPlayingID", [] { return Void([] { SND::SoundEngine::StopPlayingID(1); }); }, 0},
    {"CancelEventCallback", [] { return Void([] { SND::SoundEngine::CancelEventCallback(1); }); }, 0},
    {"CancelEventCallbackCookie",
     [] { return Void([] { SND::SoundEngine::CancelEventCallbackCookie(nullptr); }); }, 0},
    {"CancelBankCallbackCookie",
     [] { return Void([] { SND::SoundEngine::CancelBankCallbackCookie(nullptr); }); }, 0},
    {"AddBehavioralExtension",
     [] { return Void([] { SND::SoundEngine::AddBehavioralExtension([](bool) {}); }); }, 0},
    {"MotionVolume", [] { return Void([] { SND::MotionEngine::SetPlayerVolume(0, 1.0f); }); }, 0},
};

// As in the other tables, the case name ends the test name, so a failure points straight at the
// operation.
INSTANTIATE_TEST_SUITE_P(Operations, EngineDownTest, ::testing::ValuesIn(kDown),
                         [](const ::testing::TestParamInfo<DownCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
