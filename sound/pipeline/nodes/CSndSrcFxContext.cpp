/*
 * Answers a source plug-in from the playing instance; without one, the sound counts as a single
 * loop with playing ID 0.
 */
#include "sound/pipeline/nodes/CSndSrcFxContext.h"

#include "sound/core/streaming/StreamMgr.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

uint16_t CSndSrcFxContext::GetNumLoops() const {
  return m_pInstance != nullptr ? m_pInstance->GetLoopCount() : 1;
}

SND::ISndStreamMgr* CSndSrcFxContext::GetStreamMgr() const {
  return SND::ISndStreamMgr::m_pStreamMgr;
}

SndPlayingID CSndSrcFxContext::GetPlayingID() const {
  return m_pInstance != nullptr ? m_pInstance->GetPlayingID() : 0;
}
