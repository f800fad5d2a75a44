#pragma once

#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"

#include <cstdint>

// A door through which retirees come into the level. It opens for a while when one is
// spawned there, then closes from wherever it got to.
class CLevelEntrance : public IAnimatedObject {
public:
  static constexpr const char* kMeshFile = "../resources/meshes/DoorOpenClose.meb";
  // How long a spawn keeps the door open.
  static constexpr float kOpenTime = 1.0f;

  // `entranceType` is the placement type it was made for (11 or 15). The door loads
  // its mesh and enters the registry itself.
  explicit CLevelEntrance(std::int32_t entranceType);
  ~CLevelEntrance() override;

  void Update(float frameTime) override;
  void Render() override {}

  // A retiree comes through: the door opens and stays open for the open time.
  void Open();

  std::int32_t EntranceType() const { return entranceType_; }
  bool IsOpen() const { return open_; }
  float OpenTimeLeft() const { return openTimeLeft_; }
  float OpenAmount() const { return openAmount_; }
  const CAnimationController& Controller() const { return controller_; }

private:
  CAnimationController controller_;
  std::int32_t entranceType_ = 0;
  bool open_ = false;
  float openTimeLeft_ = 0.0f;
  float openAmount_ = 0.0f;
};
