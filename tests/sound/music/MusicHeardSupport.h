#pragma once
// Music heard: segments and tracks read from the bank writer's items, their clips given
// constant (DC) media of a level of their own, played by the music engine through the
// real upper renderer and lower engine, run by the real audio manager from the test
// thread, the output caught by the capture sink. The output of a run reads as one
// stream of left-channel samples, so that what starts and stops where is read exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

#include "../hierarchy/HierarchyFrameSupport.h"
#include "sound/core/SndSourceFlags.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "sound/music/nodes/SndMusicItemReaders.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/ScopedCaptureSinkFactory.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {

class MusicHeardTest : public HierarchyFrameTest {
protected:
  class MasterBus final : public CSndBus {
  public:
    explicit MasterBus(SndUniqueID id) : CSndBus(id) {}
  };

  // One clip of a track: where it plays and how long its source is (ms at 48 kHz),
  // heard at `level` all along. A streamed clip's source is a file, read through the
  // streaming manager from the bytes handed to `AddStreamedFile` (its ID is its source's).
  struct Clip {
    double playAtMs = 0.0;
    double durationMs = 0.0;
    float level = 0.0f;
    double beginTrimMs = 0.0;
    double endTrimMs = 0.0;
    bool streamed = false;
    uint32_t rate = 48000; // of its media
  };

  void SetUp() override {
    HierarchyFrameTest::SetUp();
    g_SndOutputTiming = SndOutputTiming{};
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
    ASSERT_EQ(playing.Init(), SND_Success);
    g_pPlayingMgr = &playing;
    slot.emplace(engine->bankMgr, 77, g_DefaultPoolId);
    ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
    capture.SetBuffersToRefill(1);
  }

  void TearDown() override {
    SND::MusicEngine::Term();
    upper->TermLowerEngine();
    upper->Term();
    upper.reset();
    OnEnginesEnded();
    g_pUpperRenderer = &renderer;
    g_pPipeline = &pipeline;
    CSndBankObjectList& objects = slot->GetObjects();
    for (uint32_t i = objects.Count(); i-- > 0;) {
      if (auto* const node = dynamic_cast<CSndParameterNodeBase*>(objects.Get(i))) {
        node->RemoveAllChildren();
      }
    }
    objects.ReleaseAll();
    slot.reset();
    g_pPlayingMgr = nullptr;
    playing.Term();
    CSndBus::SetMasterBus(nullptr);
    master->Release();
    g_LEngineDefaultPoolId = savedLEnginePool_;
    if (madeStreamMgr_) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    HierarchyFrameTest::TearDown();
  }

  static int32_t Samples(double ms) { return static_cast<int32_t>(ms * 48.0); }

  SNDRESULT ReadItem(const tools::SndBankItemDesc& item) {
    std::vector<uint8_t> bytes(kSndItemHeaderSize);
    bytes[0] = static_cast<uint8_t>(item.type);
    const auto size = static_cast<uint32_t>(item.body.size());
    for (uint32_t i = 0; i < 4; ++i) {
      bytes[1 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    bytes.insert(bytes.end(), item.body.begin(), item.body.end());
    return SndMusicItemReaders::ReadItem(bytes.data(), &*slot, size);
  }

  template <class T> static T* Find(SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return dynamic_cast<T*>(static_cast<CSndParameterNodeBase*>(found));
  }

  // A track of one sub-track whose clips each play a source of their own, then the
  // segment over it: markers at the entry and exit cues (ms), `durationMs` long.
  CSndMusicSegment* Segment(SndUniqueID segmentID, SndUniqueID trackID, const std::vector<Clip>& clips,
                            double entryMs, double exitMs, double durationMs, uint32_t lookAheadMs = 0,
                            const std::vector<tools::SndMusicStingerDesc>& stingers = {},
                            const std::vector<uint8_t>& trackStateGroups = {0, 0, 0, 0}) {
    tools::SndMusicTrackDesc track;
    track.node.stateGroups = trackStateGroups;
    for (size_t i = 0; i < clips.size(); ++i) {
      tools::SndSourceDesc source;
      source.sourceID = SourceID(trackID, i);
      source.fileID = source.sourceID;
      if (clips[i].streamed) {
        source.pluginKey = tools::PluginKey(1, 0, kSndPluginTypeCodec);
        source.streamType = kSndStreamTypeFile;
      }
      track.sources.push_back(source);
      track.clips.push_back(tools::SndMusicClipDesc{0, source.sourceID, clips[i].playAtMs,
                                                    clips[i].beginTrimMs, clips[i].endTrimMs,
                                                    clips[i].durationMs});
    }
    track.lookAheadMs = lookAheadMs;
    EXPECT_EQ(ReadItem(tools::MusicTrackItem(trackID, track)), SND_Success);
    CSndMusicTrack* const node = Find<CSndMusicTrack>(trackID);
    for (size_t i = 0; i < clips.size(); ++i) {
      ::tools::SampleMedia media;
      media.channels = 2;
      media.rate = clips[i].rate;
      media.samples.assign(size_t(Samples(clips[i].durationMs)) * clips[i].rate / 48000 * 2,
                           static_cast<int16_t>(clips[i].level * 32768.0f));
      if (clips[i].streamed) {
        AddStreamedFile(SourceID(trackID, i), ::tools::WritePcmMedia(media));
        continue;
      }
      const std::vector<uint8_t>& bytes = media_.emplace_back(::tools::WritePcmMedia(media));
      CSndSource* const source = node->GetSource(SourceID(trackID, i));
      source->SetSourceFromMemory(1, bytes.data(), SourceID(trackID, i), SourceID(trackID, i), 0,
                                  static_cast<uint32_t>(bytes.size()),
                                  kSndSourceLocationMedia << kSndSourceLocationShift);
    }
    tools::SndMusicSegmentDesc segment;
    segment.music.children = {trackID};
    segment.music.stingers = stingers;
    segment.durationMs = durationMs;
    segment.markers = {{1, entryMs}, {2, exitMs}};
    EXPECT_EQ(ReadItem(tools::MusicSegmentItem(segmentID, segment)), SND_Success);
    return Find<CSndMusicSegment>(segmentID);
  }

  // After the engines are gone, before the streaming manager goes: whatever a fixture's
  // file system still holds back is let through here.
  virtual void OnEnginesEnded() {}

  // Where a streamed clip's file goes: a fixture of streamed clips serves it.
  virtual void AddStreamedFile(uint32_t fileID, std::vector<uint8_t> bytes) {
    static_cast<void>(bytes);
    ADD_FAILURE() << "no file system for the streamed file " << fileID;
  }

  static SndUniqueID SourceID(SndUniqueID trackID, size_t index) {
    return trackID * 16 + static_cast<SndUniqueID>(index) + 1;
  }

  // A posting of the playing manager (clips play only for one), without callback.
  SndPlayingID Posting(SndPlayingID playingID) {
    SndPlayingItemParams item;
    item.playingID = playingID;
    EXPECT_EQ(playing.AddItem(item, nullptr, nullptr, 0, 77), SND_Success);
    return playingID;
  }

  // Played as an event plays it, for a posting made here unless one is given.
  SNDRESULT PlayNode(CSndParameterNodeBase& node, SndPlayingID playingID = 0) {
    if (playingID == 0) {
      playingID = Posting(++m_nextPlayingID);
    }
    SndPlaybackParams params;
    params.playingID = playingID;
    params.firstPlay = true;
    return node.Play(params);
  }

  // `count` buffers of the engine, as the audio thread runs them.
  void Run(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      capture.SetBuffersToRefill(1);
      ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
      audio.Perform();
    }
  }

  // The left channel of everything heard so far, silences as zeros.
  std::vector<float> Heard() const {
    std::vector<float> out;
    for (const SndCapturedBlock& block : capture.Blocks()) {
      if (block.silence) {
        out.insert(out.end(), block.frames, 0.0f);
        continue;
      }
      const uint32_t channels =
          block.frames != 0 ? static_cast<uint32_t>(block.samples.size() / block.frames) : 1;
      for (uint32_t f = 0; f < block.frames; ++f) {
        out.push_back(block.samples[size_t{f} * channels]);
      }
    }
    return out;
  }

  // What clips of constant levels sound like from a segment's first sample: a voice
  // fades in over the buffer it starts in (sample k of the buffer at k / 1024 of its
  // level), then holds its level until its source ends.
  struct HeardClip {
    size_t start; // from the segment's first sample, itself on a buffer's start
    size_t length;
    float level;
  };
  static std::vector<float> Expected(const std::vector<HeardClip>& clips, size_t total) {
    std::vector<float> out(total, 0.0f);
    for (const HeardClip& clip : clips) {
      for (size_t s = clip.start; s < clip.start + clip.length && s < total; ++s) {
        const bool firstBuffer = s / 1024 == clip.start / 1024;
        out[s] += firstBuffer ? clip.level * static_cast<float>(s % 1024) / 1024.0f : clip.level;
      }
    }
    return out;
  }

  // The first sample of a segment whose first clip starts with it: the sample before the
  // first one heard.
  static size_t SegmentStart(const std::vector<float>& heard) {
    size_t first = 0;
    while (first < heard.size() && heard[first] == 0.0f) {
      ++first;
    }
    return first == 0 ? 0 : first - 1;
  }

  SndCapture capture;
  ScopedCaptureSinkFactory factory{capture};
  SndInitSettings settings;
  SndPlatformInitSettings platformSettings;
  std::optional<CSndUpperRenderer> upper;
  CSndPlayingMgr playing;
  std::optional<CSndUsageSlot> slot;
  MasterBus* master = nullptr;

private:
  std::deque<std::vector<uint8_t>> media_;
  SndPlayingID m_nextPlayingID = 500;
  SndMemPoolId savedLEnginePool_ = kSndInvalidPoolId;
  bool madeStreamMgr_ = false;
};

} // namespace quill::test
