// The thought bubble (its frame table, its frames over time, its alpha and entries) and
// the billboard.
#include "support/engine/EffectFixture.h"

#include "engine/effects/CBillboardTextureEffect.h"
#include "engine/effects/CThoughtBubbleEffect.h"

#include <ostream>
#include <string>

namespace quill::test {
namespace {

constexpr const char* kBubble = "THOUGHT BUBBLE";

// `count` bubbles named Thought<b>, in "bubbles/" as PNG pictures.
tools::EffectScript Bubbles(std::int64_t count) {
  tools::EffectScript script("thoughtbubble");
  script.Set(kBubble, "NumBubbles", count);
  // Twenty bubbles are described whatever `count` says, so NumBubbles alone tells the effect how
  // many to read, and no key is missing when a test asks for more than fit.
  for (std::int64_t b = 0; b < 20; ++b) {
    const std::string n = std::to_string(b);
    script.Set(kBubble, "Loc" + n, "bubbles/");
    script.Set(kBubble, "ID" + n, "Thought" + n);
    script.Set(kBubble, "Fmt" + n, "png");
  }
  return script;
}

class SpriteEffectTest : public EffectTest {
protected:
  // Answers "(none)" for a null resource, so a wrong index shows up as a failed name comparison
  // instead of a crash.
  std::string NameOf(std::int32_t texture) const {
    const IVideoResource* const resource = video.GetResource(texture);
    return resource != nullptr ? resource->FileName() : "(none)";
  }
};

// Bubble b below 7 takes entry 2b for its normal frames and 2b + 1 for the fading ones; from 7 on
// it takes entry 7 + b, without fading frames. So Thought6 fades in entry 13, Thought7 is entry 14
// and Thought13 is entry 20. The second index is the file's number less one.
TEST_F(SpriteEffectTest, TheFirstSevenBubblesFillTwoEntriesAndTheNextSevenOne) {
  auto bubble = Loaded<CThoughtBubbleEffect>(Bubbles(14));
  const auto& frames = bubble->Frames();
  EXPECT_EQ(NameOf(frames[0][0]), "bubbles/Thought0_01.png");
  EXPECT_EQ(NameOf(frames[1][0]), "bubbles/Thought0_01_fade.png");
  EXPECT_EQ(NameOf(frames[0][2]), "bubbles/Thought0_03.png");
  EXPECT_EQ(NameOf(frames[13][1]), "bubbles/Thought6_02_fade.png");
  EXPECT_EQ(NameOf(frames[14][0]), "bubbles/Thought7_01.png");
  EXPECT_EQ(NameOf(frames[20][2]), "bubbles/Thought13_03.png");
  // A normal frame is asked for before the fading frame of its number.
  EXPECT_EQ(frames[1][0], frames[0][0] + 1);
  // The indices run on across the two entries: normal 01, fading 01, normal 02. Loading one entry
  // completely before the other would break this.
  EXPECT_EQ(frames[0][1], frames[1][0] + 1);
  // The script sets no size, so this is the width a loaded bubble falls back to.
  EXPECT_EQ(bubble->Width(), 1.0f);
  EXPECT_EQ(bubble->AnimationTime(), 0.25f);
}

TEST_F(SpriteEffectTest, EntriesNoBubbleFilledHoldMinusOne) {
  auto bubble = Loaded<CThoughtBubbleEffect>(Bubbles(3));
  // Three bubbles fill entries 0 to 5, so this is the last slot filled, the third fading frame of
  // Thought2.
  EXPECT_NE(bubble->Frames()[5][2], -1);
  for (std::uint32_t entry = 6; entry < CThoughtBubbleEffect::kEntries; ++entry) {
    for (const std::int32_t texture : bubble->Frames()[entry]) {
      EXPECT_EQ(texture, -1) << "entry " << entry;
    }
  }
  // Entry 20 is inside the table, so it can be selected although nothing filled it; its texture is
  // then -1.
  bubble->SelectEntry(20);
  EXPECT_EQ(bubble->CurrentTexture(), -1);
}

TEST_F(SpriteEffectTest, BubblesPastTheFourteenthAreNotRead) {
  auto bubble = Loaded<CThoughtBubbleEffect>(Bubbles(20));
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  EXPECT_EQ(NameOf(bubble->Frames()[20][0]), "bubbles/Thought13_01.png");
  // Searches all the video resources and not just the table, so a picture requested but never
  // stored would be found too.
  for (std::int32_t i = 0; i < video.ResourceCount(); ++i) {
    EXPECT_EQ(std::string(video.GetResource(i)->FileName()).find("Thought14"), std::string::npos);
  }
}

// The frame shown after updates of 0.15 s each.
struct FrameCase {
  int updates;
  // Equals updates modulo 3, as an entry has three frames: the third update wraps to 0 and the
  // fourth gives 1.
  std::uint32_t frame;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.updates << " updates";
}

class BubbleFrameTest : public SpriteEffectTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(BubbleFrameTest, StepsEveryFifteenHundredths) {
  auto bubble = Loaded<CThoughtBubbleEffect>(Bubbles(1));
  for (int i = 0; i < GetParam().updates; ++i) {
    bubble->Update(0.15f);
  }
  EXPECT_EQ(bubble->Frame(), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, BubbleFrameTest,
                         ::testing::Values(FrameCase{0, 0}, FrameCase{1, 1}, FrameCase{2, 2}, FrameCase{3, 0},
                                           FrameCase{4, 1}),
                         [](const auto& info) { return "after_" + std::to_string(info.param.updates); });

// Time short of a step is carried over: 0.1 s changes nothing, and 0.05 s more reaches 0.15 s and
// moves one frame.
TEST_F(SpriteEffectTest, AnUpdateShorterThanTheStepKeepsTheFrame) {
  auto bubble = Loaded<CThoughtBubbleEffect>(Bubbles(1));
  bubble->Update(0.1f);
  EXPECT_EQ(bubble->Frame(), 0u);
  bubble->Update(0.05f);
  EXPECT_EQ(bubble->Frame(), 1u);
}

// SetAlpha takes 0..255, larger values held at 255.
struct AlphaCase {
  std::uint32_t value;
  float alpha;
};

void PrintTo(const AlphaCase& c, std::ostream* os) {
  *os << c.value;
}

class BubbleAlphaTest : public SpriteEffectTest, public ::testing::WithParamInterface<AlphaCase> {};

// The alpha ends up in the ambient colour of the render instance: 51 gives 51 / 255 = 0.2, and 300
// is held at 255 and gives 1. The case 0xFFFFFFFF would be -1 if the limit were compared as
// signed.
TEST_P(BubbleAlphaTest, IsTheValueOver255) {
  auto bubble = Loaded<CThoughtBubbleEffect>(Bubbles(1));
  bubble->SetAlpha(GetParam().value);
  EXPECT_FLOAT_EQ(bubble->GetRenderInstance()->ambient.a, GetParam().alpha);
}

INSTANTIATE_TEST_SUITE_P(Alphas, BubbleAlphaTest,
                         ::testing::Values(AlphaCase{300, 1.0f}, AlphaCase{51, 0.2f}, AlphaCase{255, 1.0f},
                                           AlphaCase{0, 0.0f}, AlphaCase{0xFFFFFFFFu, 1.0f}),
                         [](const auto& info) { return "value_" + std::to_string(info.param.value); });

TEST_F(SpriteEffectTest, AnEntryPastTheTableIsRefusedWithTheBox) {
  auto bubble = Loaded<CThoughtBubbleEffect>(Bubbles(7));
  // Moves to frame 1 first, so that the 0 below shows that selecting an entry restarts the
  // animation.
  bubble->Update(0.15f);
  bubble->SelectEntry(12);
  EXPECT_EQ(bubble->Entry(), 12u);
  EXPECT_EQ(bubble->Frame(), 0u);
  bubble->Update(0.15f);
  // 21 is the first index past the table. The refusal leaves both entry 12 and the running frame 1
  // as they were.
  bubble->SelectEntry(21);
  EXPECT_EQ(bubble->Entry(), 12u);
  EXPECT_EQ(bubble->Frame(), 1u);
  // Comparing the whole list also proves that the accepted selection of 12 raised no box.
  EXPECT_EQ(plat::RecordedMessageBoxes(),
            (std::vector<plat::MessageBoxRecord>{
                {"Error", "Thought bubble error: index out of range", plat::kMessageBoxOk}}));
}

TEST_F(SpriteEffectTest, ABubbleCopyStartsOnTheFirstEntryAndFrame) {
  auto source = Loaded<CThoughtBubbleEffect>(Bubbles(2).Property("Width", 6).Property("Height", 7));
  // Selecting has to come before the update because it sets the frame back to 0; here the source
  // stands on entry 3, frame 1, and both differ from what the copy must start with.
  source->SelectEntry(3);
  source->Update(0.15f);
  auto copy = MakePooled<CThoughtBubbleEffect>();
  source->CopyTo(*copy);
  EXPECT_EQ(copy->Entry(), 0u);
  EXPECT_EQ(copy->Frame(), 0u);
  EXPECT_EQ(copy->Width(), 6.0f);
  EXPECT_EQ(copy->Height(), 7.0f);
  // The copy holds the same texture indices as its source.
  EXPECT_EQ(copy->Frames(), source->Frames());
}

// Loading a script that names no size gives 1 by 1, not the 3 by 3 of a billboard that never
// loaded one.
TEST_F(SpriteEffectTest, ABillboardWithoutASizeIsOneByOne) {
  tools::EffectScript script("billboard");
  script.Set("BILLBOARD", "Texture", kTexture);
  auto dot = Loaded<CBillboardTextureEffect>(script);
  EXPECT_EQ(dot->Width(), 1.0f);
  EXPECT_EQ(dot->Height(), 1.0f);
  EXPECT_EQ(NameOf(dot->Texture()), kTexture);
}

TEST_F(SpriteEffectTest, ABillboardWithoutAScriptHasNoTextureAndIsThreeByThree) {
  auto dot = MakePooled<CBillboardTextureEffect>();
  EXPECT_EQ(dot->Texture(), -1);
  EXPECT_EQ(dot->Width(), 3.0f);
  EXPECT_EQ(dot->Height(), 3.0f);
  // This copy never loads a script, so the 2 by 5 size and the texture checked below can only have
  // come through CopyTo.
  auto copy = MakePooled<CBillboardTextureEffect>();
  tools::EffectScript sized("billboard");
  sized.Property("Width", 2).Property("Height", 5).Set("BILLBOARD", "Texture", kTexture);
  auto loaded = Loaded<CBillboardTextureEffect>(sized);
  loaded->CopyTo(*copy);
  EXPECT_EQ(copy->Width(), 2.0f);
  EXPECT_EQ(copy->Height(), 5.0f);
  EXPECT_EQ(copy->Texture(), loaded->Texture());
}

} // namespace
} // namespace quill::test
