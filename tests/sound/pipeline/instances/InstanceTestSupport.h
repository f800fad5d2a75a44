#pragma once
// What the playback-instance and upper-renderer tests share: the node tests' engine with
// the audio frame (the real transition manager stepped once a buffer), the recording
// lower engine, the real upper renderer installed as the engine's, and sounds read from
// writer-made node records.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "../../hierarchy/HierarchyFrameSupport.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/SndPositioningParams.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "support/sound/RecordingLowerEngine.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndTestNodes.h"
#include "tools/sound/SndTestSyncObjects.h"

namespace quill::test {

class InstanceTest : public HierarchyFrameTest {
protected:
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    upper.emplace(lower);
    ASSERT_EQ(upper->Init(settings, platformSettings), SND_Success);
    g_pUpperRenderer = &*upper;
  }

  void TearDown() override {
    for (CSndPlaybackInstance* instance : loose) {
      instance->Term(0);
      SndDelete(g_DefaultPoolId, instance);
    }
    loose.clear();
    if (upper) {
      upper->Term();
      upper.reset();
    }
    g_pUpperRenderer = &renderer;
    for (CSndIndexable* object : made) {
      object->Release();
    }
    made.clear();
    HierarchyFrameTest::TearDown();
  }

  // A sound read from a record.
  tools::SndTestSound* Sound(SndUniqueID id, const tools::SndNodeBaseDesc& desc = {}) {
    tools::SndTestSound* const sound = tools::SndTestSound::Create(id);
    made.push_back(sound);
    EXPECT_EQ(Read(*sound, tools::NodeBaseRecord(desc, false)), SND_Success);
    return sound;
  }

  SndPlaybackParams Request(CSndRegisteredObj* gameObj = nullptr, SndPlayingID playingID = 7) {
    SndPlaybackParams params;
    params.gameObj = gameObj;
    params.playingID = playingID;
    params.firstPlay = true;
    return params;
  }

  // An instance made and initialised outside the upper renderer; the fixture ends it.
  CSndPlaybackInstance* Loose(CSndParameterNodeBase& node, const SndPlaybackParams& params,
                              SNDRESULT expected = SND_Success) {
    auto* const instance =
        SndNew<CSndPlaybackInstance>(g_DefaultPoolId, node, nullptr, params, 0u, SndPriorityRecord{});
    EXPECT_NE(instance, nullptr);
    EXPECT_EQ(instance->Init(SndPathHandover{}), expected);
    loose.push_back(instance);
    return instance;
  }

  // The instances of the active list, oldest first.
  std::vector<CSndPlaybackInstance*> Active() const {
    std::vector<CSndPlaybackInstance*> out;
    for (CSndPlaybackInstance* i = upper->GetFirstActive(); i != nullptr; i = i->m_pNextActive) {
      out.push_back(i);
    }
    return out;
  }

  SndInitSettings settings;
  SndPlatformInitSettings platformSettings;
  RecordingLowerEngine lower;
  std::optional<CSndUpperRenderer> upper;
  std::vector<CSndIndexable*> made;
  std::vector<CSndPlaybackInstance*> loose;
};

} // namespace quill::test
