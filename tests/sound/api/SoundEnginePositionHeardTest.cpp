// A game object's position heard through the whole engine, as SetPosition gives it with
// the listener it is bound to: a bank from the bank writer holds one positioned sound of
// looping mono DC on the master, the frames run from the test's thread, and the sides
// of the output are read from the capture sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 12;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kAction = 80;
constexpr SndUniqueID kEvent = 90;
constexpr SndGameObjectID kEmitter = 2;

// The master and a positioned sound on it, played by one event.
qt::SndBankWriter PositionedBank() {
  const ::tools::SampleMedia dc = DcSamples(1, 48000, 4800, 8192);
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia written = WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(dc), 0}});
  qt::SndSoundDesc sound;
  sound.source = written.Source(0, kBank);
  sound.node.outputBusID = kMaster;
  sound.node.positioning = qt::PositioningPart(qt::GameDefinedPositioning(0));
  sound.loopCount = 0; // endless
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::SoundItem(kSound, sound)};
  AddPlayEvent(items, kEvent, kAction, kSound, kBank);
  writer.Hierarchy(items);
  return writer;
}

class PositionHeard : public EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithBank(PositionedBank(), kBank, kEmitter));
    FramesFromTheTest();
  }


  static SndSoundPosition At(float x) {
    SndSoundPosition p{};
    p.position = {x, 0.0f, 0.0f};
    p.orientation = {0.0f, 0.0f, 1.0f};
    return p;
  }
};

struct BindingCase {
  const char* name;
  uint32_t listenerIndex;
};

void PrintTo(const BindingCase& c, std::ostream* os) {
  *os << c.name;
}

class BoundToNoListener : public PositionHeard, public ::testing::WithParamInterface<BindingCase> {};

// A position given with the index of a listener the engine does not have changes
// nothing: the sound stays where it was heard, on the one side, and is not taken for a
// sound held in front of some listener whose index shares the low bits.
TEST_P(BoundToNoListener, LeavesTheSoundWhereItWas) {
  ASSERT_EQ(SND::SoundEngine::SetPosition(kEmitter, At(10.0f)), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  const Sides before = Settled();
  ASSERT_GT(std::max(before.left, before.right), 0.01f);
  ASSERT_GT(std::abs(before.left - before.right), 0.01f) << "the sound is not to one side";
  EXPECT_EQ(SND::SoundEngine::SetPosition(kEmitter, At(-10.0f), GetParam().listenerIndex), SND_Success);
  const Sides after = Settled();
  EXPECT_FLOAT_EQ(after.left, before.left);
  EXPECT_FLOAT_EQ(after.right, before.right);
}

const BindingCase kBindings[] = {
    {"Listener8", 8},
    {"Listener32", 32},
    {"Listener99", 99},
    {"ListenerMinus32", static_cast<uint32_t>(-32)},
    {"ListenerMinus2", static_cast<uint32_t>(-2)},
};

INSTANTIATE_TEST_SUITE_P(Indices, BoundToNoListener, ::testing::ValuesIn(kBindings),
                         [](const ::testing::TestParamInfo<BindingCase>& info) {
                           return std::string(info.param.name);
                         });

// The indices the engine has: bound to listener 0, the sound is held just in front of
// it, heard alike on both sides wherever the game puts it; unbound again, it is heard
// where it is.
TEST_F(PositionHeard, ABindingToAListenerHoldsTheSoundInFrontOfIt) {
  ASSERT_EQ(SND::SoundEngine::SetPosition(kEmitter, At(10.0f)), SND_Success);
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kEmitter), 0u);
  const Sides aside = Settled();
  ASSERT_GT(std::abs(aside.left - aside.right), 0.01f);
  ASSERT_EQ(SND::SoundEngine::SetPosition(kEmitter, At(10.0f), 0), SND_Success);
  const Sides bound = Settled();
  EXPECT_GT(bound.left, 0.01f);
  EXPECT_NEAR(bound.left, bound.right, 1e-4f);
  ASSERT_EQ(SND::SoundEngine::SetPosition(kEmitter, At(10.0f), kSndNoListenerBinding), SND_Success);
  const Sides unbound = Settled();
  EXPECT_FLOAT_EQ(unbound.left, aside.left);
  EXPECT_FLOAT_EQ(unbound.right, aside.right);
}

} // namespace
} // namespace quill::test
