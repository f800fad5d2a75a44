/*
 * Gives tests a global renderer that makes no playback instances: plays, stops, pauses and resumes
 * are appended to vectors for the test to inspect, and only a kill request changes what is
 * playing. The test fills `playing` itself, since Play adds nothing to it and a stop removes
 * nothing; a successful kill moves one entry from there to `killed`. Destruction sets
 * g_pUpperRenderer to null and does not put an earlier value back, so the lifetimes of two such
 * objects should not overlap.
 */
#pragma once
// The upper renderer as the nodes see it: a list of playing instances (oldest first)
// from which kill requests choose as the voice pipeline will, recording each request,
// and the plays, stops, pauses and resumes asked of it. Installed as g_pUpperRenderer
// for its lifetime.

#include <cstdint>
#include <vector>

#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPlaybackParams.h"

namespace quill::test {

class RecordingUpperRenderer final : public ISndUpperRenderer {
public:
  // An entry's place in `playing` stands for its age, and ties in priority are settled by that
  // place alone.
  struct Playing {
    CSndParameterNodeBase* node;
    CSndRegisteredObj* gameObj;
    float priority;
  };
  struct KillRequest {
    float priority;
    CSndRegisteredObj* gameObj;
    SndUniqueID scopeNodeID;
    bool newerWinsOnTie;
  };

  RecordingUpperRenderer() { g_pUpperRenderer = this; }
  ~RecordingUpperRenderer() { g_pUpperRenderer = nullptr; }
  RecordingUpperRenderer(const RecordingUpperRenderer&) = delete;
  RecordingUpperRenderer& operator=(const RecordingUpperRenderer&) = delete;

  // The start-up side is not what the node base sees.
  SNDRESULT Init(const SndInitSettings&, const SndPlatformInitSettings&) override { return SND_Success; }
  void TermFeedbackDevices() override {}
  void TermLowerEngine() override {}
  void Term() override {}
  ISndPipeline* GetPipeline() override { return nullptr; }
  uint32_t GetSpeakerConfiguration() override { return 0; }

  bool KillLowestPriorityPlaybackInstance(float priority, CSndRegisteredObj* gameObj, SndUniqueID scopeNodeID,
                                          bool newerWinsOnTie, CSndParameterNodeBase*& killedNode) override {
    // Logged before a victim is sought, so requests that kill nothing are in the list too.
    requests.push_back({priority, gameObj, scopeNodeID, newerWinsOnTie});
    float lowest = 101.0f;
    int victim = -1;
    for (size_t i = 0; i < playing.size(); ++i) {
      const Playing& p = playing[i];
      if (gameObj != nullptr && p.gameObj != gameObj) {
        continue;
      }
      // With the flag clear only a strictly lower priority replaces the choice, so the oldest of
      // equals stays; with it set an equal one replaces it, so the newest is chosen. Priorities
      // 50, 30, 30 give index 1 or index 2.
      const bool candidate = p.priority < lowest || (newerWinsOnTie && p.priority == lowest);
      // `lowest` moves only for an entry inside the scope, so a lower one outside it cannot hide a
      // valid victim.
      if (candidate && (scopeNodeID == 0 || p.node->IsOrIsChildOf(scopeNodeID))) {
        victim = static_cast<int>(i);
        lowest = p.priority;
      }
    }
    // A victim above the asking priority is spared, and with the flag set an equal one is too.
    // Asking at 30 against a lowest of 30 kills with the flag clear and returns false with it set,
    // leaving killedNode untouched.
    if (victim < 0 || lowest > priority || (newerWinsOnTie && lowest == priority)) {
      return false;
    }
    killedNode = playing[static_cast<size_t>(victim)].node;
    killed.push_back(playing[static_cast<size_t>(victim)]);
    playing.erase(playing.begin() + victim);
    return true;
  }

  CSndPlaybackInstance* NewPlaybackInstance(CSndPlaybackInstanceAware& /*creator*/, CSndSource* /*source*/,
                                            SndPlaybackParams& /*params*/,
                                            const SndPriorityRecord& /*priority*/) override {
    ++newInstances;
    return nullptr;
  }

  SNDRESULT Play(CSndParameterNodeBase& node, CSndSource* source, SndPlaybackParams& params) override {
    plays.push_back({&node, source, params});
    return playResult;
  }
  void StopPlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                             uint32_t curve, SndPlayingID playingID) override {
    commands.push_back({Command::Kind::Stop, &node, gameObj, transitionMs, curve, playingID, false});
  }
  void PausePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                              uint32_t curve, SndPlayingID playingID) override {
    commands.push_back({Command::Kind::Pause, &node, gameObj, transitionMs, curve, playingID, false});
  }
  void ResumePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                               uint32_t curve, SndPlayingID playingID, bool masterResume) override {
    commands.push_back({Command::Kind::Resume, &node, gameObj, transitionMs, curve, playingID, masterResume});
  }

  struct PlayRequest {
    CSndParameterNodeBase* node;
    CSndSource* source;
    SndPlaybackParams params; // as it was when asked
  };
  struct Command {
    enum class Kind { Stop, Pause, Resume };
    Kind kind;
    CSndParameterNodeBase* node;
    CSndRegisteredObj* gameObj;
    uint32_t transitionMs;
    uint32_t curve;
    SndPlayingID playingID;
    // Stop and Pause take no such argument and record false.
    bool masterResume;
  };

  std::vector<Playing> playing;
  std::vector<KillRequest> requests;
  std::vector<PlayRequest> plays;
  std::vector<Command> commands;
  SNDRESULT playResult = SND_Success;
  std::vector<Playing> killed;
  int newInstances = 0;
};

} // namespace quill::test
