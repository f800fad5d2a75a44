// Motion through the lower engine: a motion voice's data and an ordinary voice's audio
// mixed for the motion devices of the players whose listeners it reaches, handed to a
// device that records what it gets, buffer by buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "LowerEngineFixture.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/math/SndMath.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/feedback/CSndFeedbackDeviceMgr.h"
#include "sound/pipeline/listeners/CSndListener.h"

namespace {

using quill::test::kSound;

constexpr uint16_t kCompany = 9;
constexpr uint16_t kDevice = 4;
constexpr uint32_t kMotionFrames = 8; // per buffer at 48 kHz

// What the recording device was handed: each mix as its channels one after another.
struct Received {
  std::vector<std::vector<float>> motion;
  std::vector<std::vector<float>> audio;
  std::vector<std::pair<uint8_t, float>> playerVolumes; // {the device's player, volume}
  int buffers = 0;
};
Received s_received;
uint32_t s_deviceMask = 0x4;

std::vector<float> Samples(const SndAudioBuffer& buffer) {
  std::vector<float> out;
  for (uint32_t c = 0; c < buffer.NumChannels(); ++c) {
    out.insert(out.end(), buffer.Channel(c), buffer.Channel(c) + buffer.validFrames);
  }
  return out;
}

class RecordingDevice final : public SND::ISndFeedbackDevice {
public:
  SNDRESULT Init(SND::ISndPluginMemAlloc*, void*, uint8_t player, uint32_t) override {
    m_player = player;
    return SND_Success;
  }
  void SetPlayerVolume(float volume) override { s_received.playerVolumes.emplace_back(m_player, volume); }
  void Term(SND::ISndPluginMemAlloc* allocator) override {
    this->~RecordingDevice();
    allocator->Free(this);
  }
  void ConsumeAudio(const SndAudioBuffer& buffer) override { s_received.audio.push_back(Samples(buffer)); }
  void ConsumeMotion(const SndAudioBuffer& buffer) override { s_received.motion.push_back(Samples(buffer)); }
  void EndOfBuffer() override { ++s_received.buffers; }
  uint32_t GetChannelMask() override { return s_deviceMask; }

  static SND::ISndFeedbackDevice* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(RecordingDevice));
    return memory != nullptr ? new (memory) RecordingDevice() : nullptr;
  }

private:
  uint8_t m_player = 0;
};

// Stereo DC media at the motion rate: 0.5 on the left, 0.25 on the right.
std::vector<uint8_t> StereoMotionMedia(uint32_t frames) {
  ::tools::SampleMedia media;
  media.channels = 2;
  media.rate = 375;
  for (uint32_t i = 0; i < frames; ++i) {
    media.samples.push_back(16384);
    media.samples.push_back(8192);
  }
  return ::tools::WritePcmMedia(media);
}

class MotionMix : public quill::test::LowerEngineFixture {
protected:
  void SetUp() override {
    LowerEngineFixture::SetUp();
    s_received = Received{};
    s_deviceMask = 0x4;
    ASSERT_EQ(Start(), SND_Success);
    CSndEffectsMgr::RegisterMotionDevice(kCompany, kDevice, &RecordingDevice::Create);
    CSndListener::SetListenerPipeline(0, true, true);
  }

  void TearDown() override {
    for (uint32_t i = 0; i < CSndListener::kNumListeners; ++i) {
      CSndListener::SetListenerPipeline(i, true, false);
    }
    LowerEngineFixture::TearDown();
  }

  CSndFeedbackDeviceMgr& AddDevice(uint8_t player) {
    EXPECT_EQ(CSndLEngine::Get().AddMotionDevice(player, kCompany, kDevice, 0), SND_Success);
    return *CSndLEngine::Get().GetFeedbackDeviceMgr();
  }

  // A motion voice of the stereo media, for `gameObj` (none: listener 0 alone).
  void PlayMotion(uint32_t frames, CSndRegisteredObj* gameObj = nullptr) {
    UseMedia(StereoMotionMedia(frames));
    quill::tools::SndTestSound* const sound = Sound(kSound);
    SndPlaybackParams params = Request();
    params.motionInstance = true;
    params.gameObj = gameObj;
    ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
  }
};

struct DeviceCase {
  const char* name;
  uint32_t deviceMask;
};

class MotionVoice : public MotionMix, public ::testing::WithParamInterface<DeviceCase> {};

// 20 frames of motion: the first buffer's 8 ramp in from silence (gain i / 8), the next 8
// play at unit gain, the last 4 then silence to the end of the third buffer's mix. A
// mono device takes each channel at the power sum of its speaker gains (1 each: the
// left and right add up); a stereo device takes each on its own side.
std::vector<float> ExpectedMotion(uint32_t deviceMask, uint32_t buffer) {
  const uint32_t channels = deviceMask == 0x3 ? 2 : 1;
  std::vector<float> out(size_t{channels} * kMotionFrames, 0.0f);
  for (uint32_t i = 0; i < kMotionFrames; ++i) {
    if (buffer * kMotionFrames + i >= 20) {
      continue;
    }
    const float gain = buffer == 0 ? static_cast<float>(i) * 0.125f : 1.0f;
    if (channels == 1) {
      out[i] = 0.5f * gain + 0.25f * gain;
    } else {
      out[i] = 0.5f * gain;
      out[kMotionFrames + i] = 0.25f * gain;
    }
  }
  return out;
}

TEST_P(MotionVoice, MixesEightFramesABufferIntoTheDevicesLayout) {
  s_deviceMask = GetParam().deviceMask;
  AddDevice(0);
  PlayMotion(20);
  for (int i = 0; i < 4; ++i) {
    Wake();
  }
  EXPECT_EQ(s_received.buffers, 4);
  ASSERT_EQ(s_received.motion.size(), 3u) << "nothing once the voice ended";
  for (uint32_t b = 0; b < 3; ++b) {
    EXPECT_EQ(s_received.motion[b], ExpectedMotion(GetParam().deviceMask, b)) << "buffer " << b;
  }
  EXPECT_TRUE(s_received.audio.empty());
  EXPECT_TRUE(capture.Buffers().empty()) << "motion never reaches the speakers";
}

INSTANTIATE_TEST_SUITE_P(Layouts, MotionVoice,
                         ::testing::Values(DeviceCase{"MonoDevice", 0x4}, DeviceCase{"StereoDevice", 0x3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotionMix, EachPlayerOfTheListenerGetsItsOwnMix) {
  CSndFeedbackDeviceMgr& devices = AddDevice(0);
  AddDevice(2);
  EXPECT_EQ(devices.SetPlayerListener(2, 0), SND_Success);
  PlayMotion(20);
  Wake();
  ASSERT_EQ(s_received.motion.size(), 2u);
  EXPECT_EQ(s_received.motion[0], ExpectedMotion(0x4, 0));
  EXPECT_EQ(s_received.motion[1], ExpectedMotion(0x4, 0));
}

// A player's volume goes to that player's devices alone, for them to make their level
// of; the mixes they are handed keep the voices' levels.
TEST_F(MotionMix, APlayersVolumeReachesOnlyThatPlayersDevices) {
  CSndFeedbackDeviceMgr& devices = AddDevice(0);
  AddDevice(2);
  EXPECT_EQ(devices.SetPlayerListener(2, 0), SND_Success);
  CSndLEngine::Get().SetPlayerVolume(2, 0.5f);
  CSndLEngine::Get().SetPlayerVolume(4, 0.25f); // no such player: nothing
  EXPECT_EQ(devices.SetPlayerVolume(4, 0.25f), SND_InvalidParameter);
  CSndLEngine::Get().SetPlayerVolume(1, 0.75f); // no device: nothing
  using Volumes = std::vector<std::pair<uint8_t, float>>;
  EXPECT_EQ(s_received.playerVolumes, (Volumes{{2, 0.5f}}));
  PlayMotion(20);
  Wake();
  ASSERT_EQ(s_received.motion.size(), 2u);
  EXPECT_EQ(s_received.motion[0], ExpectedMotion(0x4, 0));
  EXPECT_EQ(s_received.motion[1], ExpectedMotion(0x4, 0));
}

TEST_F(MotionMix, WithoutADeviceAMotionVoiceMixesNothing) {
  PlayMotion(20);
  Wake();
  EXPECT_EQ(CSndLEngine::Get().GetFeedbackDeviceMgr(), nullptr);
  AddDevice(0);
  // The device is there from the next buffer on: the voice goes on from its 9th frame.
  Wake();
  ASSERT_EQ(s_received.motion.size(), 1u);
  EXPECT_EQ(s_received.motion[0].size(), kMotionFrames);
}

// The voice's motion listeners are its game object's active listeners; a player's
// devices get it when the player's listener is among them and feeds motion.
struct ListenerCase {
  const char* name;
  uint32_t objectListeners;
  uint8_t playerListener;
  uint32_t motionListener; // the listener set to feed motion
  bool heard;
};

class MotionListeners : public MotionMix, public ::testing::WithParamInterface<ListenerCase> {};

TEST_P(MotionListeners, AreTheGameObjectsActiveListeners) {
  const ListenerCase& c = GetParam();
  CSndListener::SetListenerPipeline(0, true, false);
  CSndListener::SetListenerPipeline(c.motionListener, true, true);
  CSndFeedbackDeviceMgr& devices = AddDevice(1);
  EXPECT_EQ(devices.SetPlayerListener(1, c.playerListener), SND_Success);
  CSndRegisteredObj* const object = Register(5);
  ASSERT_NE(object, nullptr);
  object->SetActiveListeners(c.objectListeners);
  PlayMotion(20, object);
  Wake();
  Wake();
  EXPECT_EQ(s_received.buffers, 2);
  if (c.heard) {
    ASSERT_EQ(s_received.motion.size(), 2u);
    EXPECT_EQ(s_received.motion[1], ExpectedMotion(0x4, 1));
  } else {
    EXPECT_TRUE(s_received.motion.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, MotionListeners,
                         ::testing::Values(ListenerCase{"PlayersListenerActive", 0x6, 2, 2, true},
                                           ListenerCase{"PlayersListenerNotActive", 0x1, 2, 2, false},
                                           ListenerCase{"PlayersListenerFeedsNoMotion", 0x6, 2, 1, false},
                                           ListenerCase{"NoActiveListener", 0x0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device whose layout has none of the six speakers the mixes carry: no mix can be made
// for it. Refused when added, whether or not a motion voice has made its bus's mixes yet;
// taken, it left every bus without mixes for anyone, and the other players' devices got
// nothing.
class NoLayoutDevice final : public SND::ISndFeedbackDevice {
public:
  SNDRESULT Init(SND::ISndPluginMemAlloc*, void*, uint8_t, uint32_t) override { return SND_Success; }
  void Term(SND::ISndPluginMemAlloc* allocator) override {
    this->~NoLayoutDevice();
    allocator->Free(this);
  }
  uint32_t GetChannelMask() override { return s_noLayoutMask; }
  static SND::ISndFeedbackDevice* Create(SND::ISndPluginMemAlloc* allocator) {
    void* const memory = allocator->Malloc(sizeof(NoLayoutDevice));
    return memory != nullptr ? new (memory) NoLayoutDevice() : nullptr;
  }
  static inline uint32_t s_noLayoutMask = 0;
};

struct NoLayoutCase {
  const char* name;
  uint32_t mask;
  bool afterAVoice; // a motion voice has made the bus's mixes before the device comes
};

class MotionDeviceWithoutLayout : public MotionMix, public ::testing::WithParamInterface<NoLayoutCase> {};

TEST_P(MotionDeviceWithoutLayout, IsRefusedAndTheOthersPlayOn) {
  constexpr uint16_t kNoLayout = kDevice + 1;
  NoLayoutDevice::s_noLayoutMask = GetParam().mask;
  CSndEffectsMgr::RegisterMotionDevice(kCompany, kNoLayout, &NoLayoutDevice::Create);
  CSndFeedbackDeviceMgr& devices = AddDevice(0);
  if (GetParam().afterAVoice) {
    PlayMotion(40);
    Wake();
  }
  EXPECT_EQ(CSndLEngine::Get().AddMotionDevice(1, kCompany, kNoLayout, 0), SND_Fail);
  EXPECT_EQ(devices.GetNumDevices(1), 0u);
  EXPECT_EQ(devices.GetActivePlayers(), 0x1);
  if (!GetParam().afterAVoice) {
    PlayMotion(40);
    Wake();
  }
  Wake();
  ASSERT_EQ(s_received.motion.size(), 2u) << "player 0's device gets the voice";
  EXPECT_EQ(s_received.motion[0].size(), kMotionFrames);
  EXPECT_EQ(s_received.motion[1].size(), kMotionFrames);
}

INSTANTIATE_TEST_SUITE_P(Masks, MotionDeviceWithoutLayout,
                         ::testing::Values(NoLayoutCase{"NoChannelBeforeAVoice", 0x0, false},
                                           NoLayoutCase{"NoChannelAfterAVoice", 0x0, true},
                                           NoLayoutCase{"NoSpeakerBeforeAVoice", 0x40000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the game set for a player before the player's device came holds for it: a
// listener set before the first device of all (when the engine has no device manager
// yet), and a volume set before the device, with or without a manager, reach the device
// that comes later.
struct EarlySettingCase {
  const char* name;
  bool otherPlayerFirst; // a device of player 0 is added before the settings
};

class MotionSettingsBeforeTheDevice : public MotionMix,
                                      public ::testing::WithParamInterface<EarlySettingCase> {};

TEST_P(MotionSettingsBeforeTheDevice, HoldForTheDeviceAddedLater) {
  CSndListener::SetListenerPipeline(0, true, false);
  CSndListener::SetListenerPipeline(2, true, true);
  if (GetParam().otherPlayerFirst) {
    AddDevice(0);
  }
  CSndLEngine::Get().SetPlayerListener(1, 2);
  CSndLEngine::Get().SetPlayerVolume(1, 0.5f);
  CSndLEngine::Get().SetPlayerListener(4, 2); // no such player: nothing
  CSndLEngine::Get().SetPlayerVolume(4, 0.25f);
  CSndFeedbackDeviceMgr& devices = AddDevice(1);
  EXPECT_EQ(devices.GetPlayerListener(1), 2);
  using Volumes = std::vector<std::pair<uint8_t, float>>;
  EXPECT_EQ(s_received.playerVolumes, (Volumes{{1, 0.5f}}));
  CSndRegisteredObj* const object = Register(5);
  ASSERT_NE(object, nullptr);
  object->SetActiveListeners(0x4);
  PlayMotion(20, object);
  Wake();
  Wake();
  ASSERT_EQ(s_received.motion.size(), 2u) << "player 1 hears listener 2";
  EXPECT_EQ(s_received.motion[1], ExpectedMotion(0x4, 1));
}

INSTANTIATE_TEST_SUITE_P(Order, MotionSettingsBeforeTheDevice,
                         ::testing::Values(EarlySettingCase{"BeforeAnyDevice", false},
                                           EarlySettingCase{"AfterAnotherPlayersDevice", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An ordinary voice on a motion bus: stereo media of 0.5 left and 0.25 right, 3000
// frames at 48 kHz, sending its audio to motion with the motion low-pass `lpf`. The
// motion bus's volume becomes `busDb` just before wake `busWake` (0: before the play).
class AudioToMotion : public MotionMix {
protected:
  void PlayAudio(float lpf, float busDb = 0.0f, int busWake = 0) {
    constexpr SndUniqueID kMotionBus = 30;
    CSndFeedbackBus* const bus = CSndFeedbackBus::Create(kMotionBus);
    ASSERT_NE(bus, nullptr);
    made.push_back(bus);
    quill::tools::SndNodeBaseDesc desc;
    desc.feedback.busID = kMotionBus;
    desc.feedback.lpf.value = lpf;
    quill::tools::SndTestSound* const sound = quill::tools::SndTestSound::Create(kSound);
    made.insert(made.begin(), sound); // released before its motion bus
    ASSERT_EQ(Read(*sound, quill::tools::NodeBaseRecord(desc, true), false, true), SND_Success);
    ::tools::SampleMedia media;
    media.channels = 2;
    media.rate = 48000;
    for (uint32_t i = 0; i < 3000; ++i) {
      media.samples.push_back(16384);
      media.samples.push_back(8192);
    }
    UseMedia(::tools::WritePcmMedia(media));
    SndPlaybackParams params = Request();
    ASSERT_EQ(upper->Play(*sound, &source, params), SND_Success);
    for (int i = 0; i < 4; ++i) {
      if (i == busWake) {
        bus->SetBusVolume(busDb);
      }
      Wake();
    }
  }
};

// The mono device's audio mix of buffer `b`: the voice fades in over the first buffer
// (gain i / 1024), both channels at unit gain add up, silence after frame 3000.
std::vector<float> ExpectedAudio(uint32_t buffer) {
  std::vector<float> out(1024, 0.0f);
  for (uint32_t i = 0; i < 1024; ++i) {
    if (buffer * 1024 + i < 3000) {
      const float gain = buffer == 0 ? static_cast<float>(i) * (1.0f / 1024) : 1.0f;
      out[i] = 0.5f * gain + 0.25f * gain;
    }
  }
  return out;
}

TEST_F(AudioToMotion, IsMixedForTheDeviceWhileTheSpeakersStillHearIt) {
  AddDevice(0);
  PlayAudio(0.0f);
  ASSERT_EQ(s_received.audio.size(), 3u);
  for (uint32_t b = 0; b < 3; ++b) {
    EXPECT_EQ(s_received.audio[b], ExpectedAudio(b)) << "buffer " << b;
  }
  EXPECT_TRUE(s_received.motion.empty());
  const auto blocks = capture.Blocks();
  ASSERT_GE(blocks.size(), 2u);
  std::vector<float> heard(2048);
  for (uint32_t i = 0; i < 1024; ++i) {
    heard[2 * i] = 0.5f;
    heard[2 * i + 1] = 0.25f;
  }
  EXPECT_EQ(blocks[1].samples, heard);
}

TEST_F(AudioToMotion, WithALowPassTheDeviceGetsAFilteredCopyAndTheSpeakersTheVoice) {
  AddDevice(0);
  PlayAudio(60.0f);
  ASSERT_EQ(s_received.audio.size(), 3u);
  EXPECT_NE(s_received.audio[0], ExpectedAudio(0));
  // The filter passes the steady level once it settled.
  EXPECT_NEAR(s_received.audio[1].back(), 0.75f, 1e-3f);
  const auto blocks = capture.Blocks();
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].samples[0], 0.5f);
  EXPECT_EQ(blocks[1].samples[1], 0.25f);
}

// The motion bus's volume is applied as its mixes are mixed down for the device: a
// volume in place from the start scales every buffer; one set while the voice plays
// ramps across the next buffer from the old gain to the new, then holds.
struct BusVolumeCase {
  const char* name;
  int busWake;
};

class MotionBusVolume : public AudioToMotion, public ::testing::WithParamInterface<BusVolumeCase> {};

TEST_P(MotionBusVolume, ScalesTheAudioSentToTheDevice) {
  AddDevice(0);
  const int busWake = GetParam().busWake;
  PlayAudio(0.0f, -6.0f, busWake);
  ASSERT_EQ(s_received.audio.size(), 3u);
  const float gain = SndMath::dBToLin(-6.0f);
  for (uint32_t b = 0; b < 3; ++b) {
    std::vector<float> expected = ExpectedAudio(b);
    for (uint32_t i = 0; i < expected.size(); ++i) {
      if (static_cast<int>(b) < busWake) {
        continue; // unit gain
      }
      if (static_cast<int>(b) == busWake && busWake != 0) {
        const float step = (gain - 1.0f) * (1.0f / 1024);
        expected[i] *= 1.0f + step * static_cast<float>(i);
      } else {
        expected[i] *= gain;
      }
    }
    EXPECT_EQ(s_received.audio[b], expected) << "buffer " << b;
  }
  // The speakers hear the voice as before: the motion bus is not on its audio path.
  const auto blocks = capture.Blocks();
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].samples[0], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Changes, MotionBusVolume,
                         ::testing::Values(BusVolumeCase{"FromTheStart", 0},
                                           BusVolumeCase{"SetWhilePlaying", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioToMotion, WithoutADeviceNothingIsSent) {
  PlayAudio(0.0f);
  EXPECT_TRUE(s_received.audio.empty());
  EXPECT_EQ(CSndLEngine::Get().GetFeedbackDeviceMgr(), nullptr);
}

} // namespace
