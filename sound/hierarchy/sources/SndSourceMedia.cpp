/*
 * Holds the one bound table of media calls, which sources look up afresh whenever they need it.
 */
#include "sound/hierarchy/sources/SndSourceMedia.h"

namespace {

const SndSourceMediaCalls* s_pCalls = nullptr;

} // namespace

void SndBindSourceMedia(const SndSourceMediaCalls* calls) {
  s_pCalls = calls;
}

const SndSourceMediaCalls* SndGetSourceMedia() {
  return s_pCalls;
}
