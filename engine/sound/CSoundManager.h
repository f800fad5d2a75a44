#pragma once

#include "engine/sound/IGameSound.h"
#include "engine/sound/SoundEventIds.h"
#include "sound/core/streaming/CSndFilePackageLowLevelIOBlocking.h"

#include <array>
#include <cstdint>

class ISoundEngineApi;

// The game's one doorway to the sound engine: starts and stops it with its stream
// manager, loads the two banks, hands out the IDs under which world objects register
// with the engine, applies the volume options as game parameters and turns the game's
// sound numbers (event-table indices, cue codes, tutorial codes) into the banks' event
// IDs and posts them.
//
// It is also the game's low-level file access for the stream manager: the blocking I/O
// hook of its device and the resolver of file locations. Its paths stay empty, so the
// banks named relative to the working folder are found there.
//
// Every engine call goes to the sound engine installed among the game's services when
// Start runs, and stops at Shutdown; without one the manager keeps its numbers and calls
// nothing. Main thread only.
class CSoundManager : public CSndFilePackageLowLevelIOBlocking, public IGameSound {
public:
  static constexpr char kInitBankPath[] = "Source/Audio/Banks/Windows/Init.bnk";
  static constexpr char kMainBankPath[] = "Source/Audio/Banks/Windows/SoundBank.bnk";
  static constexpr std::uint32_t kMaxMemoryPools = 20;
  // Menu, music and tutorial sounds play on this object.
  static constexpr std::uint32_t kDefaultGameObject = 1;
  static constexpr std::uint32_t kFirstGameObjectId = 2;
  static constexpr std::int32_t kDefaultPool = -1;

  // The manager's own numbers stay zero until Start.
  CSoundManager() = default;
  ~CSoundManager() override = default;
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // The game's own; the program hands it to the game's services, where the rest of
  // the engine finds it.
  static CSoundManager& GetInstance();

  // Starts the engine (memory and stream managers, the device over this hook, the sound
  // and music engines, the plug-ins and codecs, the listener), registers the default
  // object, loads both banks and applies the default volumes. A second Start before
  // Shutdown does nothing.
  void Start() override;
  // Posts the tutorial prompt's event on the default object, unloads the banks and
  // stops the engine in the reverse order of its start. Without a Start before it (or
  // a second time) it calls nothing.
  void Shutdown();
  void Stop() override { Shutdown(); }

  void SetVolume(Volume which, std::int32_t percent) override;
  std::int32_t GetVolume(Volume which) const { return volumes_[static_cast<std::size_t>(which)]; }
  // Sets the music, sound-effect and voice parameters on every object, each its volume
  // scaled by master / 100.
  void ApplyVolumes() override;

  // The event of the table's index (0 to 84; any other index posts nothing) on the
  // default object, or on the given one.
  void PlayEvent(std::int32_t index);
  void PlayEventOnObject(std::uint32_t gameObjectId, std::int32_t index);
  // The event of a cue code on the object (0: the default object); see SoundCueEventId.
  void PlaySound(std::uint32_t code, std::uint32_t gameObjectId);
  // The event of a tutorial code on the default object; see TutorialSoundEventId.
  void PlayTutorialSound(std::uint32_t code);
  void PlayTutorialPrompt(std::uint32_t gameObjectId);

  // The next game-object ID, registered with the engine with an attenuation scaling of
  // 1. IDs are never given back: every object is unregistered at once at shutdown.
  std::uint32_t RegisterGameObject();
  // Takes an object the game is done with off the engine's registry.
  void UnregisterGameObject(std::uint32_t gameObjectId);

  std::uint32_t DefaultGameObject() const { return defaultGameObject_; }
  std::uint32_t NextGameObjectId() const { return nextGameObjectId_; }
  std::uint32_t InitBankId() const { return initBankId_; }
  std::uint32_t MainBankId() const { return mainBankId_; }
  bool Started() const { return started_; }

  // The hook's calls, made on the engine's threads, as the package hook answers them; a
  // streamed sound's file that cannot be opened, or is cut short while it plays, is
  // also said once (NoteUnusableFile): the engine only ends that sound, and the player
  // would hear nothing and read nothing.
  [[nodiscard]] SNDRESULT Open(std::uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags,
                               bool& syncOpen, SndFileDesc& out) override;
  [[nodiscard]] SNDRESULT Open(const char16_t* fileName, SndOpenMode openMode, SndFileSystemFlags* flags,
                               bool& syncOpen, SndFileDesc& out) override;
  SNDRESULT Close(const SndFileDesc& desc) override;
  [[nodiscard]] SNDRESULT Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                               SndTransferInfo& info) override;

private:
  // After an open of the file at `path` (as the hook built it) answered `result`:
  // notes a streamed sound's file that did not open, and names one that did in `out`
  // for its reads.
  SNDRESULT AfterOpen(SNDRESULT result, int error, const char16_t* path, SndFileDesc& out);
  // Whether the engine runs once its start is done.
  bool StartEngine(ISoundEngineApi& engine);
  // Whether the engine knows any event of the table: a main bank that loaded without
  // one gives the game no sound at all.
  bool HoldsAnyGameEvent(ISoundEngineApi& engine) const;
  void StopEngine(ISoundEngineApi& engine);
  void Post(std::uint32_t eventId, std::uint32_t gameObjectId);

  // The engine the start found; null without one, and after Shutdown.
  ISoundEngineApi* engine_ = nullptr;
  bool started_ = false;
  std::array<std::uint32_t, kSoundEventCount> eventIds_{};
  std::uint32_t initBankId_ = 0;
  std::uint32_t mainBankId_ = 0;
  std::uint32_t defaultGameObject_ = 0;
  std::uint32_t nextGameObjectId_ = 0;
  // Master, music, sound effects, voices (the order of IGameSound::Volume).
  std::array<std::int32_t, 4> volumes_{};
};
