// One music frame against the voices it feeds: a music switch container following a
// state group, always with a transition on its way to the exit cue, and a looping
// playlist whose context keeps two items lined up ahead, their segments eight tracks of
// one-second clips each, played through the real music renderer, upper renderer and
// lower engine. The music frame (`CSndMusicRenderer::OnFrame`: every context tree's
// scheduling, the clips it starts) is timed against `Perform` of the lower engine over
// the same voices, the two alternating as the audio thread runs them
// (KernelBenchSupport.h); the ratio is the music's work over the voices'.
// Pin it to one core (taskset -c 2 ...) for steady figures.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "bench/sound/LowerEngineBenchSupport.h"
#include "sound/core/SndSourceFlags.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/CSndMusicSwitchCtx.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "sound/music/nodes/SndMusicItemReaders.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSinkFactory.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "sound/pipeline/output/CSndSink.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndMusicItems.h"

namespace {

using namespace quill::tools;

// Engine brings up the sound system, feeds hand-built music records through the bank item readers
// and gives every track its PCM from memory. The benchmark plays the playlist first and the switch
// container second, because SwitchContext expects the latter at the head of the renderer's list.
// After a few untimed frames, MusicFrame and VoiceFrame go to MeasureRounds as the two sides to
// compare. The managers are reached through global pointers that Engine sets and clears, so two
// Engines must not live at once.
constexpr uint32_t kTracks = 8;
constexpr double kClipMs = 1000.0;
constexpr double kSegmentMs = 30000.0;
// Node IDs are spaced so that derived IDs stay apart: a segment's tracks take the eight IDs after
// it, and a source is its track times 16 plus 1. Segment 3000, track index 2 gives track 3003 and
// source 48049.
constexpr SndUniqueID kSwitchA = 1000;
constexpr SndUniqueID kSwitchB = 2000;
constexpr SndUniqueID kListA = 3000;
constexpr SndUniqueID kListB = 4000;
constexpr SndUniqueID kSwitch = 5000;
constexpr SndUniqueID kPlaylist = 6000;
constexpr uint32_t kGroup = 0x7700;
constexpr uint32_t kStateA = 1;
constexpr uint32_t kStateB = 2;

struct Engine {
  SndBankTestEngine engine{64 << 20};
  quill::bench::BenchOutput output;
  CSndTransitionManager transitions;
  CSndPlayingMgr playing;
  std::optional<CSndUsageSlot> slot;
  std::optional<CSndUpperRenderer> upper;
  // Sources are handed raw pointers into these vectors, so the bytes must outlive the nodes.
  // Members are destroyed after the destructor's body has released the nodes, and appending to a
  // deque leaves its elements where they are.
  std::deque<std::vector<uint8_t>> media;
  SndInitSettings settings;
  SndPlatformInitSettings platform;
  SndPlayingID nextID = 1;
  bool ok = false;

  // Once ok turns false the remaining guarded steps are skipped, but upper and slot are created
  // and the globals set regardless, because the destructor uses them without a check. Segments are
  // read before the two containers that list them as children.
  Engine() {
    ok = engine.Ok() && transitions.Init(0) == SND_Success && playing.Init() == SND_Success;
    g_pTransitionManager = &transitions;
    g_pPlayingMgr = &playing;
    upper.emplace(CSndLEngine::Get());
    ok = ok && upper->Init(settings, platform) == SND_Success;
    g_pUpperRenderer = &*upper;
    slot.emplace(engine.bankMgr, 77, g_DefaultPoolId);
    ok = ok && SND::MusicEngine::Init(nullptr) == SND_Success;
    ok = ok && g_pStateMgr->AddStateGroup(kGroup) == SND_Success;
    if (ok) {
      g_pStateMgr->SetStateInternal(kGroup, kStateA, true, true);
    }
    for (const SndUniqueID id : {kSwitchA, kSwitchB, kListA, kListB}) {
      ok = ok && Segment(id);
    }
    ok = ok && Switch() && Playlist();
  }

  // Takes things down roughly in reverse: music and rendering end first, then the nodes go, then
  // the managers. Each of the playing and transition globals is cleared before its manager is
  // terminated.
  ~Engine() {
    SND::MusicEngine::Term();
    upper->TermLowerEngine();
    upper->Term();
    upper.reset();
    g_pUpperRenderer = nullptr;
    CSndBankObjectList& objects = slot->GetObjects();
    // Parent and child links are cut across the whole slot before anything is released, so
    // ReleaseAll never depends on the order of the objects. Counting down inside the condition
    // keeps the unsigned index from wrapping, and an empty slot is passed over.
    for (uint32_t i = objects.Count(); i-- > 0;) {
      if (auto* const node = dynamic_cast<CSndParameterNodeBase*>(objects.Get(i))) {
        node->RemoveAllChildren();
      }
    }
    objects.ReleaseAll();
    slot.reset();
    g_pPlayingMgr = nullptr;
    playing.Term();
    g_pTransitionManager = nullptr;
    transitions.Term();
  }

  // Wraps a body in a bank item header: the type in byte 0, then the body's size in four bytes,
  // lowest first. A body of 300 bytes gives 2C 01 00 00 in hexadecimal.
  bool Read(const SndBankItemDesc& item) {
    std::vector<uint8_t> bytes(kSndItemHeaderSize);
    bytes[0] = static_cast<uint8_t>(item.type);
    const auto size = static_cast<uint32_t>(item.body.size());
    for (uint32_t i = 0; i < 4; ++i) {
      bytes[1 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    bytes.insert(bytes.end(), item.body.begin(), item.body.end());
    return SndMusicItemReaders::ReadItem(bytes.data(), &*slot, size) == SND_Success;
  }

  // The reference taken by the lookup is given back at once, so the result is borrowed and lasts
  // only while something else, here the slot, keeps the node. An unknown ID or a node of another
  // type gives null. The static_cast requires every entry in this table to be a
  // CSndParameterNodeBase.
  template <class T> static T* Find(SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return dynamic_cast<T*>(static_cast<CSndParameterNodeBase*>(found));
  }

  // Eight tracks, each one source of one second played back to back over the segment.
  bool Segment(SndUniqueID segmentID) {
    SndMusicSegmentDesc segment;
    for (uint32_t t = 0; t < kTracks; ++t) {
      const SndUniqueID trackID = segmentID + 1 + t;
      const SndUniqueID sourceID = trackID * 16 + 1;
      SndMusicTrackDesc track;
      SndSourceDesc source;
      source.sourceID = sourceID;
      source.fileID = sourceID;
      track.sources.push_back(source);
      for (double at = 0.0; at < kSegmentMs; at += kClipMs) {
        track.clips.push_back(SndMusicClipDesc{0, sourceID, at, 0.0, 0.0, kClipMs});
      }
      if (!Read(MusicTrackItem(trackID, track))) {
        return false;
      }
      CSndMusicTrack* const node = Find<CSndMusicTrack>(trackID);
      ::tools::SampleMedia pcm;
      pcm.channels = 2;
      pcm.rate = 48000;
      // 1000 ms at 48 frames per millisecond is 48000 frames, or 96000 interleaved samples, all of
      // one constant value that differs from track to track.
      pcm.samples.assign(static_cast<size_t>(kClipMs * 48.0) * 2, static_cast<int16_t>(1000 + t));
      const std::vector<uint8_t>& bytes = media.emplace_back(::tools::WritePcmMedia(pcm));
      CSndSource* const src = node != nullptr ? node->GetSource(sourceID) : nullptr;
      if (src == nullptr) {
        return false;
      }
      // This has to follow Read, since the source object is found on the track node that Read
      // creates.
      src->SetSourceFromMemory(1, bytes.data(), sourceID, sourceID, 0, static_cast<uint32_t>(bytes.size()),
                               kSndSourceLocationMedia << kSndSourceLocationShift);
      segment.music.children.push_back(trackID);
    }
    segment.durationMs = kSegmentMs;
    segment.markers = {{1, 0.0}, {2, kSegmentMs}};
    return Read(MusicSegmentItem(segmentID, segment)) && Find<CSndMusicSegment>(segmentID) != nullptr;
  }

  // Switches at the exit cue: a change of state waits there for the whole segment.
  bool Switch() {
    SndMusicSwitchDesc desc;
    desc.music.children = {kSwitchA, kSwitchB};
    desc.music.meterOverride = 1;
    SndMusicRuleDesc rule;
    rule.exitSyncType = 7;
    desc.rules = {rule};
    desc.groupType = 1;
    desc.groupID = kGroup;
    desc.continuePlaying = 1;
    desc.pairs = {{kStateA, kSwitchA}, {kStateB, kSwitchB}};
    return Read(MusicSwitchItem(kSwitch, desc)) && Find<CSndMusicSwitchContainer>(kSwitch) != nullptr;
  }

  // A sequence of the two segments looping for ever.
  bool Playlist() {
    SndMusicRandomSequenceDesc desc;
    desc.music.children = {kListA, kListB};
    SndMusicPlaylistItemDesc root;
    root.playlistItemID = 1;
    root.numChildren = 2;
    root.loopCount = 0;
    SndMusicPlaylistItemDesc a;
    a.segmentID = kListA;
    a.playlistItemID = 2;
    SndMusicPlaylistItemDesc b;
    b.segmentID = kListB;
    b.playlistItemID = 3;
    // The playlist tree is stored flat: the root, whose numChildren is 2, comes first and its two
    // children follow directly.
    desc.playlist = {root, a, b};
    return Read(MusicRandomSequenceItem(kPlaylist, desc)) &&
           Find<CSndMusicRandomSequenceContainer>(kPlaylist) != nullptr;
  }

  bool Play(SndUniqueID id) {
    SndPlayingItemParams item;
    item.playingID = nextID++;
    if (playing.AddItem(item, nullptr, nullptr, 0, 77) != SND_Success) {
      return false;
    }
    SndPlaybackParams params;
    params.playingID = item.playingID;
    params.firstPlay = true;
    CSndParameterNodeBase* const node = Find<CSndParameterNodeBase>(id);
    return node != nullptr && node->Play(params) == SND_Success;
  }

  // Played last, the switch container's context heads the renderer's list.
  static CSndMusicSwitchCtx* SwitchContext() {
    return dynamic_cast<CSndMusicSwitchCtx*>(CSndMusicRenderer::Get()->GetFirstTopLevelContext());
  }

  // Keeps a transition on its way: once one is done, the state turns again.
  void KeepPending() {
    CSndMusicSwitchCtx* const context = SwitchContext();
    if (context != nullptr && context->GetNumPendingTransitions() == 0) {
      // The next state is chosen from what the container is playing now, not from the last state
      // set, so the request always differs from the current switch.
      const uint32_t next = context->GetCurrentSwitch() == kStateA ? kStateB : kStateA;
      g_pStateMgr->SetStateInternal(kGroup, next, false, false);
    }
  }

  // The state is turned before OnFrame so that this frame can already act on it; the cost of
  // turning it therefore counts as music time.
  void MusicFrame() {
    KeepPending();
    CSndMusicRenderer::Get()->OnFrame();
  }

  // ProcessCommands is timed along with Perform, so perform_us covers both.
  void VoiceFrame() {
    CSndLEngine::Get().Perform();
    upper->ProcessCommands();
  }
};

void BM_MusicFrameAgainstPerform(benchmark::State& state) {
  Engine engine;
  if (!engine.ok || !engine.Play(kPlaylist)) {
    state.SkipWithError("music nodes");
    return;
  }
  // Taken while the playlist is the only thing playing; once the switch container starts, the head
  // of the list is no longer this context. The pointer is read again after the run, which relies
  // on the endless playlist keeping its context alive.
  CSndMusicCtx* const playlist = CSndMusicRenderer::Get()->GetFirstTopLevelContext();
  if (playlist == nullptr || !engine.Play(kSwitch) || engine.SwitchContext() == nullptr) {
    state.SkipWithError("music nodes");
    return;
  }
  // Four frames of each kind run untimed, which keeps the start of playback out of the figures.
  for (int i = 0; i < 4; ++i) {
    engine.MusicFrame();
    engine.VoiceFrame();
  }
  const kernelbench::Rounds rounds =
      kernelbench::MeasureRounds(state, [&] { engine.MusicFrame(); }, [&] { engine.VoiceFrame(); });
  const CSndMusicSwitchCtx* const context = engine.SwitchContext();
  state.counters["voices"] = CSndLEngine::Get().GetNumPlayingVoices();
  state.counters["pending"] = context != nullptr ? context->GetNumPendingTransitions() : 0;
  const CSndSegmentChain* const chain = playlist->GetChain();
  state.counters["playlist_items"] = chain != nullptr ? chain->count : 0;
  state.counters["music_us"] = rounds.kernelNs / 1e3;
  state.counters["perform_us"] = rounds.referenceNs / 1e3;
  // The ratio is inverted to put music over voices, so 4 becomes 0.25; a ratio of zero is reported
  // as 0 instead of being divided by.
  state.counters["music_over_perform"] = rounds.ratio > 0.0 ? 1.0 / rounds.ratio : 0.0;
}

BENCHMARK(BM_MusicFrameAgainstPerform)->Iterations(40);

} // namespace
