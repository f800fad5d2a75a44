// What one engine frame costs to carry out a ring of queued records: event posts with
// three actions (one delayed, so that the pending list grows and drains), game-parameter
// and position records, with neighbours that do nothing. Against it, in the same loop and
// alternating with it, a plain walk: the same records copied from a flat buffer and
// stepped through by their size fields. frame_over_walk is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/sound/WorkThenBaselineSupport.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegistryMgr.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"

namespace {

using quill::bench::Seconds;

constexpr SndGameObjectID kObj = 5;

// Execute succeeds without doing anything, so a frame pays for reaching and scheduling the action
// only. AddRef and Release go through g_pIndex, which must stay set for as long as an action
// lives.
class QuietAction final : public CSndAction {
public:
  QuietAction(SndUniqueID id, uint32_t delay) : CSndAction(id, kSndActionPlay), m_delay(delay) {}
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::Actions).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::Actions).ReleaseObject(*this); }
  SNDRESULT Execute(SndPendingAction& /*record*/) override { return SND_Success; }
  uint32_t GetDelay() override { return m_delay; }

private:
  const uint32_t m_delay;
};

class QuietEvent final : public CSndEvent {
public:
  // Keeps the three pointers without taking references; Engine owns the actions and releases them
  // after the event.
  QuietEvent(SndUniqueID id, CSndAction* const (&actions)[3]) : CSndEvent(id) {
    for (uint32_t i = 0; i < 3; ++i) {
      m_actions[i] = actions[i];
    }
  }
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::Events).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::Events).ReleaseObject(*this); }
  uint32_t GetNumActions() const override { return 3; }
  // No range check: index must be below GetNumActions, that is 0 to 2.
  CSndAction* GetAction(uint32_t index) const override { return m_actions[index]; }

private:
  CSndAction* m_actions[3] = {};
};

// Has no transitions or paths to process, and its factories return null, so it serves only frames
// that create nothing through it.
class QuietHierarchy final : public ISndHierarchy {
public:
  void ProcessTransitionsList(uint32_t /*tick*/) override {}
  void ProcessPathsList(uint32_t /*tick*/) override {}
  CSndAction* CreateAction(uint32_t /*type*/, SndUniqueID /*id*/) override { return nullptr; }
  CSndIndexable* CreateFxCustom(SndUniqueID /*id*/, SndPluginID /*key*/) override { return nullptr; }
  CSndParameterNodeBase* CreatePluginSound(SndUniqueID /*id*/, CSndIndexable& /*effect*/) override {
    return nullptr;
  }
  bool IsSourcePluginEffect(CSndIndexable& /*effect*/) override { return false; }
  bool IsSourcePluginSound(CSndParameterNodeBase& /*sound*/) override { return false; }
  CSndParameterNodeBase* GetMasterBusAndAddRef() override { return nullptr; }
  SndContinuousContext* CreateContinuousContext(CSndDynamicSequence& /*sequence*/) override {
    return nullptr;
  }
};

// Reports one buffer to render whenever asked, and its rendering and output calls do nothing,
// which keeps mixing out of the frame's time.
class QuietPipeline final : public ISndPipeline {
public:
  uint32_t GetNumBuffersToRender() override { return 1; }
  void StartOutput() override {}
  void Perform() override {}
  uint32_t GetRefillTimeMs() override { return 10; }
  void ProcessCommands() override {}
  void RenderMotionDevices() override {}
  void SetPlayerListener(uint8_t, uint8_t) override {}
  void AddPlayerDevice(uint8_t, uint16_t, uint16_t, void*) override {}
  void RemovePlayerDevice(uint8_t, uint16_t, uint16_t) override {}
  void SetPlayerVolume(uint8_t, float) override {}
};

// The engine's managers the frame reaches, set up once per benchmark.
class Engine {
public:
  Engine() {
    const SndMemSettings settings{4};
    ok = SND::MemoryMgr::Init(&settings) == SND_Success;
    // The pool of 64 MiB comes first, because the event and the actions are allocated from it.
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 64u << 20, 64, kSndPoolMallocMemory, 16);
    ok = ok && g_DefaultPoolId != kSndInvalidPoolId;
    g_pIndex = &m_index;
    // The chain stops at the first failure, so a later manager is not initialised once an earlier
    // one has failed.
    ok = ok && m_index.Init() == SND_Success && m_rtpc.Init() == SND_Success &&
         m_playing.Init() == SND_Success && m_registry.Init() == SND_Success &&
         m_registry.RegisterObject(kObj) == SND_Success && audio.Init(0x40000) == SND_Success;
    g_pRTPCMgr = &m_rtpc;
    g_pPlayingMgr = &m_playing;
    g_pRegistryMgr = &m_registry;
    g_pAudioMgr = &audio;
    g_pHierarchy = &m_hierarchy;
    g_pPipeline = &m_pipeline;
    // Leaves event and the actions null, which the destructor checks for.
    if (!ok) {
      return;
    }
    // One action is due at once and two carry a delay, so each post can leave work behind for
    // later frames.
    const uint32_t delays[3] = {0, 300, 2048};
    for (uint32_t i = 0; i < 3; ++i) {
      m_actions[i] = SndNew<QuietAction>(g_DefaultPoolId, 10 + i, delays[i]);
      m_index.GetTable(SndIndexTable::Actions).Add(*m_actions[i]);
    }
    event = SndNew<QuietEvent>(g_DefaultPoolId, 1u, m_actions);
    m_index.GetTable(SndIndexTable::Events).Add(*event);
  }
  // Takes things down in dependency order: the audio manager while the other managers are still
  // reachable, then the event and its actions while g_pIndex is set, then the managers, and last
  // the pool that the objects came from.
  ~Engine() {
    audio.Term();
    if (event != nullptr) {
      event->Release();
    }
    for (CSndAction* action : m_actions) {
      if (action != nullptr) {
        action->Release();
      }
    }
    g_pAudioMgr = nullptr;
    g_pHierarchy = nullptr;
    g_pPipeline = nullptr;
    m_registry.Term();
    g_pRegistryMgr = nullptr;
    m_playing.Term();
    g_pPlayingMgr = nullptr;
    m_rtpc.Term();
    g_pRTPCMgr = nullptr;
    m_index.Term();
    g_pIndex = nullptr;
    static_cast<void>(SND::MemoryMgr::DestroyPool(g_DefaultPoolId));
    g_DefaultPoolId = kSndInvalidPoolId;
    SND::MemoryMgr::Term();
  }

  // Stays false unless every step of the set-up succeeded; it has to be tested before event or
  // audio is used.
  bool ok = false;
  CSndAudioMgr audio;
  CSndEvent* event = nullptr;

private:
  CSndIndex m_index;
  CSndRTPCMgr m_rtpc;
  CSndPlayingMgr m_playing;
  CSndRegistryMgr m_registry;
  QuietHierarchy m_hierarchy;
  QuietPipeline m_pipeline;
  CSndAction* m_actions[3] = {};
};

// One group of records: a post, a game parameter, a position.
struct Group {
  SndMsgPostEvent post{};
  SndMsgSetRTPC rtpc{};
  SndMsgSetPosition position{};
};
// The baseline copies this many bytes from the start of a Group and steps by the size fields, so
// the three records must lie back to back with no padding between them.
constexpr uint32_t kGroupBytes = sizeof(SndMsgPostEvent) + sizeof(SndMsgSetRTPC) + sizeof(SndMsgSetPosition);

// The playing ID is left for the loop to fill in. Parameter IDs cycle through 100 to 107, even
// ones for all game objects and odd ones for kObj: index 9 sets parameter 101 to 9 on kObj.
Group MakeGroup(uint32_t index, CSndEvent* event) {
  Group g;
  g.post.type = SndMsgType::PostEvent;
  g.post.size = sizeof g.post;
  g.post.gameObj = kObj;
  g.post.pEvent = event;
  g.rtpc.type = SndMsgType::SetRTPC;
  g.rtpc.size = sizeof g.rtpc;
  g.rtpc.rtpcID = 100 + index % 8;
  g.rtpc.value = static_cast<float>(index);
  g.rtpc.gameObj = index % 2 == 0 ? kSndAllGameObjects : kObj;
  g.position.type = SndMsgType::SetPosition;
  g.position.size = sizeof g.position;
  g.position.gameObj = kObj;
  g.position.position.position.x = static_cast<float>(index);
  return g;
}

// The records of one frame: a ring of `chunks` chunks, filled to nine tenths so that the
// records of a chunk never spill past the default maximum.
uint32_t GroupsFor(int64_t chunks) {
  // Multiplying before dividing keeps the fraction: 8 chunks of 2048 bytes give 14745 usable
  // bytes, which are then divided into whole groups.
  return static_cast<uint32_t>(chunks * CSndMsgQueue::kChunkSize * 9 / 10 / kGroupBytes);
}

// Only Perform counts as the iteration's time. Posting is not timed at all, and the walk goes into
// a counter of its own.
void BM_FrameDrainingTheRing(benchmark::State& state) {
  Engine engine;
  if (!engine.ok) {
    state.SkipWithError("engine set-up");
    return;
  }
  const uint32_t groups = GroupsFor(state.range(0));
  std::vector<Group> records(groups);
  for (uint32_t i = 0; i < groups; ++i) {
    records[i] = MakeGroup(i, engine.event);
  }
  // The baseline's flat copy of the same bytes, and where it is copied to.
  std::vector<uint8_t> flat;
  // Copied before any playing ID is set, which does not matter here: the walk reads only the type
  // and size fields.
  for (const Group& g : records) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
    flat.insert(flat.end(), bytes, bytes + kGroupBytes);
  }
  std::vector<uint8_t> copy(flat.size());

  // Runs on across iterations, so that a post never reuses the ID of an item from an earlier
  // frame.
  SndPlayingID nextID = 1;
  double frameSeconds = 0.0;
  double walkSeconds = 0.0;
  uint64_t checksum = 0;
  CSndMsgQueue& queue = engine.audio.GetQueue();
  for (auto _ : state) {
    for (Group& g : records) {
      SndPlayingItemParams params;
      params.gameObjID = kObj;
      params.playingID = nextID++;
      if (g_pPlayingMgr->AddItem(params, nullptr, nullptr, 0, 1) != SND_Success) {
        state.SkipWithError("playing item");
        return;
      }
      g.post.playingID = params.playingID;
      // One more reference for each queued post, taken before the message carrying the event
      // pointer enters the queue.
      engine.event->AddRef();
      if (queue.Post(g.post, sizeof g.post) != SND_Success ||
          queue.Post(g.rtpc, sizeof g.rtpc) != SND_Success ||
          queue.Post(g.position, sizeof g.position) != SND_Success) {
        state.SkipWithError("post");
        return;
      }
    }
    // Called after the last post and before the clock starts, so its cost is not part of the
    // frame.
    static_cast<void>(queue.RenderAudio());

    const auto frameStart = std::chrono::steady_clock::now();
    engine.audio.Perform();
    const auto frameEnd = std::chrono::steady_clock::now();

    // The copy is timed with the walk, so the baseline pays for moving the bytes as well as for
    // reading them.
    std::memcpy(copy.data(), flat.data(), flat.size());
    for (size_t offset = 0; offset < copy.size();) {
      const auto* record = reinterpret_cast<const SndQueuedMsg*>(copy.data() + offset);
      checksum += static_cast<uint32_t>(record->type);
      // Relies on each size being the record's full length; a size of zero would keep the loop
      // from ending.
      offset += record->size;
    }
    // The sum is handed over so that the compiler cannot drop the walk.
    benchmark::DoNotOptimize(checksum);
    const auto walkEnd = std::chrono::steady_clock::now();

    frameSeconds += Seconds(frameEnd - frameStart);
    walkSeconds += Seconds(walkEnd - frameEnd);
    state.SetIterationTime(Seconds(frameEnd - frameStart));
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["records"] = 3.0 * groups;
  state.counters["pending_at_end"] = engine.audio.GetNumPending();
  // Each group is three records. With 100 groups and 10 iterations, 0.003 seconds in all come to
  // 1000 ns a record.
  state.counters["frame_ns_per_record"] = frameSeconds * 1e9 / iterations / (3.0 * groups);
  state.counters["walk_ns_per_record"] = walkSeconds * 1e9 / iterations / (3.0 * groups);
  state.counters["frame_over_walk"] = walkSeconds > 0.0 ? frameSeconds / walkSeconds : 0.0;
}

// Ring sizes in chunks of 2048 bytes, up to the default maximum of 128.
BENCHMARK(BM_FrameDrainingTheRing)->Arg(8)->Arg(32)->Arg(128)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
