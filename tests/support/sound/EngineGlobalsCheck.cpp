// Every test of the sound engine starts from the engine's process-wide state as a fresh
// process has it, whatever ran before: each test is checked, as it ends, for what it
// left behind there, so a leak fails the test that left it rather than a later test
// that happens to run after it in some shuffled order.
#include <gtest/gtest.h>

#include <string>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/ISndFeedbackDeviceMgr.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/buses/ISndBusLowerEngine.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"
#include "sound/pipeline/ISndListenerView.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "support/sound/VolumeThresholdReset.h"

namespace {

// What differs from a fresh process, one line each; empty when nothing does.
std::string LeftBehind() {
  // The listeners' own view, which the engine points at from the start.
  static const ISndListenerView* const s_firstView = g_pListenerView;
  std::string left;
  const auto expect = [&left](bool fresh, const char* what) {
    if (!fresh) {
      left += std::string("  ") + what + "\n";
    }
  };
  expect(CSndVolumeThreshold::GetDb() == CSndVolumeThreshold::kMinDb &&
             CSndVolumeThreshold::GetPriority() == kSndThresholdPriorityStartUp,
         ("the volume threshold (" + std::to_string(CSndVolumeThreshold::GetDb()) + " dB) or its priority (" +
          std::to_string(CSndVolumeThreshold::GetPriority()) + ")")
             .c_str());
  expect(g_SndOutputTiming.sampleRate == 48000 && g_SndOutputTiming.bufferMs == 21, "the output timing");
  expect(CSndTransition::BufferMilliseconds() == 21, "the transitions' buffer length");
  expect(!SND::MemoryMgr::IsInitialized(), "the memory manager");
  expect(g_DefaultPoolId == kSndInvalidPoolId, "the default pool");
  expect(g_LEngineDefaultPoolId == kSndInvalidPoolId, "the lower engine's pool");
  expect(SND::ISndStreamMgr::m_pStreamMgr == nullptr, "the stream manager");
  expect(g_pAudioMgr == nullptr, "the audio manager");
  expect(g_pBankMgr == nullptr, "the bank manager");
  expect(g_pIndex == nullptr, "the index");
  expect(g_pPlayingMgr == nullptr, "the playing manager");
  expect(g_pPositionRepository == nullptr, "the position repository");
  expect(g_pRegistryMgr == nullptr, "the registry");
  expect(g_pFeedbackDeviceMgr == nullptr, "the feedback device manager");
  expect(g_pHierarchy == nullptr, "the hierarchy");
  expect(g_pPipeline == nullptr, "the pipeline");
  expect(g_pUpperRenderer == nullptr, "the upper renderer");
  expect(g_pEnvironmentMgr == nullptr, "the environments manager");
  expect(g_pRTPCMgr == nullptr, "the game parameter manager");
  expect(g_pStateMgr == nullptr, "the state manager");
  expect(g_pPathManager == nullptr, "the path manager");
  expect(g_pTransitionManager == nullptr, "the transition manager");
  expect(g_pBusLowerEngine == nullptr, "the bus lower engine");
  expect(g_pMusicNodeHost == nullptr, "the music node host");
  expect(g_pListenerView == s_firstView, "the listener view");
  return left;
}

class EngineGlobalsCheck final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::string left = LeftBehind();
    if (!left.empty()) {
      // The end events reach the listeners last appended first: this failure is the
      // test's own before its result is printed. The values are then put back, so only
      // the test that left them fails.
      ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left behind:\n" << left;
      static_cast<void>(quill::test::RestoreVolumeThreshold());
      CSndTransition::SetBufferMilliseconds(21);
      g_SndOutputTiming = SndOutputTiming::FromRate(48000);
    }
  }
};

const bool g_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EngineGlobalsCheck);
  return true;
}();

} // namespace
