/*
 * Open starts a countdown that Update runs down, while the shared door helpers turn the open flag
 * into movement and pose.
 */
#include "game/level/CLevelEntrance.h"

#include "game/level/ILevelHandover.h"
#include "game/level/LevelDoor.h"

CLevelEntrance::CLevelEntrance(std::int32_t entranceType) : entranceType_(entranceType) {
  SetType(GameObjectType::LevelEntrance);
  leveldoor::Build(*this, controller_, kMeshFile);
}

CLevelEntrance::~CLevelEntrance() {
  if (ILevelHandover* const handover = LevelHandover()) {
    handover->RemoveEntrance(this);
  }
}

void CLevelEntrance::Open() {
  // Assigned, not added: a second call with 0.6 left gives 1.0, not 1.6.
  openTimeLeft_ = kOpenTime;
  open_ = true;
}

void CLevelEntrance::Update(float frameTime) {
  openTimeLeft_ -= frameTime;
  // The frame that ends the countdown only clears the flag; the door is next stepped on the
  // following Update.
  if (open_ && openTimeLeft_ <= 0.0f) {
    open_ = false;
    openTimeLeft_ = 0.0f;
    return;
  }
  leveldoor::Step(*this, controller_, open_, openAmount_, frameTime);
  leveldoor::CopyPose(*this, controller_);
}
