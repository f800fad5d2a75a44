#pragma once
// The lower engine until it is built: it records its start and end and every command the
// playback instances queue, drops an instance's commands when asked, answers a stop of a
// voice that never started as the lower engine does (the instance hears at once that its
// voice is gone), and can be told to refuse commands. Installed as g_pLowerEngine for its
// lifetime.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/instances/ISndLowerEngine.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"

namespace quill::test {

class RecordingLowerEngine final : public ISndLowerEngine {
public:
  struct Queued {
    CSndPlaybackInstance* instance;
    SndVoiceCommand command;
  };

  RecordingLowerEngine() { g_pLowerEngine = this; }
  ~RecordingLowerEngine() { g_pLowerEngine = nullptr; }
  RecordingLowerEngine(const RecordingLowerEngine&) = delete;
  RecordingLowerEngine& operator=(const RecordingLowerEngine&) = delete;

  SNDRESULT Init(const SndPlatformInitSettings&) override {
    log.emplace_back("init");
    return initResult;
  }
  void StopAllVoices() override { log.emplace_back("stop all voices"); }
  void Term() override { log.emplace_back("term"); }
  ISndPipeline* GetPipeline() override { return nullptr; }
  uint32_t GetSpeakerConfiguration() override { return 0x3; }

  SNDRESULT AddCommand(SndVoiceCommand command, CSndPlaybackInstance& instance) override {
    if (refuseCommands) {
      return SND_Fail;
    }
    queued.push_back({&instance, command});
    all.push_back({&instance, command});
    return SND_Success;
  }
  SNDRESULT AddStopCommand(CSndPlaybackInstance& instance) override {
    // Only its play queued and no voice yet: the voice is gone before it was made.
    bool onlyPlay = instance.GetVoice() == nullptr;
    bool any = false;
    for (const Queued& entry : queued) {
      if (entry.instance == &instance) {
        any = true;
        onlyPlay = onlyPlay &&
                   (entry.command == SndVoiceCommand::Play || entry.command == SndVoiceCommand::PlayPaused);
      }
    }
    if (any && onlyPlay && answerUnstartedStops) {
      RemoveCommands(instance);
      instance.NotifyDestroyed(1);
      return SND_Success;
    }
    return AddCommand(SndVoiceCommand::Stop, instance);
  }
  void RemoveCommands(CSndPlaybackInstance& instance) override {
    removed.push_back(&instance);
    std::erase_if(queued, [&](const Queued& entry) { return entry.instance == &instance; });
  }
  void IncrementStartBatch() override { ++batch; }
  bool VoiceUsesBank(const CSndPlaybackInstance& instance, const ISndBankUsage& bank) override {
    return bankReaders.size() > 0 &&
           std::find(bankReaders.begin(), bankReaders.end(), &instance) != bankReaders.end() &&
           &bank == readBank;
  }
  void RemoveBusFxUsingBank(const ISndBankUsage& bank) override { busFxRemovals.push_back(&bank); }

  // The commands of one instance, in order, as posted (removals aside).
  std::vector<SndVoiceCommand> CommandsOf(const CSndPlaybackInstance* instance) const {
    std::vector<SndVoiceCommand> out;
    for (const Queued& entry : all) {
      if (entry.instance == instance) {
        out.push_back(entry.command);
      }
    }
    return out;
  }
  // The voice's start, as the lower engine would report it once it ran the queued play.
  static void Start(CSndPlaybackInstance& instance, float durationMs = 1000.0f) {
    if (g_pLowerEngine != nullptr) {
      static_cast<RecordingLowerEngine*>(g_pLowerEngine)->RemoveCommands(instance);
    }
    // A voice with nothing in it stands for the lower engine's.
    static CSndVoiceContext voice;
    instance.SetVoiceContext(&voice);
    instance.NotifyVoiceStarted(durationMs);
  }

  std::vector<std::string> log;
  std::vector<Queued> queued; // what the next buffer would execute
  std::vector<Queued> all;    // everything ever queued
  std::vector<CSndPlaybackInstance*> removed;
  std::vector<const ISndBankUsage*> busFxRemovals;
  std::vector<const CSndPlaybackInstance*> bankReaders; // voices that read `readBank`
  const ISndBankUsage* readBank = nullptr;
  SNDRESULT initResult = SND_Success;
  bool refuseCommands = false;
  bool answerUnstartedStops = true;
  uint32_t batch = 0;
};

} // namespace quill::test
