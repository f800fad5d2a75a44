// Opening, commanding and closing dynamic sequences. Each command carries a reference
// of the sequence that the audio thread drops once it has run it.
#include "sound/core/api/SndApiQueue.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndPlayingIdCounter.h"
#include "sound/core/engine/CSndPlayingMgr.h"

namespace {

// The sequence with a reference, or null when no sequence has that playing ID.
CSndDynamicSequence* Find(SndPlayingID playingID) {
  CSndIndex* const index = g_pIndex;
  if (index == nullptr) {
    return nullptr;
  }
  return static_cast<CSndDynamicSequence*>(
      index->GetTable(SndIndexTable::DynamicSequences).GetPtrAndAddRef(playingID));
}

SNDRESULT PostCommand(CSndDynamicSequence* sequence, uint32_t command, int32_t transitionMs, uint32_t curve) {
  SndMsgDynamicSequenceCmd msg{};
  msg.type = SndMsgType::DynamicSequenceCmd;
  msg.pSequence = sequence;
  msg.command = command;
  msg.transitionMs = static_cast<uint32_t>(transitionMs);
  msg.curve = curve;
  const SNDRESULT result = SndApiPost(msg);
  if (result != SND_Success) {
    sequence->Release();
  }
  return result;
}

SNDRESULT Command(SndPlayingID playingID, uint32_t command, int32_t transitionMs, uint32_t curve) {
  if (g_pAudioMgr == nullptr) {
    return SND_Fail;
  }
  // The record carries the time unsigned: a negative one would fade for some fifty days.
  if (transitionMs < 0) {
    return SND_InvalidParameter;
  }
  CSndDynamicSequence* const sequence = Find(playingID);
  if (sequence == nullptr) {
    return SND_Fail;
  }
  if (sequence->IsClosed()) {
    sequence->Release();
    return SND_Fail;
  }
  return PostCommand(sequence, command, transitionMs, curve);
}

} // namespace

namespace SND::SoundEngine::DynamicSequence {

SndPlayingID Open(SndGameObjectID gameObj, uint32_t flags, SndCallbackFunc callback, void* cookie,
                  DynamicSequenceType type) {
  CSndPlayingMgr* const playing = g_pPlayingMgr;
  if (g_pAudioMgr == nullptr || playing == nullptr) {
    return 0;
  }
  const SndPlayingID playingID = g_PlayingIdCounter.GetNewPlayingID();
  CSndDynamicSequence* const sequence = CSndDynamicSequence::Create(playingID, type);
  if (sequence == nullptr) {
    return 0;
  }
  SndPlayingItemParams params;
  params.gameObjID = gameObj;
  params.playingID = playingID;
  if (playing->AddItem(params, callback, cookie, flags, playingID) != SND_Success) {
    sequence->Release();
    return 0;
  }
  SndMsgOpenDynamicSequence msg{};
  msg.type = SndMsgType::OpenDynamicSequence;
  msg.gameObj = gameObj;
  msg.playingID = playingID;
  msg.pSequence = sequence;
  if (SndApiPost(msg) != SND_Success) {
    SndApiWithdrawPlayingID(playingID);
    sequence->Release();
    return 0;
  }
  return playingID;
}

SNDRESULT Play(SndPlayingID playingID, int32_t transitionMs, SndCurveInterpolation curve) {
  return Command(playingID, CSndDynamicSequence::kCmdPlay, transitionMs, curve);
}

SNDRESULT Pause(SndPlayingID playingID, int32_t transitionMs, SndCurveInterpolation curve) {
  return Command(playingID, CSndDynamicSequence::kCmdPause, transitionMs, curve);
}

SNDRESULT Resume(SndPlayingID playingID, int32_t transitionMs, SndCurveInterpolation curve) {
  return Command(playingID, CSndDynamicSequence::kCmdResume, transitionMs, curve);
}

SNDRESULT Stop(SndPlayingID playingID, int32_t transitionMs, SndCurveInterpolation curve) {
  return Command(playingID, CSndDynamicSequence::kCmdStop, transitionMs, curve);
}

SNDRESULT Break(SndPlayingID playingID) {
  return Command(playingID, CSndDynamicSequence::kCmdBreak, 0, SndCurve_Linear);
}

SNDRESULT Close(SndPlayingID playingID) {
  if (g_pAudioMgr == nullptr) {
    return SND_Fail;
  }
  CSndDynamicSequence* const sequence = Find(playingID);
  if (sequence == nullptr) {
    return SND_Fail;
  }
  // Closed at once, so that no later command goes out; of two closes at once, one does.
  if (!sequence->MarkClosed()) {
    sequence->Release();
    return SND_Fail;
  }
  SndMsgDynamicSequenceCmd msg{};
  msg.type = SndMsgType::DynamicSequenceCmd;
  msg.pSequence = sequence;
  msg.command = CSndDynamicSequence::kCmdClose;
  msg.curve = SndCurve_Linear;
  const SNDRESULT result = SndApiPost(msg);
  if (result != SND_Success) {
    // What the audio thread would have done, so that neither the sequence nor its
    // playing ID outlives a close that could not be queued.
    if (g_pPlayingMgr != nullptr) {
      g_pPlayingMgr->RemoveItemActionCount(playingID);
    }
    sequence->Release(); // Open's
    sequence->Release(); // this call's
  }
  return result;
}

} // namespace SND::SoundEngine::DynamicSequence
