#pragma once
// The lower engine as the upper renderer and the playback instances reach it: its start
// and end, the commands an instance queues for its voice, and what it knows of the banks
// the voices read. The lower engine sets g_pLowerEngine while it can take commands;
// while the pointer is null, commands go nowhere and the upper renderer cannot start.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndInitSettings.h"

class CSndPlaybackInstance;
class ISndBankUsage;
class ISndPipeline;

// What an instance asks of its voice.
enum class SndVoiceCommand : uint32_t {
  Play = 0,
  PlayPaused = 1,
  Stop = 2,
  Pause = 3,
  Resume = 4,
  StopLooping = 5,
  Seek = 6,
};

class ISndLowerEngine {
public:
  // Its pool, the output and the rest of its start; SND_Success or the first failure.
  virtual SNDRESULT Init(const SndPlatformInitSettings& settings) = 0;
  // Stops every voice left (the audio thread no longer runs).
  virtual void StopAllVoices() = 0;
  virtual void Term() = 0;
  // What the audio frame calls, and the output's channel mask.
  virtual ISndPipeline* GetPipeline() = 0;
  virtual uint32_t GetSpeakerConfiguration() = 0;

  // A pause, resume, stop looping or seek that finds no record is kept and reaches the
  // voice, in its order, once records are free again. SND_Fail when a play or a stop
  // finds no record.
  virtual SNDRESULT AddCommand(SndVoiceCommand command, CSndPlaybackInstance& instance) = 0;
  // A stop; an instance whose only queued commands are its play, with no voice yet, is
  // told at once that its voice is gone (reason 1) instead.
  virtual SNDRESULT AddStopCommand(CSndPlaybackInstance& instance) = 0;
  // Every queued command of the instance goes.
  virtual void RemoveCommands(CSndPlaybackInstance& instance) = 0;
  // Sets aside the command records of the instance's play and of its stop, so that a
  // pool without room never loses them: an instance whose play went nowhere would wait
  // for its voice, and keep its event from ending, for ever. False when they cannot be
  // had. Given back when the instance is destroyed.
  virtual bool ReserveCommands(CSndPlaybackInstance& /*instance*/) { return true; }
  virtual void ReleaseReservation(CSndPlaybackInstance& /*instance*/) {}
  // A new group of plays begins: the voices of one group start together.
  virtual void IncrementStartBatch() = 0;

  // Whether the instance's voice reads data of the bank.
  virtual bool VoiceUsesBank(const CSndPlaybackInstance& instance, const ISndBankUsage& bank) = 0;
  // The buses drop the insert effects whose data lie in the bank.
  virtual void RemoveBusFxUsingBank(const ISndBankUsage& bank) = 0;

protected:
  ~ISndLowerEngine() = default;
};

// The engine's lower engine; null while there is none.
inline ISndLowerEngine* g_pLowerEngine = nullptr;
