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
  if (open_) {
    if (openAmount_ + leveldoor::kSnap < leveldoor::kOpenAmount) {
      if (sound_ != Sound::Opening) {
        sound.PlayEventOnObject(GetSoundID(), kOpeningEvent);
        sound_ = Sound::Opening;
      }
      openAmount_ += frameTime;
      leveldoor::Advance(*this, controller_, frameTime);
    } else {
      openAmount_ = leveldoor::kOpenAmount;
      leveldoor::Hold(*this, controller_, leveldoor::kOpenAmount);
    }
  } else if (openAmount_ - leveldoor::kSnap < 0.0f) {
    sound_ = Sound::None;
    openAmount_ = 0.0f;
    leveldoor::Hold(*this, controller_, 0.0);
  } else {
    if (sound_ != Sound::Closing) {
      sound.PlayEventOnObject(GetSoundID(), kClosingEvent);
      sound_ = Sound::Closing;
    }
    openAmount_ -= frameTime;
    leveldoor::Advance(*this, controller_, frameTime);
  }
  leveldoor::CopyPose(*this, controller_);
}
