#pragma once
// The music engine's tests: the node tests' engine with the audio frame run from the
// test thread (no audio thread), a playing manager, a state group, and the music engine
// started over it with its hooks in the engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "../hierarchy/HierarchyFrameSupport.h"
#include "FakeMusicCtx.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "tools/sound/SndTestNodes.h"

namespace quill::test {

class MusicFrameTest : public HierarchyFrameTest {
protected:
  static constexpr uint32_t kGroup = 0x5100;

  void SetUp() override {
    HierarchyFrameTest::SetUp();
    ASSERT_EQ(playing.Init(), SND_Success);
    g_pPlayingMgr = &playing;
    ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), SND_Success);
    ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
    renderer = CSndMusicRenderer::Get();
    ASSERT_NE(renderer, nullptr);
  }

  void TearDown() override {
    SND::MusicEngine::Term();
    EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
    for (CSndIndexable* object : made) {
      object->Release();
    }
    made.clear();
    g_pPlayingMgr = nullptr;
    playing.Term();
    HierarchyFrameTest::TearDown();
  }

  // A record of what happens to a fake context; it outlives the test's body, since the
  // contexts still playing end at Term.
  FakeMusicCtxLog& Log() { return logs.emplace_back(); }

  tools::SndTestSound* Node(SndUniqueID id) {
    tools::SndTestSound* const node = tools::SndTestSound::Create(id);
    made.push_back(node);
    return node;
  }

  // A posting of the playing manager, without callback unless one is given.
  SndPlayingID Post(SndPlayingID playingID, uint32_t flags, SndCallbackFunc callback = nullptr) {
    SndPlayingItemParams params;
    params.playingID = playingID;
    EXPECT_EQ(playing.AddItem(params, callback, nullptr, flags, 77), SND_Success);
    return playingID;
  }

  // The state set as the game sets it, carried out by the next frame.
  void SetState(uint32_t stateID) {
    ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, stateID, false, false), SND_Success);
    Frame();
  }
  uint32_t State() const { return g_pStateMgr->GetState(kGroup); }

  CSndPlayingMgr playing;
  CSndMusicRenderer* renderer = nullptr;
  std::vector<CSndIndexable*> made;
  std::deque<FakeMusicCtxLog> logs;
};

} // namespace quill::test
