#pragma once
// Hierarchy nodes heard: the hierarchy's frame over the real upper renderer and lower
// engine, run from the test thread one buffer per wake, the output caught by the capture
// sink. A test makes its own nodes after SetUp and lets them go in ReleaseNodes, which
// runs once the engine is down and before the master bus goes.

#include <gtest/gtest.h>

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

class HierarchyHeardTest : public HierarchyFrameTest {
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
    upper.emplace(CSndLEngine::Get());
    ASSERT_EQ(upper->Init(settings, platformSettings), SND_Success);
    g_pUpperRenderer = &*upper;
    g_pPipeline = &*upper;
  }

  void TearDown() override {
    upper->TermLowerEngine();
    upper->Term();
    upper.reset();
    g_pUpperRenderer = &renderer;
    g_pPipeline = &pipeline;
    ReleaseNodes();
    CSndBus::SetMasterBus(nullptr);
    master->Release();
    g_LEngineDefaultPoolId = savedLEnginePool_;
    if (madeStreamMgr_) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    HierarchyFrameTest::TearDown();
  }

  virtual void ReleaseNodes() {}

  // One wake of the audio thread rendering one buffer, as the engine runs it.
  void Wake() {
    capture.SetBuffersToRefill(1);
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

} // namespace quill::test
