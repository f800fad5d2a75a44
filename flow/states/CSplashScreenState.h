#pragma once

#include "engine/core/IGameState.h"
#include "engine/core/IListener.h"

#include <array>
#include <cstdint>

class CFadingLogo;

// The three logos after the intro video, one after the other, each fading in, holding
// and fading out; then the main menu. A typed character or a left click skips to the
// menu at once. Each logo tells its end with game event 0.
class CSplashScreenState final : public IGameState, public IListener {
public:
  static constexpr std::size_t kLogoCount = 3;
  static constexpr std::int32_t kLogoEndedEvent = 0;

  static CSplashScreenState& GetInstance();

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override;
  void Exit() override;
  void HandleEvent(const GameEvent& event) override;

  std::uint32_t CurrentLogo() const { return current_; }
  // Null outside a visit, or for a logo the pool had no room for.
  const CFadingLogo* Logo(std::size_t index) const { return logos_[index]; }

private:
  CSplashScreenState() = default;
  // Once per visit: the change of state that leaves the logos.
  void LeaveForMainMenu();
  // The current logo is over: the next one, or the menu after the last.
  void NextLogo();

  std::array<CFadingLogo*, kLogoCount> logos_{};
  std::uint32_t current_ = 0;
  bool leaving_ = false;
};
