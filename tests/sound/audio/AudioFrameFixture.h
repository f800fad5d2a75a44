/*
 * Brings up the engine's managers in turn, publishes each through its global pointer and lets a
 * test drive whole audio frames by hand. Records go into the audio manager's queue through Post or
 * PostEvent and are handled when Frame runs; results are then read from the managers, the fakes,
 * the shared log or the static callback lists. Objects handed to Own keep their creation reference
 * until tear-down, which needs the managers to go in nearly the reverse of the order they came.
 */
#pragma once
// The engine's managers as the audio frame finds them, with recording fakes in place
// of the hierarchy and the pipeline; the test runs the frame on its own thread.

#include <gtest/gtest.h>

#include <vector>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "support/sound/FrameFakes.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace quill::test {

class AudioFrameFixture : public SndDefaultPoolFixture {
protected:
  void SetUp() override {
    SndDefaultPoolFixture::SetUp();
    // These lists are static and outlive a test. Playing IDs start again at 1001 in each fixture,
    // so a leftover entry would make Ended true for the wrong item.
    s_ended.clear();
    s_items.clear();
    g_pIndex = &m_index;
    ASSERT_EQ(m_index.Init(), SND_Success);
    ASSERT_EQ(m_rtpc.Init(), SND_Success);
    g_pRTPCMgr = &m_rtpc;
    m_environments.Init();
    g_pEnvironmentMgr = &m_environments;
    ASSERT_EQ(m_playing.Init(), SND_Success);
    g_pPlayingMgr = &m_playing;
    ASSERT_EQ(m_registry.Init(), SND_Success);
    g_pRegistryMgr = &m_registry;
    ASSERT_EQ(m_states.Init(), SND_Success);
    g_pStateMgr = &m_states;
    hierarchy.log = &log;
    pipeline.log = &log;
    g_pHierarchy = &hierarchy;
    g_pPipeline = &pipeline;
    // Up last and down first: records still queued when Term runs can reach the other managers and
    // the fakes, which must then still be there.
    ASSERT_EQ(audio.Init(0x40000), SND_Success);
    g_pAudioMgr = &audio;
  }

  void TearDown() override {
    audio.Term();
    g_pAudioMgr = nullptr;
    // Given back before the index goes, since a release can pass through g_pIndex, as
    // FakeShareSet's does.
    for (CSndIndexable* object : m_owned) {
      object->Release();
    }
    hierarchy.ReleaseMade();
    g_pHierarchy = nullptr;
    g_pPipeline = nullptr;
    m_states.Term();
    g_pStateMgr = nullptr;
    m_registry.Term();
    g_pRegistryMgr = nullptr;
    m_playing.Term();
    g_pPlayingMgr = nullptr;
    m_environments.Term();
    g_pEnvironmentMgr = nullptr;
    m_rtpc.Term();
    g_pRTPCMgr = nullptr;
    m_index.Term();
    g_pIndex = nullptr;
    SndDefaultPoolFixture::TearDown();
  }

  // The test's creation reference, given back at tear-down.
  template <class T> T* Own(T* object) {
    m_owned.push_back(object);
    return object;
  }
  FakeAction* MakeAction(SndUniqueID id, uint32_t type, SndUniqueID elementID, uint32_t delay) {
    return Own(FakeAction::Create(id, type, elementID, delay, &log));
  }
  FakeEvent* MakeEvent(SndUniqueID id, std::vector<CSndAction*> actions) {
    return Own(FakeEvent::Create(id, std::move(actions)));
  }
  FakeFrameNode* MakeNode(SndUniqueID id) {
    FakeFrameNode* const node = Own(FakeFrameNode::Create(id));
    node->log = &log;
    return node;
  }

  // Returns a borrowed pointer: the reference taken by the lookup is dropped at once, and the
  // registration alone keeps the object alive.
  CSndRegisteredObj* Register(SndGameObjectID id) {
    EXPECT_EQ(m_registry.RegisterObject(id), SND_Success);
    CSndRegisteredObj* const obj = m_registry.GetObjAndAddref(id);
    obj->Release();
    return obj;
  }

  // A playing item as a post makes it, asking for the callbacks in `flags`.
  SndPlayingID AddPlayingItem(SndGameObjectID gameObj, uint32_t flags = SndCallback_EndOfEvent,
                              SndUniqueID eventID = 77) {
    const SndPlayingID playingID = ++m_lastPlayingID;
    SndPlayingItemParams params;
    params.gameObjID = gameObj;
    params.playingID = playingID;
    EXPECT_EQ(m_playing.AddItem(params, &Callback, nullptr, flags, eventID), SND_Success);
    return playingID;
  }

  // Queues a post of the event as PostEvent does: a playing item and the event's reference.
  SndPlayingID PostEvent(CSndEvent* event, SndGameObjectID gameObj) {
    const SndPlayingID playingID = AddPlayingItem(gameObj);
    // This reference belongs to the queued record, not to the caller; handling the record gives it
    // back.
    event->AddRef();
    SndMsgPostEvent msg{};
    msg.type = SndMsgType::PostEvent;
    msg.gameObj = gameObj;
    msg.playingID = playingID;
    msg.pEvent = event;
    EXPECT_EQ(audio.GetQueue().Post(msg, sizeof msg), SND_Success);
    return playingID;
  }

  // Tests change a field and post the same record again before the frame runs, which counts on the
  // queue keeping its own copy.
  template <class Msg> void Post(Msg& msg, uint32_t size = sizeof(Msg)) {
    EXPECT_EQ(audio.GetQueue().Post(msg, size), SND_Success);
  }

  // Closes the game's frame and runs one engine frame of `buffers` buffers.
  void Frame(uint32_t buffers) {
    EXPECT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    // Set before Perform, since the fake pipeline carries the number of buffers. With 0 the queued
    // records are still handled.
    pipeline.buffers = buffers;
    audio.Perform();
  }

  static bool Ended(SndPlayingID playingID) {
    for (SndPlayingID ended : s_ended) {
      if (ended == playingID) {
        return true;
      }
    }
    return false;
  }

  struct ItemCallback {
    SndUniqueID audioNodeID;
    void* customInfo;
  };
  // Static because Callback is a plain function registered with a null pointer beside it, so it
  // has no fixture to write to.
  static inline std::vector<SndPlayingID> s_ended;
  static inline std::vector<ItemCallback> s_items;

  // The type tells which derived struct info points to, so each cast follows its check; other
  // types are ignored.
  static void Callback(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      s_ended.push_back(static_cast<SndEventCallbackInfo*>(info)->playingID);
    } else if (type == SndCallback_EndOfDynamicSequenceItem) {
      const auto* item = static_cast<SndDynamicSequenceItemCallbackInfo*>(info);
      s_items.push_back({item->audioNodeID, item->pCustomInfo});
    }
  }

  // One log for the hierarchy, the pipeline, the nodes and the actions, so that a test can check
  // the order of calls across them.
  FrameLog log;
  FakeHierarchy hierarchy;
  FakePipeline pipeline;
  CSndAudioMgr audio;

private:
  CSndIndex m_index;
  CSndRTPCMgr m_rtpc;
  CSndEnvironmentsMgr m_environments;
  CSndPlayingMgr m_playing;
  CSndRegistryMgr m_registry;
  CSndStateMgr m_states;
  std::vector<CSndIndexable*> m_owned;
  SndPlayingID m_lastPlayingID = 1000;
};

} // namespace quill::test
