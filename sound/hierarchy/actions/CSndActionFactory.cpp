// The action factory: the class of each kind a bank or the engine may name.
#include "sound/core/engine/CSndAction.h"
#include "sound/hierarchy/actions/CSndActionBreak.h"
#include "sound/hierarchy/actions/CSndActionBypassFX.h"
#include "sound/hierarchy/actions/CSndActionMute.h"
#include "sound/hierarchy/actions/CSndActionPause.h"
#include "sound/hierarchy/actions/CSndActionPlay.h"
#include "sound/hierarchy/actions/CSndActionResume.h"
#include "sound/hierarchy/actions/CSndActionSeek.h"
#include "sound/hierarchy/actions/CSndActionSetLfe.h"
#include "sound/hierarchy/actions/CSndActionSetLpf.h"
#include "sound/hierarchy/actions/CSndActionSetPitch.h"
#include "sound/hierarchy/actions/CSndActionSetRTPC.h"
#include "sound/hierarchy/actions/CSndActionSetState.h"
#include "sound/hierarchy/actions/CSndActionSetSwitch.h"
#include "sound/hierarchy/actions/CSndActionSetVolume.h"
#include "sound/hierarchy/actions/CSndActionStop.h"
#include "sound/hierarchy/actions/CSndActionTrigger.h"
#include "sound/hierarchy/actions/CSndActionUseState.h"

// Chooses the class by the kind bits alone and passes the whole type on, because the scope in the
// low bits is needed later by Execute. For example 0x2041 is masked to 0x2000 and makes a pause
// action, which then sees 0x2041 and spares its exceptions. A kind without a case, such as 0x5000,
// gives null, so callers must be ready for that.
CSndAction* CSndAction::Create(uint32_t type, SndUniqueID id) {
  switch (type & kSndActionKindMask) {
  case 0x1000:
    return CSndActionStop::Create(type, id);
  case 0x2000:
    return CSndActionPause::Create(type, id);
  case 0x3000:
    return CSndActionResume::Create(type, id);
  case 0x4000:
    return CSndActionPlay::Create(type, id);
  // Kinds that share a class are a pair of opposite operations, here mute and unmute; the object
  // tells them apart by the type it was given.
  case 0x6000:
  case 0x7000:
    return CSndActionMute::Create(type, id);
  case 0x8000:
  case 0x9000:
    return CSndActionSetPitch::Create(type, id);
  case 0xA000:
  case 0xB000:
    return CSndActionSetVolume::Create(type, id);
  case 0xC000:
  case 0xD000:
    return CSndActionSetLfe::Create(type, id);
  case 0xE000:
  case 0xF000:
    return CSndActionSetLpf::Create(type, id);
  case 0x10000:
  case 0x11000:
    return CSndActionUseState::Create(type, id);
  case 0x12000:
    return CSndActionSetState::Create(type, id);
  case 0x60000:
    // This kind and the next differ only in bit 0x1000, so the kind mask has to keep that bit.
    return CSndActionSetSwitch::Create(type, id);
  case 0x61000:
    return CSndActionSetRTPC::Create(type, id);
  // Both kinds read the same parameters; CSndActionBypassFX tests the kind again on execution to
  // choose between bypass and reset.
  case 0x70000:
  case 0x80000:
    return CSndActionBypassFX::Create(type, id);
  case 0x90000:
    return CSndActionBreak::Create(type, id);
  case 0xA0000:
    return CSndActionTrigger::Create(type, id);
  case 0xB0000:
    return CSndActionSeek::Create(type, id);
  default:
    // Play-and-continue actions are made by continuous playback and duck releases by
    // buses, each with what only they know: never from a bank.
    return nullptr;
  }
}
