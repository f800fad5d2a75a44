/*
 * The end line sets the open flag; each Update passes it to the shared door step and picks a sound
 * from the movement reported back. The last sound started is remembered, so a movement lasting
 * many frames posts its event once.
 */
#include "game/level/CLevelExit.h"

#include "engine/sound/CSoundManager.h"
#include "game/level/ILevelHandover.h"
#include "game/level/LevelDoor.h"

CLevelExit::CLevelExit() {
  SetType(GameObjectType::Endline);
  leveldoor::Build(*this, controller_, kMeshFile);
  SetSoundID(CSoundManager::GetInstance().RegisterGameObject());
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->culling = false;
    // Drawn with the opaque objects from the start.
    instance->translucent = false;
  }
}

CLevelExit::~CLevelExit() {
  // Whichever end line holds the door (the tutorial's too) must not open it once it is gone.
  if (ILevelHandover* const handover = LevelHandover()) {
    handover->ForgetExitDoor(this);
  }
  CSoundManager::GetInstance().UnregisterGameObject(GetSoundID());
}

void CLevelExit::Update(float frameTime) {
  UpdateSoundPosition();
  CSoundManager& sound = CSoundManager::GetInstance();
  switch (leveldoor::Step(*this, controller_, open_, openAmount_, frameTime)) {
  case leveldoor::Move::Opening:
    // A door reversed halfway still has Closing here, so the opening event is posted at once.
    if (sound_ != Sound::Opening) {
      sound.PlayEventOnObject(GetSoundID(), kOpeningEvent);
      sound_ = Sound::Opening;
    }
    break;
  case leveldoor::Move::Closing:
    if (sound_ != Sound::Closing) {
      sound.PlayEventOnObject(GetSoundID(), kClosingEvent);
      sound_ = Sound::Closing;
    }
    break;
  case leveldoor::Move::Closed:
    sound_ = Sound::None;
    break;
  // A door at rest open keeps Opening, which still differs from Closing when it next shuts.
  case leveldoor::Move::Open:
    break;
  }
  leveldoor::CopyPose(*this, controller_);
}
