// Action records as an outside tool writes them, in banks loaded by the running bank
// manager, their events posted through the engine's API while a looping sound of the
// bank plays: targets of the wrong kind or not loaded, groups and parameters no bank
// declared, seeks, fades, curves and values out of their ranges, events naming one
// action twice. What is heard stays finite and within the mix, the playing IDs end, and
// the unload leaves nothing of the bank behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankDone;
using quill::test::BankPlayTest;

constexpr SndUniqueID kBank = 601;
constexpr SndUniqueID kSound = 6010;
constexpr SndUniqueID kMedia = 6011;
constexpr SndUniqueID kPlayEvent = 6012;
constexpr SndUniqueID kPlayAction = 6013;
constexpr SndUniqueID kEvent = 6020;
constexpr SndUniqueID kAction = 6021;
constexpr SndUniqueID kMasterBus = 1; // the test's own, outside the bank
constexpr SndUniqueID kNowhere = 0xDEAD;
constexpr SndGameObjectID kObject = 42;
constexpr int16_t kLevel = 16384; // 0.5 on each front channel
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The action under test: its type word and record, and what is heard of the looping
// sound once it ran.
enum class Heard { Playing, Silent, Either };

struct ActionCase {
  const char* name;
  uint32_t type;
  qt::SndActionDesc record;
  Heard heard;
  // The same action listed this many times by its event.
  uint32_t listings = 1;
};

void PrintTo(const ActionCase& c, std::ostream* os) {
  *os << c.name;
}

qt::SndActionDesc On(SndUniqueID target, std::optional<std::vector<uint8_t>> params = std::nullopt) {
  qt::SndActionDesc desc;
  desc.targetID = target;
  desc.params = std::move(params);
  return desc;
}

qt::SndActionDesc Delayed(SndUniqueID target, uint32_t ms, uint32_t min, uint32_t max) {
  qt::SndActionDesc desc = On(target);
  desc.delayMs = ms;
  desc.delayMinMs = min;
  desc.delayMaxMs = max;
  return desc;
}

std::vector<uint8_t> Fade(uint32_t ms, uint8_t curve, const std::vector<uint8_t>& specific = {}) {
  return qt::ActiveActionParams({ms, 0, 0, curve}, specific);
}

std::vector<uint8_t> Value(uint32_t meaning, float value, float min = 0.0f, float max = 0.0f) {
  return qt::ActiveActionParams({}, qt::ValueSpecific(meaning, value, min, max));
}

std::vector<uint8_t> Seek(bool percentage, float value, float min = 0.0f, float max = 0.0f) {
  return qt::SeekActionParams(percentage, value, min, max, false);
}

std::vector<uint8_t> BankImage(const ActionCase& c) {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBank;
  writer.Header(header);
  ::tools::SampleMedia media;
  media.channels = 2;
  media.rate = 48000;
  media.samples.assign(2 * 3000, kLevel);
  const qt::SndMediaLayout layout = qt::LayOutMedia({{kMedia, ::tools::WritePcmMedia(media), 0}}, 16);
  writer.MediaIndex(layout);
  const size_t data = writer.MediaData(layout);
  qt::SndSoundDesc sound;
  sound.source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  sound.source.sourceID = kMedia;
  sound.source.fileID = kBank;
  sound.source.offset = static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize);
  sound.source.size = layout.index[0].size;
  sound.loopCount = 0; // endless
  sound.node.outputBusID = kMasterBus;
  qt::SndActionDesc play;
  play.targetID = kSound;
  play.params = qt::PlayActionParams({}, kBank);
  writer.Hierarchy({qt::SoundItem(kSound, sound), qt::ActionRecordItem(kPlayAction, kSndActionPlay, play),
                    qt::EventItem(kPlayEvent, {kPlayAction}), qt::ActionRecordItem(kAction, c.type, c.record),
                    qt::EventItem(kEvent, std::vector<uint32_t>(c.listings, kAction))});
  return writer.Bytes();
}

class BankActionsHeard : public BankPlayTest, public ::testing::WithParamInterface<ActionCase> {
protected:
  // Every sample of the buffers caught since `from` is a number within the mix of a few
  // plays of the sound; the level of the last one on its first channel.
  float CheckHeardSince(size_t from) {
    const auto blocks = capture.Blocks();
    float last = 0.0f;
    for (size_t b = from; b < blocks.size(); ++b) {
      for (const float sample : blocks[b].samples) {
        EXPECT_TRUE(std::isfinite(sample)) << "buffer " << b;
        EXPECT_LE(std::fabs(sample), 4.0f) << "buffer " << b;
        if (!std::isfinite(sample) || std::fabs(sample) > 4.0f) {
          return sample;
        }
      }
      last = blocks[b].silence || blocks[b].samples.empty() ? 0.0f : blocks[b].samples.back();
    }
    return last;
  }

  void Cycle(const ActionCase& c);
};

// Load, the sound played, the action's event posted, what is heard checked, the unload.
void BankActionsHeard::Cycle(const ActionCase& c) {
  const uint32_t nodesBefore = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount();
  const size_t start = capture.Blocks().size();
  LoadImage(BankImage(c), kBank);
  ASSERT_NE(SND::SoundEngine::PostEvent(kPlayEvent, kObject), 0u);
  Wake();
  Wake();
  ASSERT_EQ(CheckHeardSince(start), 0.5f) << "the sound plays before the action";

  const size_t from = capture.Blocks().size();
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kObject), 0u);
  for (int i = 0; i < 12; ++i) {
    Wake();
  }
  const float last = CheckHeardSince(from);
  switch (c.heard) {
  case Heard::Playing:
    EXPECT_NE(last, 0.0f) << "the sound plays on";
    break;
  case Heard::Silent:
    EXPECT_EQ(last, 0.0f) << "the sound was stopped";
    break;
  case Heard::Either:
    break;
  }

  BankDone done;
  UnloadWithoutAFrame(kBank, done);
  Wake();
  Wake();
  EXPECT_EQ(done.calls.load(), 1);
  EXPECT_EQ(done.result.load(), SND_Success);
  EXPECT_EQ(CSndLEngine::Get().GetNumPlayingVoices(), 0u);
  EXPECT_EQ(playing.GetNumItems(), 0u) << "every playing ID ended";
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::Actions).GetCount(), 0u);
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::Events).GetCount(), 0u);
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount(), nodesBefore);
}

// The engine keeps what an action set for good (a game parameter's value, a switch, the
// lists of changed nodes): a second round of the same leaves the pool as the first did.
TEST_P(BankActionsHeard, RunsWithoutHarmAndLeavesNothingBehind) {
  Register(kObject);
  ASSERT_NO_FATAL_FAILURE(Cycle(GetParam()));
  SND::MemoryMgr::PoolMemInfo first;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, first);
  ASSERT_NO_FATAL_FAILURE(Cycle(GetParam()));
  SND::MemoryMgr::PoolMemInfo second;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, second);
  EXPECT_EQ(second.used, first.used);
}

const ActionCase kActionCases[] = {
    // Targets of the wrong kind, or not loaded.
    {"play_of_a_bus", kSndActionPlay, On(kMasterBus, qt::PlayActionParams({}, kBank)), Heard::Playing},
    {"play_of_nothing", kSndActionPlay, On(kNowhere), Heard::Playing},
    {"play_of_id_0", kSndActionPlay, On(0), Heard::Playing},
    {"play_for_every_object", 0x4010, On(kSound), Heard::Playing},
    {"play_of_no_scope", 0x4000, On(kSound), Heard::Playing},
    {"stop_of_no_scope", 0x1000, On(kSound), Heard::Playing},
    {"stop_of_the_bus_above", 0x1010, On(kMasterBus), Heard::Silent},
    {"stop_of_the_bus_above_for_one_object", 0x1011, On(kMasterBus), Heard::Silent},
    {"stop_of_the_sound_for_every_object", 0x1010, On(kSound), Heard::Silent},
    {"pause_of_the_bus_above_for_every_object", 0x2010, On(kMasterBus), Heard::Silent},
    {"stop_of_nothing", 0x1011, On(kNowhere), Heard::Playing},
    {"pause_of_the_bus_above", 0x2011, On(kMasterBus), Heard::Silent},
    {"resume_of_nothing", 0x3010, On(kNowhere), Heard::Playing},
    {"break_of_the_bus_above", 0x90010, On(kMasterBus), Heard::Either},
    {"break_of_nothing", 0x90011, On(kNowhere), Heard::Playing},
    {"seek_of_the_bus_above", 0xB0010, On(kMasterBus, Seek(true, 0.5f)), Heard::Playing},
    {"use_state_of_the_bus_above", 0x10010, On(kMasterBus), Heard::Playing},
    {"bypass_of_the_bus_above", 0x70010, On(kMasterBus, qt::BypassActionParams(true, 0xFF)), Heard::Playing},
    {"reset_bypass_of_nothing", 0x80011, On(kNowhere, qt::BypassActionParams(false, 0xFF)), Heard::Playing},
    {"volume_of_the_bus_above", 0xA011, On(kMasterBus, Value(1, -6.0f)), Heard::Playing},
    {"mute_of_nothing", 0x6011, On(kNowhere), Heard::Playing},
    // Groups, parameters and triggers that no bank declared.
    {"state_of_a_missing_group", 0x12000, On(0, qt::GroupActionParams(0xBAD, 0xBAD)), Heard::Playing},
    {"switch_of_a_missing_group", 0x60011, On(0, qt::GroupActionParams(0xBAD, 0xBAD)), Heard::Playing},
    {"unknown_game_parameter", 0x61001, On(0, qt::RTPCActionParams(0xBAD, 5.0f)), Heard::Playing},
    {"game_parameter_not_a_number", 0x61000, On(0, qt::RTPCActionParams(0xBAD, kNaN)), Heard::Playing},
    {"game_parameter_infinite", 0x61001, On(0, qt::RTPCActionParams(0xBAD, -kInf)), Heard::Playing},
    {"trigger_unknown", 0xA0000, On(0xBAD), Heard::Playing},
    // Seeks out of range.
    {"seek_to_a_negative_time", 0xB0011, On(kSound, Seek(false, -5000.0f)), Heard::Playing},
    {"seek_past_the_end", 0xB0011, On(kSound, Seek(false, 1.0e9f)), Heard::Playing},
    {"seek_to_the_largest_time", 0xB0010, On(kSound, Seek(false, std::numeric_limits<float>::max())),
     Heard::Playing},
    {"seek_to_a_negative_share", 0xB0011, On(kSound, Seek(true, -0.5f)), Heard::Playing},
    {"seek_past_the_whole", 0xB0011, On(kSound, Seek(true, 250.0f)), Heard::Playing},
    {"seek_to_a_share_not_a_number", 0xB0011, On(kSound, Seek(true, kNaN)), Heard::Playing},
    {"seek_to_an_infinite_share", 0xB0020, On(0, Seek(true, kInf)), Heard::Playing},
    {"seek_with_a_range_of_infinities", 0xB0041, On(0, Seek(true, 0.0f, -kInf, kInf)), Heard::Playing},
    // Fades and curves out of range.
    {"stop_over_the_longest_fade", 0x1011, On(kSound, Fade(0xFFFFFFFF, 4)), Heard::Playing},
    {"stop_with_curve_31", 0x1011, On(kSound, Fade(100, 31)), Heard::Silent},
    {"stop_with_curve_byte_255", 0x1011, On(kSound, Fade(100, 255)), Heard::Silent},
    {"pause_over_the_longest_fade", 0x2011, On(kSound, Fade(0xFFFFFFFF, 9)), Heard::Playing},
    {"resume_with_an_unknown_curve", 0x3011, On(kSound, Fade(50, 17)), Heard::Playing},
    {"mute_over_the_longest_fade", 0x6011, On(kSound, Fade(0xFFFFFFFF, 0)), Heard::Playing},
    // Values past their ranges, and meanings no node knows.
    {"volume_of_the_largest_float", 0xA011, On(kSound, Value(2, std::numeric_limits<float>::max())),
     Heard::Either},
    {"volume_of_minus_the_largest_float", 0xA010, On(kSound, Value(1, -std::numeric_limits<float>::max())),
     Heard::Either},
    {"volume_of_an_unknown_meaning", 0xA011, On(kSound, Value(7, 3.0f)), Heard::Playing},
    {"volume_range_to_infinity", 0xA011, On(kSound, Value(2, 0.0f, 0.0f, kInf)), Heard::Playing},
    {"pitch_of_the_largest_float", 0x8011, On(kSound, Value(2, std::numeric_limits<float>::max())),
     Heard::Either},
    {"pitch_far_below", 0x8010, On(kSound, Value(1, -1.0e6f)), Heard::Either},
    {"lpf_of_the_largest_float", 0xE011, On(kSound, Value(1, std::numeric_limits<float>::max())),
     Heard::Either},
    {"lpf_far_below", 0xE011, On(kSound, Value(1, -1.0e6f)), Heard::Playing},
    {"lfe_of_the_largest_float", 0xC011, On(kSound, Value(2, std::numeric_limits<float>::max())),
     Heard::Either},
    // Delays, and one action listed twice.
    {"play_delayed_for_the_longest_time", kSndActionPlay, Delayed(kSound, 0xFFFFFFFF, 0, 0xFFFFFFFF),
     Heard::Playing},
    {"a_play_listed_twice", kSndActionPlay, On(kSound), Heard::Playing, 2},
    {"a_stop_listed_three_times", 0x1011, On(kSound, Fade(30, 4)), Heard::Silent, 3},
};

INSTANTIATE_TEST_SUITE_P(Records, BankActionsHeard, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
