// A break action heard: aimed at a node above a looping sound (an actor-mixer, a
// random/sequence, switch or layer container read from the bank writer's items), it
// reaches the sound through the real nodes, and the sound plays its current pass to
// its end and no further, through the real upper renderer and lower engine, caught by
// the capture sink sample by sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HierarchyHeardSupport.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"
#include "sound/hierarchy/nodes/CSndActorMixer.h"
#include "sound/hierarchy/nodes/CSndSound.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

using quill::test::HierarchyHeardTest;
using quill::tools::SndBankItemDesc;

constexpr uint32_t kFrames = 1024;
constexpr SndUniqueID kSound = 61;
constexpr SndUniqueID kAbove = 600;
constexpr uint32_t kPass = 3000; // frames of the looping sound's media
constexpr float kLevel = 0.25f;
constexpr uint32_t kBreakAction = 0x90010; // the target, for every game object

enum class Above { ActorMixer, RandomSequence, SwitchContainer, LayerContainer };

struct BreakCase {
  const char* name;
  Above above;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << c.name;
}

class BreakHeardTest : public HierarchyHeardTest, public ::testing::WithParamInterface<BreakCase> {
protected:
  void SetUp() override {
    HierarchyHeardTest::SetUp();
    object = Register(1);
    ::tools::SampleMedia media;
    media.channels = 2;
    media.rate = 48000;
    media.samples.assign(size_t{kPass} * 2, static_cast<int16_t>(kLevel * 32768.0f));
    media_ = ::tools::WritePcmMedia(media);
  }

  void ReleaseNodes() override {
    if (action != nullptr) {
      action->Release();
    }
    if (above != nullptr) {
      above->RemoveAllChildren();
      above->Release();
    }
    if (sound != nullptr) {
      sound->Release();
    }
  }

  // The node above the sound, of the case's class, read from its item.
  SNDRESULT MakeAbove(Above kind) {
    SndBankItemDesc item;
    switch (kind) {
    case Above::ActorMixer:
      above = CSndActorMixer::Create(kAbove);
      item = quill::tools::ActorMixerItem(kAbove, {}, false, {kSound});
      return static_cast<CSndActorMixer*>(above)->ReadFromBank(item.body.data(), Size(item), false, false);
    case Above::RandomSequence: {
      quill::tools::SndRandomSequenceDesc desc;
      desc.children = {kSound};
      desc.playlist = {{kSound, 50}};
      above = CSndRandomSequenceContainer::Create(kAbove, 0);
      item = quill::tools::RandomSequenceItem(kAbove, desc);
      return static_cast<CSndRandomSequenceContainer*>(above)->ReadFromBank(item.body.data(), Size(item),
                                                                            false, false);
    }
    case Above::SwitchContainer: {
      // The request is held: the break must let it go with the sound.
      quill::tools::SndSwitchContainerDesc desc;
      desc.groupID = 0x7100;
      desc.defaultSwitch = 1;
      desc.continuousValidation = true;
      desc.children = {kSound};
      desc.packages = {{1, {kSound}}};
      above = CSndSwitchContainer::Create(kAbove);
      item = quill::tools::SwitchContainerItem(kAbove, desc);
      return static_cast<CSndSwitchContainer*>(above)->ReadFromBank(item.body.data(), Size(item), false,
                                                                    false);
    }
    case Above::LayerContainer: {
      quill::tools::SndLayerContainerDesc desc;
      desc.children = {kSound};
      above = CSndLayerContainer::Create(kAbove);
      item = quill::tools::LayerContainerItem(kAbove, desc);
      return static_cast<CSndLayerContainer*>(above)->ReadFromBank(item.body.data(), Size(item), false,
                                                                   false);
    }
    }
    return SND_Fail;
  }

  // A sound that loops without end over its DC media.
  void MakeSound() {
    quill::tools::SndSoundDesc desc;
    desc.loopCount = 0;
    const SndBankItemDesc item = quill::tools::SoundItem(kSound, desc);
    sound = CSndSound::Create(kSound);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->ReadFromBank(item.body.data(), Size(item), false, false), SND_Success);
    sound->GetSource().SetSourceFromMemory(1, media_.data(), kSound, kSound, 0,
                                           static_cast<uint32_t>(media_.size()),
                                           kSndSourceLocationMedia << kSndSourceLocationShift);
  }

  // The break the bank writer's action item describes, carried out as the audio manager
  // carries it out.
  SNDRESULT Break(SndUniqueID target) {
    const SndBankItemDesc item =
        quill::tools::ActionRecordItem(800, kBreakAction, quill::tools::SndActionDesc{target, 0, 0, 0, {}});
    action = CSndAction::Create(kBreakAction, 800);
    EXPECT_NE(action, nullptr);
    EXPECT_EQ(action->ReadFromBank(item.body.data(), Size(item)), SND_Success);
    SndPendingAction record;
    record.pAction = action;
    return action->Execute(record);
  }

  SNDRESULT Play(CSndParameterNodeBase& node) {
    SndPlaybackParams params;
    params.gameObj = object;
    params.playingID = 7;
    params.firstPlay = true;
    return node.Play(params);
  }

  // The left channel of everything heard, silences as zeros.
  std::vector<float> Heard() const {
    std::vector<float> left;
    for (const quill::test::SndCapturedBlock& block : capture.Blocks()) {
      if (block.silence) {
        left.insert(left.end(), block.frames, 0.0f);
        continue;
      }
      for (uint32_t i = 0; i < block.frames; ++i) {
        left.push_back(block.samples[2 * i]);
      }
    }
    return left;
  }

  static uint32_t Size(const SndBankItemDesc& item) { return static_cast<uint32_t>(item.body.size()); }

  CSndRegisteredObj* object = nullptr;
  CSndSound* sound = nullptr;
  CSndParentNode* above = nullptr;
  CSndAction* action = nullptr;

private:
  std::vector<uint8_t> media_;
};

// The sound loops from the first frame; the break comes after four buffers, inside its
// second pass, which is heard to its last frame and followed by silence.
TEST_P(BreakHeardTest, TheLoopingSoundBelowPlaysItsPassToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(MakeSound());
  ASSERT_EQ(MakeAbove(GetParam().above), SND_Success);
  ASSERT_EQ(sound->GetParentNode(), above);
  const bool playable = GetParam().above != Above::ActorMixer;
  ASSERT_EQ(Play(playable ? static_cast<CSndParameterNodeBase&>(*above) : *sound), SND_Success);
  for (int i = 0; i < 4; ++i) {
    Wake();
  }
  EXPECT_EQ(Break(kAbove), SND_Success);
  for (int i = 0; i < 5; ++i) {
    Wake();
  }
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 9u * kFrames);
  for (size_t i = 0; i < heard.size(); ++i) {
    const float ramp = i < kFrames ? static_cast<float>(i) / kFrames : 1.0f;
    ASSERT_EQ(heard[i], i < 2 * kPass ? kLevel * ramp : 0.0f) << "frame " << i;
  }
  EXPECT_EQ(upper->GetNumActive(), 0u) << "the instance ended with its pass";
  if (auto* const switches = dynamic_cast<CSndSwitchContainer*>(above)) {
    EXPECT_EQ(switches->GetNumActiveRequests(), 0u) << "the break let the held request go";
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, BreakHeardTest,
                         ::testing::Values(BreakCase{"ActorMixer", Above::ActorMixer},
                                           BreakCase{"RandomSequenceContainer", Above::RandomSequence},
                                           BreakCase{"SwitchContainer", Above::SwitchContainer},
                                           BreakCase{"LayerContainer", Above::LayerContainer}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
