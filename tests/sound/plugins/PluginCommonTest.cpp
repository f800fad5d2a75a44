// What every built-in effect shares: keys and creation, plug-in info, time skip, the
// parameter-block contract (short blocks refused), clones, and the tail rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "sound/plugins/delay/CSndDelayFXParams.h"
#include "support/sound/ParamBlocks.h"
#include "support/sound/PluginTestSupport.h"

namespace {

using quill::test::FakePluginAlloc;
using quill::test::MakeFormat;
using quill::test::TestBuffer;

// Gives each built-in effect a full parameter block in its own layout, so the tests that loop over
// the plug-in table need no cases of their own. Any ID without a case gets the reverb block, so a
// new effect with another layout needs a case here.
std::vector<uint8_t> BlockFor(uint32_t pluginId) {
  switch (pluginId) {
  case SND::kDelayPluginId:
    return quill::test::DelayBlock{}.Write();
  case SND::kPeakLimiterPluginId:
    return quill::test::LimiterBlock{}.Write();
  case SND::kParametricEQPluginId:
    return quill::test::EQBlock{}.Write();
  // The modal block has its modes filled in here, while the other blocks are written with their
  // defaults.
  case SND::kModalSynthPluginId: {
    quill::test::ModalBlock block;
    block.modes = {{440.0f, 0.0f, 10.0f}, {880.0f, 0.0f, 10.0f}};
    return block.Write();
  }
  default:
    return quill::test::ReverbBlock{}.Write();
  }
}

// The plug-in ID sits in the upper 16 bits of the key and the type in the lowest bits. With
// company 0, effects end in 3 and a source in 2: source 200 is 0xC8, which gives 0x00C80002.
TEST(BuiltinPlugins, RegisterInOrderWithTheirKeys) {
  const SndPluginID expected[] = {0x00760003, 0x00740003, 0x00690003, 0x006A0003, 0x006E0003};
  // The sizes must match before the loop, which indexes the plug-in table by the length of the
  // expected list.
  ASSERT_EQ(std::size(SND::kSndBuiltinEffects), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const SND::SndBuiltinPlugin& p = SND::kSndBuiltinEffects[i];
    EXPECT_EQ(SndMakePluginKey(p.eType, p.uCompanyId, p.uPluginId), expected[i]);
  }
  EXPECT_EQ(SndMakePluginKey(SndPluginTypeSource, 0, 200), 0x00C80002u);
}

// Takes each effect through its whole life in the order a host would: parameters first, then the
// effect, Init, Reset, Execute, TimeSkip and Term. Each effect has its own allocator, so a block
// left over belongs to the effect named in the trace.
TEST(BuiltinPlugins, CreateReportInfoSkipTimeAndTerminateWithoutLeaks) {
  for (const SND::SndBuiltinPlugin& p : SND::kSndBuiltinEffects) {
    SCOPED_TRACE(p.uPluginId);
    FakePluginAlloc alloc;
    SND::ISndPluginParam* params = p.pCreateParams(&alloc);
    ASSERT_NE(params, nullptr);
    const auto block = BlockFor(p.uPluginId);
    ASSERT_EQ(params->Init(&alloc, block.data(), static_cast<uint32_t>(block.size())), SND_Success);
    auto* fx = static_cast<SND::ISndInPlaceEffectPlugin*>(p.pCreate(&alloc));
    ASSERT_NE(fx, nullptr);
    SndPluginInfo info;
    ASSERT_EQ(fx->GetPluginInfo(info), SND_Success);
    EXPECT_EQ(info.eType, SndPluginTypeEffect);
    EXPECT_EQ(info.bIsInPlace, 1);
    EXPECT_EQ(info.bSecond, 0);
    // The modal synth runs on the centre channel alone, the others on six channels.
    const uint32_t mask = p.uPluginId == SND::kModalSynthPluginId ? 0x4u : 0x3Fu;
    quill::test::FakeEffectContext context;
    ASSERT_EQ(fx->Init(&alloc, &context, params, MakeFormat(mask)), SND_Success);
    ASSERT_EQ(fx->Reset(), SND_Success);
    TestBuffer buffer(mask);
    buffer.Channel(0)[0] = 1.0f;
    fx->Execute(&buffer.buffer);
    EXPECT_EQ(fx->TimeSkip(512), SND_DataReady);
    // The effect ends before its parameters, because it keeps using the object passed to its Init.
    EXPECT_EQ(fx->Term(&alloc), SND_Success);
    EXPECT_EQ(params->Term(&alloc), SND_Success);
    EXPECT_TRUE(alloc.live.empty());
  }
}

TEST(BuiltinPlugins, CreationFailsCleanlyWhenThePoolIsExhausted) {
  for (const SND::SndBuiltinPlugin& p : SND::kSndBuiltinEffects) {
    FakePluginAlloc alloc;
    // Zero refuses the very first allocation, so both creators must return null.
    alloc.failAfter = 0;
    EXPECT_EQ(p.pCreate(&alloc), nullptr);
    EXPECT_EQ(p.pCreateParams(&alloc), nullptr);
  }
}

TEST(BuiltinPlugins, ShortOrMissingParameterBlocksAreRefusedAndChangeNothing) {
  for (const SND::SndBuiltinPlugin& p : SND::kSndBuiltinEffects) {
    SCOPED_TRACE(p.uPluginId);
    FakePluginAlloc alloc;
    SND::ISndPluginParam* params = p.pCreateParams(&alloc);
    // A null block of size 0 is valid and selects the defaults. Null with any other size is
    // refused, as the calls below check.
    ASSERT_EQ(params->Init(&alloc, nullptr, 0), SND_Success);
    const auto block = BlockFor(p.uPluginId);
    // One byte, half a block and one byte too few: the last catches a reader that checks the size
    // too loosely.
    for (const uint32_t size :
         {1u, static_cast<uint32_t>(block.size() / 2), static_cast<uint32_t>(block.size() - 1)}) {
      EXPECT_EQ(params->SetParamsBlock(block.data(), size), SND_InvalidParameter) << size;
    }
    EXPECT_EQ(params->SetParamsBlock(nullptr, static_cast<uint32_t>(block.size())), SND_InvalidParameter);
    EXPECT_EQ(params->Init(&alloc, nullptr, 18), SND_InvalidParameter);
    // The same object still takes a full block after all the refusals.
    EXPECT_EQ(params->SetParamsBlock(block.data(), static_cast<uint32_t>(block.size())), SND_Success);
    params->Term(&alloc);
    EXPECT_TRUE(alloc.live.empty());
  }
}

TEST(DelayParams, SizeZeroGivesDefaultsABlockGivesExactlyItsValuesAndCloneRaisesFlags) {
  FakePluginAlloc alloc;
  // This object lives on the stack, so it is not passed to Term, which returns an object to the
  // allocator. The clone comes from the allocator and is.
  CSndDelayFXParams params;
  ASSERT_EQ(params.Init(&alloc, nullptr, 0), SND_Success);
  EXPECT_EQ(params.fDelayTime, 0.5f);
  EXPECT_EQ(params.fWetDryMix, 0.5f);
  EXPECT_EQ(params.fOutputLevel, 1.0f);
  EXPECT_EQ(params.bProcessLFE, 1);

  // The values checked both before and after differ from the defaults, so they must come from the
  // block. Percentages become fractions (40 gives 0.4) and decibels become linear gain: -6 dB is
  // 10^(-6/20), about 0.501187.
  quill::test::DelayBlock block{0.25f, 40.0f, 20.0f, -6.0f, 1, 0};
  const auto bytes = block.Write();
  ASSERT_EQ(bytes.size(), CSndDelayFXParams::kBlockSize);
  ASSERT_EQ(params.Init(&alloc, bytes.data(), static_cast<uint32_t>(bytes.size())), SND_Success);
  EXPECT_EQ(params.fDelayTime, 0.25f);
  EXPECT_FLOAT_EQ(params.fFeedback, 0.4f);
  EXPECT_FLOAT_EQ(params.fWetDryMix, 0.2f);
  EXPECT_NEAR(params.fOutputLevel, 0.501187f, 1e-6);
  EXPECT_EQ(params.bFeedbackEnabled, 1);
  EXPECT_EQ(params.bProcessLFE, 0);

  // Cleared first, so that a 1 in the clone can't be a copied flag: Clone itself must raise it for
  // the new owner to set up from scratch.
  params.bSetupNeeded = params.bFeedbackChanged = 0;
  auto* clone = static_cast<CSndDelayFXParams*>(params.Clone(&alloc));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->bSetupNeeded, 1);
  EXPECT_EQ(clone->bFeedbackChanged, 1);
  EXPECT_EQ(clone->fDelayTime, 0.25f);
  clone->Term(&alloc);

  const float v = 1.0f;
  // An unknown ID, a null value and a size too small for a float are each refused. The room
  // reverb's parameters differ here: they accept unassigned IDs.
  EXPECT_EQ(params.SetParam(6, &v, sizeof v), SND_InvalidParameter);
  EXPECT_EQ(params.SetParam(1, nullptr, 4), SND_InvalidParameter);
  EXPECT_EQ(params.SetParam(1, &v, 2), SND_InvalidParameter);
}

// One call of the tail rule: the first three fields go in, the last two are expected afterwards.
struct TailStep {
  uint32_t status;     // the buffer's state going in
  uint16_t valid;      // its valid frames
  uint32_t tailFrames; // the effect's tail length at this buffer
  uint32_t statusOut;
  // Tail frames still owed after this buffer, or kSndNotInTail while input is playing.
  uint32_t remainingOut;
};

TEST(FxTailRule, KeepsTheVoiceAliveForTheTailAndFollowsAGrowingTail) {
  // One sequence of buffers through one tail record.
  const TailStep steps[] = {
      {SND_DataReady, 1024, 3000, SND_DataReady, SND::kSndNotInTail}, // playing: no tail yet
      {SND_NoMoreData, 24, 3000, SND_DataReady, 2000},                // input ends: 1000 padded
      {SND_NoMoreData, 0, 3000, SND_DataReady, 976},
      {SND_NoMoreData, 0, 4000, SND_DataReady, 952}, // the tail grew by 1000 during the tail: 1976 - 1024
      {SND_NoMoreData, 0, 4000, SND_NoMoreData, 0},  // the 952 left fit this buffer: the voice may end
      {SND_NoMoreData, 0, 4000, SND_NoMoreData, 0},  // over: nothing padded any more
      {SND_DataReady, 1024, 4000, SND_DataReady, SND::kSndNotInTail}, // new input resets the tail
  };
  // Declared outside the loop because the count carries over from buffer to buffer. The steps
  // therefore depend on their order.
  SND::SndFxTail tail;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    TestBuffer buffer(0x3);
    // Ones everywhere make padded zeros stand out from samples left alone.
    std::fill(buffer.storage.begin(), buffer.storage.end(), 1.0f);
    buffer.buffer.status = steps[i].status;
    buffer.buffer.validFrames = steps[i].valid;
    SND::SndFxApplyTailRule(tail, steps[i].tailFrames, buffer.buffer);
    EXPECT_EQ(buffer.buffer.status, steps[i].statusOut);
    EXPECT_EQ(tail.uRemaining, steps[i].remainingOut);
    // Step 5 comes after the tail has ended, so its buffer stays at 0 valid frames. The index is
    // tied to the table: rows added before it must move it. Step 4 is still padded to the full
    // 1024 frames, though just 952 were owed.
    if (steps[i].status == SND_NoMoreData && i != 5) {
      EXPECT_EQ(buffer.buffer.validFrames, 1024);
      // Padding is silence in every channel, the valid frames kept.
      EXPECT_EQ(buffer.Channel(1)[steps[i].valid], 0.0f);
      EXPECT_EQ(buffer.Channel(1)[1023], 0.0f);
      // With no valid frames the index below would be -1. In step 1, frame 23 keeps its 1 and
      // frame 24 is the first silent one.
      if (steps[i].valid != 0) {
        EXPECT_EQ(buffer.Channel(1)[steps[i].valid - 1], 1.0f);
      }
    }
  }
}

// From 0 to 1 over 1024 frames the gain grows by 1/1024 per frame. It is stepped before use, so
// frame 0 gets 1/1024 and frame 1023 reaches the target. A gain carried over from channel 0 would
// start channel 1 above 1.
TEST(FxGainRamp, StartsAgainForEachChannelAndStepsBeforeTheFirstFrame) {
  TestBuffer buffer(0x3);
  std::fill(buffer.storage.begin(), buffer.storage.end(), 1.0f);
  SND::SndFxApplyGainRamp(buffer.buffer, 2, 0.0f, 1.0f);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_FLOAT_EQ(buffer.Channel(c)[0], 1.0f / 1024.0f);
    EXPECT_NEAR(buffer.Channel(c)[1023], 1.0f, 1e-5);
  }
}

} // namespace
