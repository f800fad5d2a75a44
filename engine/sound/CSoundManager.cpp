#include "engine/sound/CSoundManager.h"

#include "engine/base/FileNotice.h"
#include "engine/base/GameServices.h"
#include "engine/sound/ISoundEngineApi.h"
#include "engine/sound/SoundRegistrations.h"
#include "platform/system/CodePage.h"
#include "platform/system/Path.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr std::int32_t kStartMaster = 100;
constexpr std::int32_t kStartVolume = 50;

// Why the engine did not load a bank, in words for the player.
std::string BankTrouble(SNDRESULT result) {
  switch (result) {
  case SND_FileNotFound:
    return "no such file";
  case SND_WrongBankVersion:
    return "a sound bank of another version";
  case SND_BadMediaHeader:
  case SND_ShortBankRead:
  case SND_NoMoreData:
    return "not a sound bank, or a damaged one";
  case SND_InsufficientMemory:
    return "the sound engine has no memory left for it";
  default:
    return "the sound engine cannot load it (" + SndResultName(result) + ")";
  }
}

// What stands in a bank's place when it is no file to read, in words for the player;
// empty for a file or for nothing. The bank thread opens the bank and hands back only
// the engine's result, which is the same for a folder, a pipe and a file it cannot read.
std::string PlaceTrouble(const char* path) {
  switch (plat::GetPathKind(path)) {
  case plat::PathKind::Folder:
    return MissingFileReason(path);
  case plat::PathKind::Other:
    return "not a regular file";
  default:
    return {};
  }
}

// Whether a bank that failed so may have failed for want of what the init bank gives
// every later bank (its buses, its states and state groups): the engine answers alike
// for an object of the bank that names one the init bank does not hold and for an
// object of the bank that is itself damaged, so neither file can be blamed alone.
bool MayLackWhatTheInitBankGives(SNDRESULT result) {
  return result == SND_Fail || result == SND_StateNotLoaded || result == SND_StateGroupNotFound;
}

// Which of the two banks the game holds answerable when a bank after the init bank fails.
enum class AfterInit { None, Failed, Loaded };

// The banks' events stay silent without them: the game plays on, and says so. A bank
// after an init bank that did not load fails for that reason alone. False when the
// bank did not load. An engine that did not start loads nothing, and has been named as
// the cause already.
bool LoadBank(ISoundEngineApi& engine, const char* path, std::uint32_t* bankId, AfterInit afterInit,
              bool engineStarted) {
  const SNDRESULT result = engine.LoadBank(path, CSoundManager::kDefaultPool, bankId);
  if (result == SND_Success || result == SND_BankAlreadyLoaded) {
    return true;
  }
  if (!engineStarted) {
    return false;
  }
  std::string why = PlaceTrouble(path);
  if (why.empty()) {
    if (afterInit == AfterInit::Failed && result == SND_Fail) {
      why = std::string("cannot load without the init bank ") + CSoundManager::kInitBankPath;
    } else if (afterInit == AfterInit::Loaded && MayLackWhatTheInitBankGives(result)) {
      // A bus of the init bank damaged to another ID fails this bank, not the init bank:
      // the player is sent to both files rather than to this one alone.
      why = std::string("the sound engine cannot load it over the init bank ") +
            CSoundManager::kInitBankPath + " (" + SndResultName(result) +
            "): one of the two is damaged, or they are not of one build";
    } else {
      why = BankTrouble(result);
    }
  }
  NoteUnusableFile(path, why + "; the game goes on without its sounds");
  return false;
}

// A bank cut short between two of its chunks reads as a whole bank: without its
// events it loads, and the game would play on in silence with nothing said.
constexpr char kNoGameEvents[] =
    "holds none of the game's sound events (cut short, or a bank of another game)";

constexpr char kNoMasterBus[] = "holds no master bus (cut short, or a bank of another game)";

// What follows the reason when a streamed sound's file cannot be played.
constexpr char kWithoutTheSound[] = "; the game plays on without that sound";

// A streamed sound's file is read for a sound; banks are the bank loader's to report.
bool IsStreamedSound(SndOpenMode openMode, const SndFileSystemFlags* flags) {
  return openMode == SndOpenMode::Read && flags != nullptr && flags->codecId != kSndCodecBank;
}

} // namespace

SNDRESULT CSoundManager::Open(std::uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags,
                              bool& syncOpen, SndFileDesc& out) {
  const SNDRESULT result = CSndFilePackageLowLevelIOBlocking::Open(fileId, openMode, flags, syncOpen, out);
  const int error = errno;
  if (!IsStreamedSound(openMode, flags) || out.blockSize != 0) {
    return result;
  }
  char16_t path[kSndMaxPath];
  if (GetFullFilePath(fileId, flags, path) != SND_Success) {
    return result;
  }
  return AfterOpen(result, error, path, out);
}

SNDRESULT CSoundManager::Open(const char16_t* fileName, SndOpenMode openMode, SndFileSystemFlags* flags,
                              bool& syncOpen, SndFileDesc& out) {
  const SNDRESULT result = CSndFilePackageLowLevelIOBlocking::Open(fileName, openMode, flags, syncOpen, out);
  const int error = errno;
  if (!IsStreamedSound(openMode, flags) || out.blockSize != 0 || fileName == nullptr) {
    return result;
  }
  char16_t path[kSndMaxPath];
  if (GetFullFilePath(fileName, flags, openMode, path) != SND_Success) {
    return result;
  }
  return AfterOpen(result, error, path, out);
}

SNDRESULT CSoundManager::AfterOpen(SNDRESULT result, int error, const char16_t* path, SndFileDesc& out) {
  const std::string name = plat::Utf16ToUtf8(path);
  if (result != SND_Success) {
    const std::string why = result == SND_FileNotFound || plat::GetPathKind(name) == plat::PathKind::Folder
                                ? MissingFileReason(name)
                                : UnreadableFileReason(error);
    NoteUnusableFile(name, why + kWithoutTheSound);
    return result;
  }
  // The name rides with the open file, for a read that finds it cut; a name that cannot
  // be kept only costs that notice.
  out.customParam = new (std::nothrow) std::string(name);
  return result;
}

SNDRESULT CSoundManager::Close(const SndFileDesc& desc) {
  if (desc.blockSize == 0) {
    delete static_cast<std::string*>(desc.customParam);
  }
  return CSndFilePackageLowLevelIOBlocking::Close(desc);
}

SNDRESULT CSoundManager::Read(const SndFileDesc& desc, const SndIoHeuristics& heuristics, void* buffer,
                              SndTransferInfo& info) {
  const SNDRESULT result = CSndFilePackageLowLevelIOBlocking::Read(desc, heuristics, buffer, info);
  if (result != SND_Success && desc.blockSize == 0 && desc.customParam != nullptr) {
    NoteUnusableFile(*static_cast<const std::string*>(desc.customParam),
                     std::string("cut short while it played") + kWithoutTheSound);
  }
  return result;
}

CSoundManager& CSoundManager::GetInstance() {
  static CSoundManager manager;
  return manager;
}

void CSoundManager::Start() {
  if (started_) {
    return;
  }
  started_ = true;
  defaultGameObject_ = kDefaultGameObject;
  nextGameObjectId_ = kFirstGameObjectId;
  engine_ = GameServices::Installed().soundEngine;
  bool engineStarted = false;
  if (engine_ != nullptr) {
    engineStarted = StartEngine(*engine_);
    engine_->RegisterGameObj(defaultGameObject_);
  }
  eventIds_ = kSoundEventIds;
  if (engine_ != nullptr) {
    bool initLoaded = LoadBank(*engine_, kInitBankPath, &initBankId_, AfterInit::None, engineStarted);
    // An init bank cut short between its chunks loads without its buses; the main
    // bank then fails for want of them, and the line must name the init bank.
    if (initLoaded && !engine_->HasMasterBus()) {
      NoteUnusableFile(kInitBankPath, std::string(kNoMasterBus) + "; the game goes on without its sounds");
      initLoaded = false;
    }
    if (LoadBank(*engine_, kMainBankPath, &mainBankId_, initLoaded ? AfterInit::Loaded : AfterInit::Failed,
                 engineStarted) &&
        !HoldsAnyGameEvent(*engine_)) {
      NoteUnusableFile(kMainBankPath, std::string(kNoGameEvents) + "; the game goes on without its sounds");
    }
  }
  SetVolume(Volume::Master, kStartMaster);
  ApplyVolumes();
  SetVolume(Volume::Music, kStartVolume);
  SetVolume(Volume::Effects, kStartVolume);
  SetVolume(Volume::Voices, kStartVolume);
  ApplyVolumes();
}

bool CSoundManager::HoldsAnyGameEvent(ISoundEngineApi& engine) const {
  for (const std::uint32_t id : eventIds_) {
    if (id != 0 && engine.IsEventLoaded(id)) {
      return true;
    }
  }
  return false;
}

bool CSoundManager::StartEngine(ISoundEngineApi& engine) {
  SndMemSettings memory;
  memory.maxNumPools = kMaxMemoryPools;
  engine.MemoryMgrInit(memory);

  SndStreamMgrSettings stream;
  engine.StreamMgrGetDefaultSettings(stream);
  engine.StreamMgrCreate(stream);

  SndDeviceSettings device;
  engine.StreamMgrGetDefaultDeviceSettings(device);
  // This hook only reads blocking; a device of another scheduler is not made over it.
  if (device.schedulerTypeFlags == kSndSchedulerBlocking) {
    deferredOpen_ = false;
    if (engine.GetFileLocationResolver() == nullptr) {
      engine.SetFileLocationResolver(this);
    }
    deviceId_ = engine.StreamMgrCreateDevice(device, static_cast<SND::StreamMgr::ISndIOHookBlocking*>(this));
  }

  ISoundEngineApi::InitSettings init;
  ISoundEngineApi::PlatformInitSettings platform;
  engine.GetDefaultInitSettings(init);
  engine.GetDefaultPlatformInitSettings(platform);
  // An engine that a failed start left down loads no bank: the player is told why once,
  // here, rather than by a line for each bank that blames the bank. An engine that was
  // already running (a second start answers 2) plays on.
  const SNDRESULT started = engine.Init(&init, &platform);
  const bool running = started == SND_Success || engine.IsInitialized();
  if (!running) {
    std::fprintf(stderr, "quillmere: the sound engine cannot start (%s); the game goes on without sound\n",
                 SndResultName(started).c_str());
  }

  ISoundEngineApi::MusicSettings music;
  engine.MusicGetDefaultInitSettings(music);
  engine.MusicInit(&music);

  for (const SoundRegistration& r : kSoundRegistrations) {
    if (r.type == SndPluginTypeCodec) {
      engine.RegisterCodec(r.companyId, r.id, r.fileFactory, r.bankFactory);
    } else {
      engine.RegisterPlugin(r.type, r.companyId, r.id, r.create, r.createParams);
    }
  }
  engine.SetListenerPipeline(0, true, false);
  return running;
}

void CSoundManager::Shutdown() {
  if (!started_) {
    return;
  }
  started_ = false;
  ISoundEngineApi* const engine = std::exchange(engine_, nullptr);
  if (engine == nullptr) {
    return;
  }
  engine->PostEvent(kTutorialPromptEventId, defaultGameObject_);
  engine->UnloadBank(initBankId_, nullptr);
  engine->UnloadBank(mainBankId_, nullptr);
  StopEngine(*engine);
}

void CSoundManager::StopEngine(ISoundEngineApi& engine) {
  engine.UnregisterAllGameObj();
  engine.RenderAudio();
  engine.MusicTerm();
  if (engine.IsInitialized()) {
    engine.Term();
  }
  if (engine.GetFileLocationResolver() == this) {
    engine.SetFileLocationResolver(nullptr);
  }
  // Only a device this start created is destroyed.
  if (deviceId_ != kSndInvalidDeviceId) {
    engine.StreamMgrDestroyDevice(deviceId_);
    deviceId_ = kSndInvalidDeviceId;
  }
  UnloadAllFilePackages();
  engine.StreamMgrDestroy();
  engine.MemoryMgrTerm();
}

void CSoundManager::SetVolume(Volume which, std::int32_t percent) {
  volumes_[static_cast<std::size_t>(which)] = percent;
}

void CSoundManager::ApplyVolumes() {
  if (engine_ == nullptr) {
    return;
  }
  // The scale is formed in double precision and kept as a float.
  const float scale = static_cast<float>(static_cast<double>(GetVolume(Volume::Master)) / 100.0);
  engine_->SetRTPCValue(kMusicVolumeParameter, static_cast<float>(GetVolume(Volume::Music)) * scale,
                        ISoundEngineApi::kAllGameObjects);
  engine_->SetRTPCValue(kEffectsVolumeParameter, static_cast<float>(GetVolume(Volume::Effects)) * scale,
                        ISoundEngineApi::kAllGameObjects);
  engine_->SetRTPCValue(kVoicesVolumeParameter, static_cast<float>(GetVolume(Volume::Voices)) * scale,
                        ISoundEngineApi::kAllGameObjects);
}

void CSoundManager::Post(std::uint32_t eventId, std::uint32_t gameObjectId) {
  if (engine_ != nullptr) {
    engine_->PostEvent(eventId, gameObjectId);
  }
}

void CSoundManager::PlayEvent(std::int32_t index) {
  PlayEventOnObject(defaultGameObject_, index);
}

void CSoundManager::PlayEventOnObject(std::uint32_t gameObjectId, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= eventIds_.size()) {
    return;
  }
  Post(eventIds_[static_cast<std::size_t>(index)], gameObjectId);
}

void CSoundManager::PlaySound(std::uint32_t code, std::uint32_t gameObjectId) {
  const std::uint32_t eventId = SoundCueEventId(code);
  if (eventId != 0) {
    Post(eventId, gameObjectId != 0 ? gameObjectId : defaultGameObject_);
  }
}

void CSoundManager::PlayTutorialSound(std::uint32_t code) {
  const std::uint32_t eventId = TutorialSoundEventId(code);
  if (eventId != 0) {
    Post(eventId, defaultGameObject_);
  }
}

void CSoundManager::PlayTutorialPrompt(std::uint32_t gameObjectId) {
  Post(kTutorialPromptEventId, gameObjectId);
}

std::uint32_t CSoundManager::RegisterGameObject() {
  const std::uint32_t id = nextGameObjectId_++;
  if (engine_ != nullptr) {
    engine_->RegisterGameObj(id);
    engine_->SetAttenuationScalingFactor(id, 1.0f);
  }
  return id;
}

void CSoundManager::UnregisterGameObject(std::uint32_t gameObjectId) {
  if (engine_ != nullptr) {
    engine_->UnregisterGameObj(gameObjectId);
  }
}
