#include "game/level/CLevelExit.h"

#include "engine/sound/CSoundManager.h"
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
  // SEAM: the play state's end line arrives with the waves; the door clears the end
  // line's pointer to it here.
  CSoundManager::GetInstance().UnregisterGameObject(GetSoundID());
}

void CLevelExit::Update(float frameTime) {
  UpdateSoundPosition();
  CSoundManager& sound = CSoundManager::GetInstance();
  switch (leveldoor::Step(*this, controller_, open_, openAmount_, frameTime)) {
  case leveldoor::Move::Opening:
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
  case leveldoor::Move::Open:
    break;
  }
  leveldoor::CopyPose(*this, controller_);
}
