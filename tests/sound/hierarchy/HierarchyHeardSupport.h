#pragma once
// Hierarchy nodes heard: the hierarchy's frame over the real upper renderer and lower
// engine, run from the test thread one buffer per wake, the output caught by the capture
// sink. A test makes its own nodes after SetUp and lets them go in ReleaseNodes, which
// runs once the engine is down and before the master bus goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "HierarchyFrameSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/ScopedCaptureSinkFactory.h"

namespace quill::test {

// The engine of the heard tests without its start: the stream manager, the lower engine
// left to make its own pool, the master bus, and every sink a capture sink. StartEngine
// starts the upper renderer over the lower engine as the sound engine does; tear-down
// ends it when it runs, then lets the test's nodes go.
class HeardEngineTest : public HierarchyFrameTest {
protected:
  class MasterBus final : public CSndBus {
  public:
    explicit MasterBus(SndUniqueID id) : CSndBus(id) {}
  };

  void SetUp() override {
    HierarchyFrameTest::SetUp();
    if (SND::ISndStreamMgr::m_pStreamMgr == nullptr) {
      SndStreamMgrSettings stream;
      stream.memorySize = 64 * 1024;
      ASSERT_NE(SND::StreamMgr::Create(stream), nullptr);
      madeStreamMgr_ = true;
    }
    savedLEnginePool_ = g_LEngineDefaultPoolId;
    g_LEngineDefaultPoolId = kSndInvalidPoolId;
    master = SndNew<MasterBus>(g_DefaultPoolId, 1);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*master);
    CSndBus::SetMasterBus(master);
  }

  void TearDown() override {
    StopEngine();
    ReleaseNodes();
    CSndBus::SetMasterBus(nullptr);
    master->Release();
    g_LEngineDefaultPoolId = savedLEnginePool_;
    if (madeStreamMgr_) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    HierarchyFrameTest::TearDown();
  }

  // Runs once the engine is down and before the master bus goes.
  virtual void ReleaseNodes() {}

  // The upper renderer over the lower engine, as the sound engine starts them.
  SNDRESULT StartEngine() {
    upper.emplace(CSndLEngine::Get());
    const SNDRESULT result = upper->Init(settings, platformSettings);
    g_pUpperRenderer = &*upper;
    g_pPipeline = &*upper;
    return result;
  }

  void StopEngine() {
    if (!upper) {
      return;
    }
    upper->TermLowerEngine();
    upper->Term();
    upper.reset();
    g_pUpperRenderer = &renderer;
    g_pPipeline = &pipeline;
  }

  // One wake of the audio thread rendering `buffers` buffers, as the engine runs it.
  void Wake(uint32_t buffers = 1) {
    capture.SetBuffersToRefill(buffers);
    ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    audio.Perform();
  }

  SndCapture capture;
  ScopedCaptureSinkFactory factory{capture};
  SndInitSettings settings;
  SndPlatformInitSettings platformSettings;
  std::optional<CSndUpperRenderer> upper;
  MasterBus* master = nullptr;

private:
  SndMemPoolId savedLEnginePool_ = kSndInvalidPoolId;
  bool madeStreamMgr_ = false;
};

// The heard tests' engine, started: a test makes its own nodes after SetUp and lets
// them go in ReleaseNodes.
class HierarchyHeardTest : public HeardEngineTest {
protected:
  void SetUp() override {
    HeardEngineTest::SetUp();
    ASSERT_EQ(StartEngine(), SND_Success);
  }
};

} // namespace quill::test
