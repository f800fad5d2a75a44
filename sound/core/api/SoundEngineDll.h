#pragma once
// The one-call start and end of the whole sound engine over a file hook of its own: the
// memory manager, the stream manager with a blocking device (the hook also resolves file
// locations), the sound engine, the music engine and the Vorbis codec. The game starts
// the engine through its sound manager instead; tools and tests use this.

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/SndStreamTypes.h"
#include "sound/music/MusicEngine.h"

namespace SND::SOUNDENGINE_DLL {

// 31 when any of the first three records is null; 2 when a step fails (Term then undoes
// the steps taken); 1 when everything runs.
SNDRESULT Init(SndMemSettings* memSettings, SndStreamMgrSettings* streamSettings,
               SndDeviceSettings* deviceSettings, SndInitSettings* initSettings,
               SndPlatformInitSettings* platformSettings, SndMusicSettings* musicSettings);
// Ends whatever runs, in reverse order; safe after any failure of Init, and twice.
// Nothing where the engine's own Term does nothing (SND::SoundEngine::Term).
void Term();
// The game's frame: closes its messages and wakes the audio thread.
void Tick();

// The folders of the wrapper's hook, as the hook's own setters take them.
SNDRESULT SetBasePath(const char16_t* path);
SNDRESULT SetBankPath(const char16_t* path);
SNDRESULT SetAudioSrcPath(const char16_t* path);
SNDRESULT SetLangSpecificDirName(const char16_t* dirName);

} // namespace SND::SOUNDENGINE_DLL
