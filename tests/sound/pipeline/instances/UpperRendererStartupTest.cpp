// The upper renderer made by the engine's start-up through the factory it installs: it
// becomes the engine's pipeline, starts its lower engine, and at Term stops the voices,
// ends the lower engine and goes, leaving nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/core/engine/ISndPipeline.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/instances/SndUpperRendererFactory.h"
#include "support/sound/RecordingLowerEngine.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

using UpperRendererStartupTest = SoundEngineFixture;

TEST_F(UpperRendererStartupTest, TheEngineRunsOverTheRealRendererAndTakesItDown) {
  RecordingLowerEngine lower;
  SndInstallUpperRendererFactory(lower);
  StartOrFail();
  auto* const renderer = dynamic_cast<CSndUpperRenderer*>(g_pUpperRenderer);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(g_pPipeline, static_cast<ISndPipeline*>(renderer));
  EXPECT_EQ(CSndUpperRenderer::Current(), renderer);
  EXPECT_EQ(SND::SoundEngine::GetSpeakerConfiguration(), 0x3u);
  EXPECT_EQ(lower.log, (std::vector<std::string>{"init"}));

  SND::SoundEngine::Term();
  EXPECT_EQ(lower.log, (std::vector<std::string>{"init", "stop all voices", "term"}));
  EXPECT_EQ(CSndUpperRenderer::Current(), nullptr);
  ExpectNothingLeft();
}

TEST_F(UpperRendererStartupTest, ALowerEngineThatFailsFailsTheStart) {
  RecordingLowerEngine lower;
  lower.initResult = SND_Fail;
  SndInstallUpperRendererFactory(lower);
  EXPECT_EQ(Start(), SND_Fail);
  ExpectNothingLeft();
}

} // namespace
} // namespace quill::test
