#pragma once

#include "engine/core/IGameState.h"

#include <cstdint>
#include <memory>

namespace plat {
class VideoControl;
class VideoEvents;
class VideoGraph;
class VideoPosition;
class VideoWindow;
class Window;
} // namespace plat

// The first state: it plays the intro video full screen or in the game's window, as the
// options file says, waits for its end and changes to the splash screen. Each step that
// fails prints its line with the negative code and changes to the splash screen at once.
// Leaving brings back a saved full-screen mode, which is how the game starts in one.
class CVideoState final : public IGameState {
public:
  static constexpr char kVideoFile[] = "../Resources/Videos/QMR.avi";
  // The video window's style as a child of the game's window.
  static constexpr std::uint32_t kChildStyle = 0x44000000;

  static CVideoState& GetInstance();

  void Enter() override;
  void Input() override {}
  void Update(float) override {}
  void Render() override {}
  void Exit() override;

  // While set, the game draws no frame.
  bool IsPlaying() const { return playing_; }
  bool HasPlayer() const { return player_ != nullptr; }

private:
  struct Player;

  CVideoState();
  ~CVideoState();
  // The screen part of the options file, as start-up took it, into the player.
  void ReadOptions();
  // Plays the video; false after a step failed (its line printed).
  bool Play();

  std::unique_ptr<Player> player_;
  bool playing_ = false;
};
