#pragma once
// The node tests' engine with the audio frame around it: the real audio manager run from
// the test thread over a pipeline that asks for the buffers the test wants, the real
// transition and path managers reached each buffer through the hierarchy's per-buffer
// steps (with the buffer tick + 1), and the registry of game objects. Rates of 48000
// and 24000 Hz set the buffer length that transitions and paths share.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "NodeTestSupport.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/syncs/CSndTransition.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "support/sound/FrameFakes.h"

namespace quill::test {

// The hierarchy's per-buffer steps, handed to its managers; it makes nothing.
class ManagersHierarchy final : public ISndHierarchy {
public:
  void ProcessTransitionsList(uint32_t tick) override {
    if (g_pTransitionManager != nullptr) {
      g_pTransitionManager->ProcessTransitionsList(tick);
    }
  }
  void ProcessPathsList(uint32_t tick) override {
    if (g_pPathManager != nullptr) {
      g_pPathManager->ProcessPathsList(tick);
    }
  }
  CSndAction* CreateAction(uint32_t, SndUniqueID) override { return nullptr; }
  CSndIndexable* CreateFxCustom(SndUniqueID, SndPluginID) override { return nullptr; }
  CSndParameterNodeBase* CreatePluginSound(SndUniqueID, CSndIndexable&) override { return nullptr; }
  bool IsSourcePluginEffect(CSndIndexable&) override { return false; }
  bool IsSourcePluginSound(CSndParameterNodeBase&) override { return false; }
  CSndParameterNodeBase* GetMasterBusAndAddRef() override { return nullptr; }
  SndContinuousContext* CreateContinuousContext(CSndDynamicSequence&) override { return nullptr; }
};

class HierarchyFrameTest : public NodeTest {
protected:
  void SetUp() override {
    NodeTest::SetUp();
    ASSERT_EQ(registry.Init(), SND_Success);
    g_pRegistryMgr = &registry;
    ASSERT_EQ(transitions.Init(0), SND_Success);
    g_pTransitionManager = &transitions;
    ASSERT_EQ(paths.Init(0), SND_Success);
    g_pPathManager = &paths;
    ASSERT_EQ(audio.Init(0x10000), SND_Success);
    g_pAudioMgr = &audio;
    g_pHierarchy = &hierarchy;
    g_pPipeline = &pipeline;
    SetRate(48000);
  }

  void TearDown() override {
    g_pPipeline = nullptr;
    g_pHierarchy = nullptr;
    audio.Term();
    g_pAudioMgr = nullptr;
    paths.Term();
    g_pPathManager = nullptr;
    transitions.Term();
    g_pTransitionManager = nullptr;
    registry.Term();
    g_pRegistryMgr = nullptr;
    CSndTransition::SetBufferMilliseconds(SndOutputTiming::FromRate(48000).bufferMs);
    NodeTest::TearDown();
  }

  // 21 ms a buffer at 48000 Hz, 42 at 24000.
  static void SetRate(uint32_t rate) {
    CSndTransition::SetBufferMilliseconds(SndOutputTiming::FromRate(rate).bufferMs);
  }

  // One engine frame of `buffers` buffers, as the audio thread runs it.
  void Frame(uint32_t buffers = 1) {
    ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    pipeline.buffers = buffers;
    audio.Perform();
  }

  uint32_t Tick() const { return audio.GetBufferTick(); }

  // A registered game object; the registry holds it.
  CSndRegisteredObj* Register(SndGameObjectID id) {
    EXPECT_EQ(registry.RegisterObject(id), SND_Success);
    CSndRegisteredObj* const object = registry.GetObjAndAddref(id);
    if (object != nullptr) {
      object->Release();
    }
    return object;
  }

  CSndRegistryMgr registry;
  CSndTransitionManager transitions;
  CSndPathManager paths;
  CSndAudioMgr audio;
  ManagersHierarchy hierarchy;
  FakePipeline pipeline;
};

// A transition user that notes every step.
class StepRecorder final : public ISndTransitionUser {
public:
  struct Step {
    uint32_t target;
    float value;
    bool last;
  };
  void TransitionUpdate(uint32_t target, float value, bool last) override {
    steps.push_back({target, value, last});
    if (onStep) {
      // A copy: the call may replace or clear what it runs.
      const std::function<void(StepRecorder&, bool)> call = onStep;
      call(*this, last);
    }
  }
  std::vector<Step> steps;
  std::function<void(StepRecorder&, bool)> onStep;
};

} // namespace quill::test
