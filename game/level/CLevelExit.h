#pragma once

#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"

#include <cstdint>

// The door at the end line, which the end line opens and closes; it sounds as it
// opens and as it closes.
class CLevelExit : public IAnimatedObject {
public:
  static constexpr const char* kMeshFile = "../resources/meshes/ExitDoorOpenClose.meb";
  static constexpr std::int32_t kOpeningEvent = 12;
  static constexpr std::int32_t kClosingEvent = 13;
  enum class Sound : std::uint8_t { None = 0, Opening = 1, Closing = 2 };

  // Loads its mesh, enters the registry and registers a sound object of its own.
  CLevelExit();
  // Takes its sound object off the sound engine's registry.
  ~CLevelExit() override;

  void Update(float frameTime) override;
  void Render() override {}

  // The end line's hand on the door.
  void SetOpen(bool open) { open_ = open; }
  bool IsOpen() const { return open_; }
  float OpenAmount() const { return openAmount_; }
  Sound SoundState() const { return sound_; }
  const CAnimationController& Controller() const { return controller_; }

private:
  CAnimationController controller_;
  float openAmount_ = 0.0f;
  bool open_ = false;
  Sound sound_ = Sound::None;
};
