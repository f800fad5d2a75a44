// What an insert effect and a source plug-in may ask of the voice they run on.
#include <gtest/gtest.h>

#include "sound/pipeline/context/VoiceHarness.h"
#include "sound/pipeline/nodes/CSndInsertFxContext.h"
#include "sound/pipeline/nodes/CSndSrcFxContext.h"

namespace {

// The contexts here are built straight on the fixture's instance, with no voice started, so what
// they answer comes without a single buffer being rendered.
class EffectContexts : public quill::test::VoiceTest {};

TEST_F(EffectContexts, AnInsertEffectSeesItsVoicesPostAndNoMoreThanABuffer) {
  CSndInsertFxContext context(&instance, 2);
  SND::ISndEffectContext& asked = context;
  EXPECT_FALSE(asked.IsEnvironmentalEffect());
  EXPECT_EQ(asked.GetPlayingID(), 77u);
  EXPECT_EQ(asked.GetMaxBufferLength(), 1024u);
  EXPECT_EQ(asked.PostRequest(nullptr, 0), SND_Fail);
  EXPECT_FALSE(asked.CanPostRequests());
  // Both out values start as something else than the expected answer, a pointer that is not null
  // and a size of 5, so a GetMedia that wrote nothing would fail.
  const uint8_t* data = reinterpret_cast<const uint8_t*>(&context);
  uint32_t size = 5;
  asked.GetMedia(0, data, size);
  EXPECT_EQ(data, nullptr) << "no effect in its slot, no bank manager";
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(context.GetSlot(), 2u);
  // A context may have no instance: the playing ID is then 0 instead of a read through null.
  CSndInsertFxContext orphan(nullptr, 0);
  EXPECT_EQ(orphan.GetPlayingID(), 0u);
}

TEST_F(EffectContexts, ASourcePluginSeesItsVoicesLoopsAndPost) {
  instance.loopCount = 3;
  CSndSrcFxContext context(&instance);
  EXPECT_EQ(context.GetNumLoops(), 3);
  EXPECT_EQ(context.GetPlayingID(), 77u);
  EXPECT_EQ(context.GetMaxBufferLength(), 1024u);
}

} // namespace
