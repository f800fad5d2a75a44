/*
 * Lets a test start the engine without its real transition manager, path manager and upper
 * renderer, then check which steps were called and in what order. Install hands the engine a set
 * of factories; from then on its make calls yield the fakes, whose Init and Term steps add a line
 * to one shared static log and whose Init answers come from static fields. Flags and results must
 * be set before the engine reaches the step they govern, and Reset puts them back afterwards so
 * that the next test starts with an empty log.
 */
#pragma once
// Recording stand-ins for the managers that the sound hierarchy and the voice pipeline
// make at the engine's start-up: each notes its steps in one log, and can be told to
// fail its making or its Init.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sound/core/api/SndEngineNeighbours.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "support/sound/FrameFakes.h"

namespace quill::test {

// What happened to the neighbours, in order; safe from the engine's threads.
class NeighbourLog {
public:
  void Add(std::string line) {
    const std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  // Returns a copy made under the lock, so a test can compare it while engine threads go on adding
  // lines.
  std::vector<std::string> Lines() {
    const std::lock_guard lock(m_mutex);
    return m_lines;
  }
  void Clear() {
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Init and Term are defined further down because they use the statics of NeighbourFakes, which is
// declared after the three fakes.
class FakeTransitionManager final : public CSndTransitionManager {
public:
  SNDRESULT Init(uint32_t maxTransitions) override;
  void Term() override;
  CSndTransition* AddTransitionToList(const SndTransitionParameters&, bool, SndTransitionList) override {
    return nullptr;
  }
  void ChangeParameter(CSndTransition*, uint32_t, float, uint32_t, uint32_t, SndValueMeaning) override {}
};

class FakePathManager final : public CSndPathManager {
public:
  SNDRESULT Init(uint32_t maxPaths) override;
  void Term() override;
  void ProcessPathsList(uint32_t) override {}
};

class FakeUpperRenderer final : public ISndUpperRenderer {
public:
  SNDRESULT Init(const SndInitSettings& settings, const SndPlatformInitSettings& platformSettings) override;
  void TermFeedbackDevices() override;
  void TermLowerEngine() override;
  void Term() override;
  // The pipeline is a member, so this pointer is good only while the renderer lives.
  ISndPipeline* GetPipeline() override { return &pipeline; }
  uint32_t GetSpeakerConfiguration() override { return 0x3F; }
  // Answers that nothing was killed and leaves the node reference as the caller set it.
  bool KillLowestPriorityPlaybackInstance(float, CSndRegisteredObj*, SndUniqueID, bool,
                                          CSndParameterNodeBase*&) override {
    return false;
  }
  CSndPlaybackInstance* NewPlaybackInstance(CSndPlaybackInstanceAware&, CSndSource*, SndPlaybackParams&,
                                            const SndPriorityRecord&) override {
    return nullptr;
  }
  SNDRESULT Play(CSndParameterNodeBase&, CSndSource*, SndPlaybackParams&) override { return SND_Fail; }
  void StopPlaybackInstances(CSndParameterNodeBase&, CSndRegisteredObj*, uint32_t, uint32_t,
                             SndPlayingID) override {}
  void PausePlaybackInstances(CSndParameterNodeBase&, CSndRegisteredObj*, uint32_t, uint32_t,
                              SndPlayingID) override {}
  void ResumePlaybackInstances(CSndParameterNodeBase&, CSndRegisteredObj*, uint32_t, uint32_t, SndPlayingID,
                               bool) override {}

  FakePipeline pipeline;
  // The first step of the engine's shut-down, and the lower engine's, when its voices end.
  std::function<void()> onTermFeedbackDevices;
  // Both callbacks belong to one renderer object, so they can be set only once the engine has made
  // it, and NeighbourFakes::Reset does not reach them.
  std::function<void()> onTermLowerEngine;
};

// The factories of the three, installed around a test; what they do is set here.
struct NeighbourFakes {
  static inline NeighbourLog log;
  // Making fails (null) or Init answers this, by manager.
  static inline bool failMakeTransitions = false;
  static inline bool failMakePaths = false;
  static inline bool failMakeRenderer = false;
  // An Init that is told to fail still writes its log line first, so the log shows that it was
  // tried.
  static inline SNDRESULT transitionsInit = SND_Success;
  static inline SNDRESULT pathsInit = SND_Success;
  static inline SNDRESULT rendererInit = SND_Success;
  static inline std::atomic<int> live{0}; // made and not destroyed
  static inline SndPlatformInitSettings platformSeen;

  static void Install();
  static void Reset();
};

// The limit becomes part of the line: Init(32) logs "transitions init 32".
inline SNDRESULT FakeTransitionManager::Init(uint32_t maxTransitions) {
  NeighbourFakes::log.Add("transitions init " + std::to_string(maxTransitions));
  return NeighbourFakes::transitionsInit;
}
inline void FakeTransitionManager::Term() {
  NeighbourFakes::log.Add("transitions term");
}
inline SNDRESULT FakePathManager::Init(uint32_t maxPaths) {
  NeighbourFakes::log.Add("paths init " + std::to_string(maxPaths));
  return NeighbourFakes::pathsInit;
}
inline void FakePathManager::Term() {
  NeighbourFakes::log.Add("paths term");
}
inline SNDRESULT FakeUpperRenderer::Init(const SndInitSettings&,
                                         const SndPlatformInitSettings& platformSettings) {
  // Keeps a copy, so a test can look at the settings after the renderer is gone; a later Init
  // overwrites it.
  NeighbourFakes::platformSeen = platformSettings;
  NeighbourFakes::log.Add("renderer init");
  return NeighbourFakes::rendererInit;
}
// The line is written, and the log's lock released, before the callback runs: the callback may use
// the log itself, and what it adds comes after this step.
inline void FakeUpperRenderer::TermFeedbackDevices() {
  NeighbourFakes::log.Add("renderer feedback devices term");
  if (onTermFeedbackDevices) {
    onTermFeedbackDevices();
  }
}
inline void FakeUpperRenderer::TermLowerEngine() {
  NeighbourFakes::log.Add("renderer lower engine term");
  if (onTermLowerEngine) {
    onTermLowerEngine();
  }
}
inline void FakeUpperRenderer::Term() {
  NeighbourFakes::log.Add("renderer term");
}

inline void NeighbourFakes::Install() {
  SndNeighbourFactories factories;
  factories.createTransitionManager = []() -> CSndTransitionManager* {
    // Read at each call, not at Install, so a test may change the flag after installing. A refused
    // make returns before live is raised.
    if (failMakeTransitions) {
      return nullptr;
    }
    ++live;
    return new FakeTransitionManager;
  };
  factories.destroyTransitionManager = [](CSndTransitionManager* manager) {
    --live;
    // The cast holds because the factory above makes only this type; each destroy must match one
    // successful make, or live no longer tells what exists.
    delete static_cast<FakeTransitionManager*>(manager);
  };
  factories.createPathManager = []() -> CSndPathManager* {
    if (failMakePaths) {
      return nullptr;
    }
    ++live;
    return new FakePathManager;
  };
  factories.destroyPathManager = [](CSndPathManager* manager) {
    --live;
    delete static_cast<FakePathManager*>(manager);
  };
  factories.createUpperRenderer = []() -> ISndUpperRenderer* {
    if (failMakeRenderer) {
      return nullptr;
    }
    ++live;
    return new FakeUpperRenderer;
  };
  factories.destroyUpperRenderer = [](ISndUpperRenderer* renderer) {
    --live;
    delete static_cast<FakeUpperRenderer*>(renderer);
  };
  SndSetNeighbourFactories(factories);
}

// Installs a default-constructed factory set. live is left as it is, since only the make and
// destroy callbacks move it, and platformSeen keeps the last settings seen.
inline void NeighbourFakes::Reset() {
  SndSetNeighbourFactories(SndNeighbourFactories{});
  log.Clear();
  failMakeTransitions = failMakePaths = failMakeRenderer = false;
  transitionsInit = pathsInit = rendererInit = SND_Success;
}

} // namespace quill::test
